// The operator's commands of tidewick-shell, one line each: "coin PENCE" inserts money, "collect"
// pays the bank out, "kill" asks the game to end, "status" prints the money, "quit" ends the
// simulator. Answers go to standard output, refusals to standard error; every money change is
// audited and printed as "credit N bank M".
//
// Used by the serve loop (standard input or a --script file) and by the command fuzz target.
#pragma once

#include "tools/shell/Shell.h"

#include <cstdint>
#include <string>

enum ECommandResult
{
    COMMAND_GO_ON,
    COMMAND_QUIT,
    COMMAND_BAD, // not understood or refused; the reason is on stderr
};

class CShellCommands
{
public:
    explicit CShellCommands(CShellPlatform& platform)
        : platform(platform), shownCredit(platform.Ledger().credit), shownBank(platform.Ledger().bank)
    {
    }

    // Runs one command line (trailing blanks and a carriage return ignored): COMMAND_GO_ON,
    // COMMAND_QUIT or COMMAND_BAD.
    int Run(const std::string& line);
    // Prints the money as "credit N bank M".
    void PrintStatus();
    // Prints the money when the game has moved it since it was last printed.
    void PrintStatusIfChanged();

private:
    CShellPlatform& platform;
    int32_t shownCredit; // the money last printed (or found in the ledger at start)
    int32_t shownBank;
};
