/*
 * Runs one program as a child with pipes on its three standard streams and reports how it ended
 * and what it wrote. RunChild merges the environment, forks, delivers the input, then drains both
 * output pipes until they close before it collects the exit status. The remaining functions
 * prepare a request for the simulator, build the extra environment for power-cut runs and turn the
 * log of cuts into text.
 */
#include "tests/reliability/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// An entry of ours is dropped when its name, the text before '=', also occurs in extra: with
// PATH=/bin here and PATH=/opt in extra, the child gets PATH=/opt alone.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> merged;
    for (char** item = environ; *item; ++item)
    {
        std::string entry = *item;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& add : extra)
            replaced = replaced || add.substr(0, add.find('=')) == name;
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

} // namespace

SChildResult RunChild(const SChildRequest& request)
{
    SChildResult result;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        return result;
    std::vector<std::string> environment = MergedEnvironment(request.environment);
    std::vector<std::string> arguments = request.arguments;
    arguments.insert(arguments.begin(), request.program);
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its spare copy of in[1], or it would hold its own input open and
        // never see the end of it.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // _exit leaves without running the parent's exit handlers or flushing its copied buffers.
        // Code 126 means the folder could not be entered, 127 that the program could not be
        // started.
        if (!request.folder.empty() && chdir(request.folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv, envp;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        execve(request.program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held the write ends, its reads would never reach end of file and the loop
    // below could not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // the input is small (a few commands): one write before reading
    signal(SIGPIPE, SIG_IGN);
    if (!request.input.empty() && write(in[1], request.input.data(), request.input.size()) < 0)
        result.errors = "(input not delivered)";
    close(in[1]);

    auto elapsedUs = [&]
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                     started)
            .count();
    };
    bool killed = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0)
    {
        // The earlier limit wins. With 60 seconds and a kill after 2500 microseconds, the deadline
        // is 2500: poll first waits 2 ms, then at least 1 ms for the remainder, so it never spins
        // with a zero wait.
        long deadline = request.timeoutSeconds * 1000000L;
        if (request.killAfterMicroseconds >= 0 && !killed)
            deadline = std::min(deadline, request.killAfterMicroseconds);
        long waitUs = deadline - elapsedUs();
        if (waitUs <= 0 && !killed)
        {
            kill(pid, SIGKILL);
            killed = true;
            // After the kill the loop goes on, so output already in the pipes is still collected.
            continue;
        }
        int ready = poll(fds, 2, killed ? 1000 : int(std::max(1L, waitUs / 1000)));
        if (ready <= 0)
            continue;
        for (pollfd& entry : fds)
        {
            if (entry.fd < 0 || !(entry.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t n = read(entry.fd, buffer, sizeof buffer);
            if (n <= 0)
            {
                // poll ignores a negative descriptor, which retires this stream while the other is
                // still read.
                close(entry.fd);
                entry.fd = -1;
                --open;
            }
            else
                (entry.fd == out[0] ? result.output : result.errors).append(buffer, size_t(n));
        }
    }
    int status = 0;
    // Reaps the child, so no zombie remains, and gives the status decoded below.
    waitpid(pid, &status, 0);
    result.seconds = double(elapsedUs()) / 1e6;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

SChildRequest ShellRequest(const std::string& folder, const std::string& ledgerPath)
{
    SChildRequest request;
    request.program = TIDEWICK_SHELL_PROGRAM;
    request.folder = folder;
    request.arguments = {"--dialect",   "pipe",      "--ledger",       ledgerPath,
                         "--audit",     "/dev/null", "--port",         "0",
                         "--line-port", "0",         "--endpoint-dir", folder + "/endpoints"};
    return request;
}

std::vector<std::string> PowerCutEnvironment(int oneIn, unsigned seed, const std::string& log)
{
    // MergedEnvironment replaces our ASAN_OPTIONS, so its old value is carried over here, joined
    // by a colon when not empty.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                              "verify_asan_link_order=0:detect_leaks=0";
    return {std::string("LD_PRELOAD=") + POWERCUT_SHIM, "POWERCUT_ONE_IN=" + std::to_string(oneIn),
            "POWERCUT_SEED=" + std::to_string(seed), "POWERCUT_LOG=" + log, "ASAN_OPTIONS=" + asanOptions};
}

std::string PowerCutSummary(const std::string& log)
{
    std::map<std::string, int> counts;
    std::ifstream in(log);
    std::string call, path, how;
    // Each record is three words separated by white space; a missing log gives an empty summary.
    while (in >> call >> path >> how)
    {
        std::string file = path.substr(path.find_last_of('/') + 1);
        counts[call + " " + file + " (" + how + ")"]++;
    }
    std::string summary;
    for (const auto& [what, count] : counts)
        summary += "  " + what + ": " + std::to_string(count) + "\n";
    return summary;
}
