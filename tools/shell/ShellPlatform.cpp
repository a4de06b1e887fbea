// The simulator's money rules and the answers of every dialect.
#include "tools/shell/Shell.h"

#include "app/SafeFile.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>

// Keeps the credit and bank and turns each game request into a ledger change and an answer. The
// Answer method of a channel parses and checks the request and calls one of the money moves; the
// move checks its limits, builds a changed copy of the ledger and hands it to Commit, which saves
// the copy before taking it over in memory. Both amounts therefore stay at zero or above, and an
// answer built afterwards shows the saved values. A pending kill is one flag, handed out once
// through TakeKill by the pipe, comma and library answers. Open has to come before the first move.
bool ParseStrictNumber(const std::string& text, int32_t& value)
{
    size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    // A lone "-" leaves no digits and is refused. Ten digits give at most 9999999999, which fits
    // the 64-bit sum below, so that sum cannot overflow before the range check: "2147483648" gets
    // as far as that check and fails there, while "-2147483648" passes.
    size_t digits = text.size() - start;
    if (digits == 0 || digits > 10)
        return false;
    int64_t magnitude = 0;
    for (size_t i = start; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        magnitude = magnitude * 10 + (text[i] - '0');
    }
    int64_t number = start ? -magnitude : magnitude;
    if (number > INT32_MAX || number < INT32_MIN)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

std::string FormatLedger(const SLedger& ledger)
{
    // ReadLedger compares the first line letter for letter and knows only these two keys, so a
    // change here has to be made there too.
    return "tidewick-shell ledger 1\ncredit " + std::to_string(ledger.credit) + "\nbank " +
           std::to_string(ledger.bank) + "\n";
}

bool ReadLedger(const std::string& path, SLedger& ledger, bool& existed, std::string& error)
{
    std::vector<uint8_t> bytes;
    FILE* probe = std::fopen(path.c_str(), "rb");
    existed = probe != nullptr;
    if (probe)
        std::fclose(probe);
    if (!existed)
        return true;
    if (!ReadWholeFile(path, bytes, 4096))
    {
        error = "cannot read the ledger (or it is larger than 4096 bytes)";
        return false;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!std::getline(in, line) || line != "tidewick-shell ledger 1")
    {
        error = "not a tidewick-shell ledger (first line)";
        return false;
    }
    bool haveCredit = false, haveBank = false;
    // Filled apart from the caller's ledger, which is assigned only after the whole file has
    // passed, so a bad line near the end leaves no half-read amounts behind.
    SLedger read;
    while (std::getline(in, line))
    {
        if (line.empty())
            continue;
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        int32_t value = 0;
        // The missing space is tested first, as space + 1 would otherwise wrap to 0. "credit 250"
        // gives key "credit" and 250; two spaces fail, because the number would begin with a
        // blank.
        if (space == std::string::npos || !ParseStrictNumber(line.substr(space + 1), value) || value < 0)
        {
            error = "bad ledger line \"" + line + "\"";
            return false;
        }
        // The flags make a second "credit" or "bank" line fall through to the error, so no amount
        // is silently replaced by a later one.
        if (key == "credit" && !haveCredit)
            read.credit = value, haveCredit = true;
        else if (key == "bank" && !haveBank)
            read.bank = value, haveBank = true;
        else
        {
            error = "unexpected ledger line \"" + line + "\"";
            return false;
        }
    }
    if (!haveCredit || !haveBank)
    {
        error = "the ledger lacks its credit or bank line";
        return false;
    }
    ledger = read;
    return true;
}

bool CShellPlatform::Open()
{
    bool existed = false;
    std::string error;
    if (!ReadLedger(settings.ledgerPath, ledger, existed, error))
    {
        std::fprintf(stderr, "tidewick-shell: %s: %s\n", settings.ledgerPath.c_str(), error.c_str());
        return false;
    }
    if (!existed && !WriteFileSafely(settings.ledgerPath, FormatLedger(ledger)))
    {
        std::fprintf(stderr, "tidewick-shell: cannot create the ledger %s\n", settings.ledgerPath.c_str());
        return false;
    }
    return true;
}

void CShellPlatform::Audit(const char* channel, const char* direction, const std::string& text)
{
    // Opened and closed for each line, so the entry has left this process when the call returns. A
    // log that cannot be opened is passed over: money moves do not depend on it.
    FILE* log = std::fopen(settings.auditPath.c_str(), "a");
    if (!log)
        return;
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int milliseconds =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
    std::string printable;
    // unsigned char keeps bytes from 0x80 up positive, so 0xE9 prints as "\xE9" and not as a
    // sign-extended number. The backslash is escaped too, as "\x5C", so a logged "\r" stands for a
    // real carriage return.
    for (unsigned char c : text)
    {
        if (c == '\r')
            printable += "\\r";
        else if (c == '\n')
            printable += "\\n";
        else if (c < 0x20 || c >= 0x7F || c == '\\')
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02X", c);
            printable += escape;
        }
        else
            printable += char(c);
    }
    std::fprintf(log, "%s.%03d %s %s %s credit=%d bank=%d\n", stamp, milliseconds, channel, direction,
                 printable.c_str(), ledger.credit, ledger.bank);
    std::fclose(log);
}

