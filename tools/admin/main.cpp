// tidewick-admin: the operator's tool. It reads and patches the cabinet options inside a game
// program file, prints the meters and tables the game keeps, writes the cabinet's report page
// from them, and evaluates poker hands.
#include "tools/admin/AdminCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// The list is a static inside the function, so it is built on first use. Commands register from
// global constructors in several source files, whose order is not fixed, and a plain global might
// not exist yet when the first one runs.
std::vector<SAdminCommand>& Registry()
{
    static std::vector<SAdminCommand> commands;
    return commands;
}

void PrintHelp()
{
    std::printf("usage: tidewick-admin COMMAND [ARGS...]\n\n"
                "The Tidewick operator's tool. Commands:\n");
    // Sorts a copy, so printing help leaves the registration order alone.
    std::vector<SAdminCommand> commands = Registry();
    std::sort(commands.begin(), commands.end(),
              [](const SAdminCommand& a, const SAdminCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const SAdminCommand& command : commands)
        std::printf("  %-10s %s\n", command.name, command.summary);
    std::printf("\n\"tidewick-admin COMMAND --help\" describes one command.\n");
}

} // namespace

CAdminCommand::CAdminCommand(const SAdminCommand& command)
{
    Registry().push_back(command);
}

const std::vector<SAdminCommand>& AdminCommands()
{
    return Registry();
}

// Looks at all the words, so "--help" after other arguments still shows the usage and the command
// is not run.
bool WantsHelp(const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

int main(int argc, char** argv)
{
    // argc is tested first because argv[1] is null when no command was given. That case prints the
    // help too but exits with 2, as bad usage.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help"))
    {
        PrintHelp();
        return argc < 2 ? 2 : 0;
    }
    for (const SAdminCommand& command : Registry())
    {
        if (std::strcmp(command.name, argv[1]) != 0)
            continue;
        // Drops the program and command names: "tidewick-admin scores --json" passes on just
        // "--json".
        std::vector<std::string> args(argv + 2, argv + argc);
        if (WantsHelp(args))
        {
            std::fputs(command.usage, stdout);
            return 0;
        }
        return command.run(args);
    }
    std::fprintf(stderr, "tidewick-admin: unknown command \"%s\" (try --help)\n", argv[1]);
    return 2;
}
