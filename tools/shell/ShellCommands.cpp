/*
 * Turns one operator line into at most one action on the platform and an outcome code for the
 * caller. Run splits the line at its first blank, lets the platform move the money, and writes the
 * audit line and the new status after the move succeeded. PrintStatus remembers the figures it
 * printed and PrintStatusIfChanged compares the ledger with them, so a move made by a command is
 * not printed twice, while one made by the game is noticed.
 */
#include "tools/shell/ShellCommands.h"

#include <cstdio>

void CShellCommands::PrintStatus()
{
    shownCredit = platform.Ledger().credit;
    shownBank = platform.Ledger().bank;
    std::printf("credit %d bank %d\n", shownCredit, shownBank);
    std::fflush(stdout);
}

int CShellCommands::Run(const std::string& raw)
{
    int outcome = COMMAND_GO_ON;
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    // For "coin 50" space is 4, word "coin" and argument "50". Without a blank, find gives npos
    // and the word is the whole line.
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
    int32_t pence = 0;
    if (word.empty())
        return COMMAND_GO_ON;
    if (word == "quit" && argument.empty())
        return COMMAND_QUIT;
    if (word == "status" && argument.empty())
        PrintStatus();
    else if (word == "coin" && ParseStrictNumber(argument, pence) && pence > 0)
    {
        if (platform.InsertCoin(pence))
        {
            platform.Audit("operator", "--", "coin " + argument);
            PrintStatus();
        }
        else
        {
            std::fprintf(
                stderr,
                "tidewick-shell: coin %d refused (credit would overflow or the ledger cannot be saved)\n",
                pence);
            outcome = COMMAND_BAD;
        }
    }
    else if (word == "collect" && argument.empty())
    {
        int32_t paid = platform.CollectBank();
        // Collecting an empty bank pays 0 and counts as done; a negative result means nothing was
        // paid.
        if (paid >= 0)
        {
            platform.Audit("operator", "--", "collect " + std::to_string(paid));
            std::printf("paid out %d\n", paid);
            PrintStatus();
        }
        else
            outcome = COMMAND_BAD;
    }
    else if (word == "kill" && argument.empty())
    {
        platform.RequestKill();
        platform.Audit("operator", "--", "kill");
        std::printf("kill requested\n");
        std::fflush(stdout);
    }
    else
    {
        std::fprintf(
            stderr,
            "tidewick-shell: unknown operator command \"%s\" (coin PENCE, collect, kill, status, quit)\n",
            line.c_str());
        outcome = COMMAND_BAD;
    }
    std::fflush(stderr);
    return outcome;
}

void CShellCommands::PrintStatusIfChanged()
{
    if (platform.Ledger().credit != shownCredit || platform.Ledger().bank != shownBank)
        PrintStatus();
}