// ---------------------------------------------------------------------------------------------
// Money moves. The ledger reaches the disk before any answer says the money moved.
// ---------------------------------------------------------------------------------------------
bool CShellPlatform::Commit(const SLedger& next)
{
    // Disk first, memory second: if the save fails, ledger still holds the old amounts and the
    // caller answers with a refusal.
    if (!WriteFileSafely(settings.ledgerPath, FormatLedger(next)))
    {
        std::fprintf(stderr, "tidewick-shell: cannot save the ledger %s; the move is refused\n",
                     settings.ledgerPath.c_str());
        Audit("ledger", "!!", "save failed, move refused");
        return false;
    }
    ledger = next;
    return true;
}

bool CShellPlatform::InsertCoin(int32_t pence)
{
    // The sum is made in 64 bits, since 2147483600 + 100 would overflow an int32_t; here it is
    // 2147483700 and refused.
    if (pence <= 0 || int64_t(ledger.credit) + pence > INT32_MAX)
        return false;
    SLedger next = ledger;
    next.credit += pence;
    return Commit(next);
}

int32_t CShellPlatform::CollectBank()
{
    SLedger next = ledger;
    int32_t paid = next.bank;
    next.bank = 0;
    // An empty bank returns 0, which is a successful collect; only a failed save gives -1.
    return Commit(next) ? paid : -1;
}

// A stake comes out of the credit first; what the credit lacks comes out of the bank.
bool CShellPlatform::Stake(int32_t pence)
{
    if (pence < 0 || int64_t(ledger.credit) + ledger.bank < pence)
        return false;
    SLedger next = ledger;
    // With credit 100 and bank 300, a stake of 250 takes 100 from the credit and 150 from the
    // bank, leaving 0 and 150. The check above guarantees that the bank covers the rest.
    int32_t fromCredit = pence < next.credit ? pence : next.credit;
    next.credit -= fromCredit;
    next.bank -= pence - fromCredit;
    return Commit(next);
}

bool CShellPlatform::UseStakeFromBank(int32_t pence)
{
    if (pence < 0 || ledger.bank < pence)
        return false;
    SLedger next = ledger;
    next.bank -= pence;
    return Commit(next);
}

bool CShellPlatform::AddBank(int32_t pence)
{
    if (pence < 0 || int64_t(ledger.bank) + pence > INT32_MAX)
        return false;
    // Nothing changes, so nothing is saved. AnswerPipe relies on this success when "BVAL" with 0
    // merely reads the bank.
    if (pence == 0)
        return true;
    SLedger next = ledger;
    next.bank += pence;
    return Commit(next);
}

