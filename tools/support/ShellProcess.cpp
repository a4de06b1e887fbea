/*
 * Runs a program as a child over two pipes, one feeding its standard input and one bringing back
 * its standard output. The constructor forks and keeps the parent's ends; WaitReady then reads the
 * ports from the child's first lines. ReadLine and ReadAll share a buffer of bytes already read
 * but not yet returned, so they can be mixed without losing output. Stop reaps the child and
 * resets the handles, so a second call just returns the stored code.
 */
#include "tools/support/ShellProcess.h"

#include "platform/Socket.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

CShellProcess::CShellProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        return;
    pid = fork();
    if (pid == 0)
    {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // The child must drop its copy of the write end, or it would never see its input end when
        // the owner closes it.
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<char*> argv;
        std::string path = program;
        argv.push_back(path.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
}

bool CShellProcess::WaitReady()
{
    for (int i = 0; i < 3; ++i)
    {
        std::string line = ReadLine(10000);
        unsigned p = 0, l = 0;
        if (std::sscanf(line.c_str(), "ready port=%u line-port=%u", &p, &l) == 2)
        {
            port = uint16_t(p);
            linePort = uint16_t(l);
            return true;
        }
        if (line.empty())
            return false;
    }
    return false;
}

void CShellProcess::Command(const std::string& line)
{
    std::string text = line + "\n";
    if (input >= 0 && write(input, text.data(), text.size()) < 0)
        std::perror("write");
}

// A chunk "ab\ncd" returns "ab" and keeps "cd" for the next call. The wait starts anew with each
// chunk, and a partial line stays buffered after a timeout.
std::string CShellProcess::ReadLine(int timeoutMs)
{
    for (;;)
    {
        size_t end = pending.find('\n');
        if (end != std::string::npos)
        {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        if (output < 0 || !Socket::WaitReadable(output, timeoutMs))
            return "";
        char buffer[512];
        ssize_t n = read(output, buffer, sizeof(buffer));
        if (n <= 0)
            return "";
        pending.append(buffer, size_t(n));
    }
}

std::string CShellProcess::ReadAll()
{
    std::string text = pending;
    pending.clear();
    char buffer[4096];
    // Five seconds of silence also end the reading.
    while (output >= 0 && Socket::WaitReadable(output, 5000))
    {
        ssize_t n = read(output, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

int CShellProcess::Stop()
{
    if (pid <= 0)
        return exitCode;
    if (input >= 0)
        close(input);
    input = -1;
    int status = 0;
    // Polls for about 5 seconds, then kills. The blocking waitpid after the kill leaves no zombie,
    // and exitCode stays -1.
    for (int i = 0; i < 500; ++i)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (i == 499)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    if (output >= 0)
        close(output);
    output = -1;
    pid = -1;
    return exitCode;
}
