// tidewick-shell: the platform simulator. It owns a cabinet's money the way the real platform
// does — credit inserted and bank of winnings, in pence, in a ledger file that survives restarts
// and power cuts — and answers the game over the pipe or comma dialect (TCP 6667), the line
// dialect (TCP 7475), the automation object endpoint and the back end of libwgpcomm.so.
//
// CShellPlatform is the money and the answers, free of sockets; main.cpp serves the channels, and
// ShellCommands reads the operator's commands.
#pragma once

#include "platform/Automation.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The ledger file: text, one "key value" pair a line, written safely after every change.
//   tidewick-shell ledger 1
//   credit <pence>
//   bank <pence>
struct SLedger
{
    int32_t credit = 0; // pence inserted and not yet played
    int32_t bank = 0;   // pence won and held
};

// Reads a ledger file; false with a reason when it exists but is not a valid ledger.
bool ReadLedger(const std::string& path, SLedger& ledger, bool& existed, std::string& error);
std::string FormatLedger(const SLedger& ledger);

// Strict decimal number: optional '-', 1 to 10 digits, within int32. False otherwise.
bool ParseStrictNumber(const std::string& text, int32_t& value);

// Methods of the library back end, on the "wgpcomm" endpoint (same frames as the automation
// object; method 100 follows its reply with the path bytes).
enum EWgpMethod : int32_t
{
    WGP_GET_VARIABLE_PATH = 100, // -> byte count n, then n bytes of path text
    WGP_GET_EVENT = 101,         // -> 0, or 0x80000000 when the operator asked the game to end
    WGP_GET_CREDIT = 102,        // -> credit
    WGP_GET_BANK = 103,          // -> bank
    WGP_USE_CREDIT = 104,        // stake -> 0 paid, 1 refused
    WGP_ADD_BANK = 105,          // amount -> 0 done, 1 refused
};

struct SShellSettings
{
    std::string ledgerPath = "tidewick-shell.ledger"; // ledger file
    std::string auditPath = "tidewick-shell.audit";   // audit log, appended
    bool commaDialect = false; // port 6667 speaks the comma dialect instead of the pipe one
    std::vector<int32_t> stakes = {25,  50,  100, 150,  200,
                                   250, 300, 500, 1000, 2000}; // automation stakes, pence
    std::string variablePath = "variable"; // what the library reports as the variable path
    bool showCursor = true;                // the line dialect's answer to "SHOW_CURSOR"
};

class CShellPlatform
{
public:
    explicit CShellPlatform(const SShellSettings& settings) : settings(settings) {}

    // Loads the ledger (a missing file starts at zero and is created). False with a message on
    // stderr when the file is unreadable or invalid: money is never reset silently.
    bool Open();

    // Operator commands.
    bool InsertCoin(int32_t pence);
    int32_t CollectBank(); // pays the bank out; returns what was paid, -1 when it could not be saved
    void RequestKill() { killPending = true; }
    const SLedger& Ledger() const { return ledger; }
    bool KillPending() const { return killPending; }

    // One answer per command line of a TCP dialect (the line without its line end). Sets
    // closeAfter when the game said goodbye; the answer is then empty.
    std::string AnswerPipe(const std::string& line, bool& closeAfter);
    std::string AnswerComma(const std::string& line, bool& closeAfter);
    std::string AnswerLine(const std::string& line, bool& closeAfter);
    // One automation or library call; returns the status, fills result (and extra bytes for the
    // variable path).
    int32_t AnswerAutomation(const SAutomationRequest& request, int32_t& result);
    int32_t AnswerLibrary(const SAutomationRequest& request, int32_t& result, std::string& extra);

    // Appends one time-stamped line to the audit log.
    void Audit(const char* channel, const char* direction, const std::string& text);

private:
    // Money moves; each saves the ledger and is undone when the save fails.
    bool Stake(int32_t pence);
    bool AddBank(int32_t pence);
    bool BankToCredit(int32_t pence);
    bool UseStakeFromBank(int32_t pence);
    bool Commit(const SLedger& next);
    // A pending terminate request is delivered once, to the first answer that can carry it. An
    // answer that tells the game to end never goes with money taken or a prize left unpaid: a
    // prize is always paid, and a stake is refused while a kill waits on the kinds that can carry
    // one.
    bool TakeKill();

    SShellSettings settings;
    SLedger ledger;
    bool killPending = false;
    bool libraryStakeTaken = false; // the library's last call took a stake (its event follows)
};