bool CShellPlatform::BankToCredit(int32_t pence)
{
    if (pence < 0 || pence > ledger.bank || int64_t(ledger.credit) + pence > INT32_MAX)
        return false;
    if (pence == 0)
        return true;
    SLedger next = ledger;
    // Both sides change in one copy and are saved together, so the total of credit and bank stays
    // the same whether the save works or not.
    next.bank -= pence;
    next.credit += pence;
    return Commit(next);
}

bool CShellPlatform::TakeKill()
{
    // Asking also clears the request, so call this only where a true result is sent as the kill
    // answer; to look without taking, read killPending.
    bool kill = killPending;
    killPending = false;
    return kill;
}

namespace
{
// Splits "WORD|a|b|c|d|" into its bar-terminated fields; false when a field lacks its bar.
bool SplitPipe(const std::string& line, std::vector<std::string>& fields)
{
    fields.clear();
    size_t start = 0;
    for (int i = 0; i < 5; ++i)
    {
        size_t bar = line.find('|', start);
        if (bar == std::string::npos)
            return false;
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    // Text after the fifth bar fails: "USEC|0|0|250|0|" has 15 characters and start ends at 15,
    // but one more character makes the line invalid. Empty fields are accepted.
    return start == line.size();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pipe dialect: "TELC|bank|credit|0|0|", "BANK|bank|0|0|0|", "KILL|0|0|0|0|"; a refused stake
// answers "NOCR", anything not understood "NACK".
// ---------------------------------------------------------------------------------------------
std::string CShellPlatform::AnswerPipe(const std::string& line, bool& closeAfter)
{
    closeAfter = false;
    std::vector<std::string> f;
    // Both lambdas read the ledger when called, not here, so a reply made after a move carries the
    // new amounts.
    auto telc = [&]
    { return "TELC|" + std::to_string(ledger.bank) + "|" + std::to_string(ledger.credit) + "|0|0|\r\n"; };
    auto bankReply = [&] { return "BANK|" + std::to_string(ledger.bank) + "|0|0|0|\r\n"; };
    if (!SplitPipe(line, f))
        return "NACK|0|0|0|0|\r\n";
    int32_t value = 0;
    if (f[0] == "TERM")
    {
        closeAfter = true;
        return "";
    }
    if (f[0] == "ASKC")
        return TakeKill() ? "KILL|0|0|0|0|\r\n" : telc();
    if (f[0] == "BVAL" && ParseStrictNumber(f[1], value))
    {
        // "BVAL" with 0 reads the bank and may carry the kill; a prize is paid and answered, and
        // the kill waits for the next read
        if (value == 0 && TakeKill())
            return "KILL|0|0|0|0|\r\n";
        // With bank 300, "BVAL|200|0|0|0|" answers "BANK|500|0|0|0|". A prize that cannot be added
        // answers "NACK" with the unchanged bank, where a line not understood gets a "NACK" with
        // zeros.
        return AddBank(value) ? bankReply() : "NACK|" + std::to_string(ledger.bank) + "|0|0|0|\r\n";
    }
    // The stake is the fourth field. From credit 100 and bank 300, "USEC|0|0|250|0|" answers
    // "TELC|150|0|0|0|".
    if (f[0] == "USEC" && ParseStrictNumber(f[3], value))
    {
        // the game does not take "KILL" as the answer to a stake: with a kill waiting the stake
        // is refused and the kill goes with the next read
        if (!killPending && Stake(value))
            return telc();
        return "NOCR|" + std::to_string(ledger.bank) + "|" + std::to_string(ledger.credit) + "|0|0|\r\n";
    }
    return "NACK|0|0|0|0|\r\n";
}

// ---------------------------------------------------------------------------------------------
// Comma dialect: "CTEL,credit", "BTEL,bank", "KILL"; "NO" for a refused move, "ERR" otherwise.
// ---------------------------------------------------------------------------------------------
std::string CShellPlatform::AnswerComma(const std::string& line, bool& closeAfter)
{
    closeAfter = false;
    size_t comma = line.find(',');
    std::string word = line.substr(0, comma);
    bool hasValue = comma != std::string::npos;
    int32_t value = 0;
    bool numberOk = hasValue && ParseStrictNumber(line.substr(comma + 1), value);
    auto ctel = [&] { return "CTEL," + std::to_string(ledger.credit) + "\r\n"; };
    auto btel = [&] { return "BTEL," + std::to_string(ledger.bank) + "\r\n"; };
    if (word == "TERM" && !hasValue)
    {
        closeAfter = true;
        return "";
    }
    // Decided before the kill is looked at, so a line that gets "ERR" does not use it up. A read
    // with a value, such as "CGET,1", and a move without one both count as unknown.
    bool known =
        (!hasValue && (word == "CGET" || word == "BGET")) || (numberOk && (word == "CUSE" || word == "BADD"));
    if (!known)
        return "ERR\r\n";
    // a prize is always paid; the kill goes with a read, or with a stake it refuses
    if (word == "BADD")
        return AddBank(value) ? btel() : "NO\r\n";
    // For "CUSE" this return comes before Stake, so the game that is told to end has not paid.
    if (TakeKill())
        return "KILL\r\n";
    if (word == "CGET")
        return ctel();
    if (word == "BGET")
        return btel();
    return Stake(value) ? ctel() : "NO\r\n";
}

// ---------------------------------------------------------------------------------------------
// Line dialect: "CREDIT n", "BANK n", "OK"; "NO" for a refused move, "ERROR" otherwise. It has no
// terminate request.
// ---------------------------------------------------------------------------------------------
std::string CShellPlatform::AnswerLine(const std::string& line, bool& closeAfter)
{
    closeAfter = false;
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    bool hasValue = space != std::string::npos;
    int32_t value = 0;
    bool numberOk = hasValue && ParseStrictNumber(line.substr(space + 1), value);
    // A space alone sets hasValue, so "GET_BANK " is answered with "ERROR". No branch here reads
    // killPending: a waiting kill neither blocks a stake nor is lost, and stays for a channel that
    // can carry it.
    if (!hasValue)
    {
        if (word == "GAME_EXIT")
        {
            closeAfter = true;
            return "";
        }
        if (word == "SHOW_CURSOR")
            return settings.showCursor ? "YES\r\n" : "NO\r\n";
        if (word == "GET_CREDIT")
            return "CREDIT " + std::to_string(ledger.credit) + "\r\n";
        if (word == "GET_BANK")
            return "BANK " + std::to_string(ledger.bank) + "\r\n";
    }
    else if (numberOk && word == "USE_CREDIT")
        return Stake(value) ? "OK\r\n" : "NO\r\n";
    else if (numberOk && word == "ADD_BANK")
        return AddBank(value) ? "OK\r\n" : "NO\r\n";
    return "ERROR\r\n";
}

// ---------------------------------------------------------------------------------------------
// The automation object "ClientShell.ClientShellInterface3". Stakes are known by index; a stake
// paid with UseCreditEx draws on the credit and, where it falls short, on the bank.
// ---------------------------------------------------------------------------------------------
int32_t CShellPlatform::AnswerAutomation(const SAutomationRequest& request, int32_t& result)
{
    result = 0;
    auto argumentCountIs = [&](int32_t count) { return request.argumentCount == count; };
    auto stakeAt = [&](int32_t index, int32_t& stake)
    {
        // Indexes start at 0: with the default stakes, 3 gives 150 and 10 is refused.
        if (index < 0 || index >= int32_t(settings.stakes.size()))
            return false;
        stake = settings.stakes[size_t(index)];
        return true;
    };
    int32_t stake = 0;
    switch (request.dispatchId)
    {
        case kAutomationQueryDispatch:
            result = 1;
            return AUTOMATION_DONE;
        case 1:
            // a prize the bank cannot take is an error of the call, so the game knows it was not paid
            if (!argumentCountIs(1) || !AddBank(request.arguments[0]))
                return AUTOMATION_BAD_ARGS;
            result = ledger.bank;
            return AUTOMATION_DONE;
        case 14:
            result = ledger.bank;
            return argumentCountIs(0) ? AUTOMATION_DONE : AUTOMATION_BAD_ARGS;
        case 15:
            result = ledger.credit;
            return argumentCountIs(0) ? AUTOMATION_DONE : AUTOMATION_BAD_ARGS;
        case 20:
            if (!argumentCountIs(1) || !stakeAt(request.arguments[0], stake))
                return AUTOMATION_BAD_ARGS;
            result = stake;
            return AUTOMATION_DONE;
        // Index 5 of the default stakes is 250: 31 takes it from credit and bank together, 32 from
        // the bank alone. A refused stake is still a completed call, with result 0; only a bad
        // index or count is an error.
        case 31:
        case 32:
            if (!argumentCountIs(1) || !stakeAt(request.arguments[0], stake))
                return AUTOMATION_BAD_ARGS;
            result = (request.dispatchId == 31 ? Stake(stake) : UseStakeFromBank(stake)) ? 1 : 0;
            return AUTOMATION_DONE;
        case 39:
            return argumentCountIs(0) ? AUTOMATION_DONE : AUTOMATION_BAD_ARGS;
        case 43:
            if (!argumentCountIs(1))
                return AUTOMATION_BAD_ARGS;
            result = BankToCredit(request.arguments[0]) ? 1 : 0;
            return AUTOMATION_DONE;
        default:
            return AUTOMATION_UNKNOWN_ID;
    }
}

// ---------------------------------------------------------------------------------------------
// The back end of libwgpcomm.so.
// ---------------------------------------------------------------------------------------------
int32_t CShellPlatform::AnswerLibrary(const SAutomationRequest& request, int32_t& result, std::string& extra)
{
    result = 0;
    extra.clear();
    // Copied and cleared on entry, before any check, so a taken stake covers just the next library
    // call, even a rejected one. If a kill arrives after a stake, the first event read gives 0 and
    // leaves it pending; a second event read delivers it.
    bool stakeJustTaken = libraryStakeTaken;
    libraryStakeTaken = false;
    int32_t expected = (request.dispatchId == WGP_USE_CREDIT || request.dispatchId == WGP_ADD_BANK) ? 1 : 0;
    if (request.dispatchId < WGP_GET_VARIABLE_PATH || request.dispatchId > WGP_ADD_BANK)
        return AUTOMATION_UNKNOWN_ID;
    if (request.argumentCount != expected)
        return AUTOMATION_BAD_ARGS;
    switch (request.dispatchId)
    {
        case WGP_GET_VARIABLE_PATH:
            extra = settings.variablePath;
            result = int32_t(extra.size());
            break;
        case WGP_GET_EVENT:
            // the event read right after a stake was taken never ends the game that paid for it
            result = !stakeJustTaken && TakeKill() ? int32_t(0x80000000u) : 0;
            break;
        case WGP_GET_CREDIT:
            result = ledger.credit;
            break;
        case WGP_GET_BANK:
            result = ledger.bank;
            break;
        // Zero means paid here, the reverse of the automation object, where a paid stake gives 1.
        case WGP_USE_CREDIT:
            // with a kill waiting the stake is refused; the event read next delivers the kill
            result = !killPending && Stake(request.arguments[0]) ? 0 : 1;
            libraryStakeTaken = result == 0;
            break;
        case WGP_ADD_BANK:
            result = AddBank(request.arguments[0]) ? 0 : 1;
            break;
    }
    return AUTOMATION_DONE;
}
