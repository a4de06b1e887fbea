// A program under test run as a child process in a folder, with extra environment variables, input
// text, and an optional kill after a delay; its standard output (and error) come back as text.
// Used by the power-cut and full-disk tests.
#pragma once

#include <string>
#include <vector>

struct SChildResult
{
    bool exited = false; // ended by itself (code in exitCode)
    int exitCode = -1;
    int signal = 0;     // the signal that ended it, when it did not exit
    std::string output; // standard output
    std::string errors; // standard error
    double seconds = 0; // wall time
};

struct SChildRequest
{
    std::string program;
    std::vector<std::string> arguments;
    std::string folder;                   // working folder
    std::vector<std::string> environment; // "NAME=value" added to (or replacing in) ours
    std::string input;                    // written to standard input, which is then closed
    long killAfterMicroseconds = -1;      // SIGKILL after this long (-1: never)
    int timeoutSeconds = 60;              // SIGKILL after this long in any case
};

SChildResult RunChild(const SChildRequest& request);

// The platform simulator in `folder` with its ledger at `ledgerPath`, no audit, free ports and its
// endpoints in a folder of its own.
SChildRequest ShellRequest(const std::string& folder, const std::string& ledgerPath);

// The preloaded power-cut library for a child: LD_PRELOAD, its odds, seed and log of cuts, and what
// a sanitizer runtime needs to accept a preloaded library.
std::vector<std::string> PowerCutEnvironment(int oneIn, unsigned seed, const std::string& log);

// Counts the cuts of a power-cut log by call and file ("rename Journal.dat: 12, ...").
std::string PowerCutSummary(const std::string& log);
