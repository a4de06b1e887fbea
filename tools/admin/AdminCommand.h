// tidewick-admin's subcommands. Each subcommand family lives in its own source file and registers
// itself with a static CAdminCommand object; main.cpp only dispatches and prints help.
#pragma once

#include <string>
#include <vector>

struct SAdminCommand
{
    const char* name;    // first word on the command line, e.g. "config"
    const char* summary; // one line for the program's --help
    const char* usage;   // full help text printed by "tidewick-admin NAME --help"
    // Runs with the words after the name; returns the process exit code.
    int (*run)(const std::vector<std::string>& args);
};

class CAdminCommand
{
public:
    explicit CAdminCommand(const SAdminCommand& command);
};

const std::vector<SAdminCommand>& AdminCommands();

// True when any argument asks for help.
bool WantsHelp(const std::vector<std::string>& args);
