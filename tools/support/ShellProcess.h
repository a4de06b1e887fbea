// tidewick-shell as a child process: its standard input takes operator commands, its standard
// output is read line by line. The child ends when its owner closes its input, and is killed (by
// its own process id) if it does not.
//
// Used by the tool tests and by the payout lab (tidewick-sim), which starts the platform
// simulator beside the game it plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CShellProcess
{
public:
    // Starts the simulator `program` with the given arguments.
    CShellProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~CShellProcess() { Stop(); }
    CShellProcess(const CShellProcess&) = delete;
    CShellProcess& operator=(const CShellProcess&) = delete;

    // Reads until "ready port=P line-port=L"; false when the child ends or 10 seconds pass.
    bool WaitReady();

    // One operator command.
    void Command(const std::string& line);

    // The next line of standard output, "" after the wait or at the end.
    std::string ReadLine(int timeoutMs = 5000);

    // Everything the child prints until it closes its standard output.
    std::string ReadAll();

    // Closes standard input and waits for the exit code (-1 when it had to be killed).
    int Stop();

    uint16_t port = 0;     // the pipe/comma dialect's port
    uint16_t linePort = 0; // the line dialect's port

private:
    int pid = -1;
    int input = -1;
    int output = -1;
    int exitCode = -1;
    std::string pending;
};
