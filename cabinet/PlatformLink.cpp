#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "cabinet/MoneyRecord.h"
#include "platform/Clock.h"
#include "platform/SharedLibrary.h"
#include "platform/Socket.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

CPlatformCommunicationProtocols platformLink;

namespace
{
const char* kTag = "CPlatformCommunicationProtocols";
const int kProductReplyTimeoutMs = 20000;
const uint16_t kProductPipeAndCommaPort = 6667;
const uint16_t kProductLinePort = 7475;
const char* kLibraryFile = "libwgpcomm.so";

// True while the millisecond tick has not reached the poll time. The tick wraps after 49.7 days,
// so the two are compared by their distance, never by size; a poll time further ahead than one
// interval (the 0 of a link that has never asked) is due.
bool BeforePollTime(uint32_t now, uint32_t pollTime)
{
    const uint32_t kPollIntervalMs = CPlatformCommunicationProtocols::kPollIntervalMs;
    uint32_t wait = pollTime - now;
    return wait != 0 && wait <= kPollIntervalMs;
}

} // namespace

int CPlatformCommunicationProtocols::replyTimeoutMs = kProductReplyTimeoutMs;
uint16_t CPlatformCommunicationProtocols::pipeAndCommaPort = kProductPipeAndCommaPort;
uint16_t CPlatformCommunicationProtocols::linePort = kProductLinePort;

void CPlatformCommunicationProtocols::SetReplyTimeoutForTests(int milliseconds)
{
    replyTimeoutMs = milliseconds > 0 ? milliseconds : kProductReplyTimeoutMs;
}

void CPlatformCommunicationProtocols::SetPortsForTests(uint16_t pipeAndComma, uint16_t line)
{
    pipeAndCommaPort = pipeAndComma ? pipeAndComma : kProductPipeAndCommaPort;
    linePort = line ? line : kProductLinePort;
}

CPlatformCommunicationProtocols::CPlatformCommunicationProtocols()
    : socketHandle(Socket::kInvalid), receivedLength(0), peerPort(0), stakeIndex(0),
      kind(PlatformKind::Detached), credit(0), bank(0), library(nullptr), nextCreditPoll(0), nextBankPoll(0),
      reconnect(false), reconnectHoldMs(0), nextReconnect(0)
{
    Socket::StartLayer();
    variablePath[0] = '\0';
    receiveBuffer[0] = '\0';
    commandBuffer[0] = '\0';
    std::memset(replyFields, 0, sizeof(replyFields));
    // The library is looked for beside the program, then on the system library path; never in
    // the working folder. Without it the library kind simply cannot attach.
    std::string folder = SharedLibrary::ProgramFolder();
    if (folder.empty() || !LoadLibraryFrom(folder))
        library = SharedLibrary::LoadFromSystem(kLibraryFile);
}

CPlatformCommunicationProtocols::~CPlatformCommunicationProtocols()
{
    CloseSocket();
    Socket::StopLayer();
    SharedLibrary::Free(library);
    dispatch.Release();
}

bool CPlatformCommunicationProtocols::LoadLibraryFrom(const std::string& folder)
{
    std::string path = folder + "/" + kLibraryFile;
    void* loaded = SharedLibrary::LoadFromPath(path);
    if (!loaded)
        return false;
    SharedLibrary::Free(library);
    library = loaded;
    return true;
}

void CPlatformCommunicationProtocols::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    engineCore.LogErrorV(kTag, format, args);
    va_end(args);
}

// A platform request to end the game: every loop winds down and the program shuts down in
// order; credit and bank stay as they were.
void CPlatformCommunicationProtocols::Terminate()
{
    engineCore.quitRequested = true;
}

void CPlatformCommunicationProtocols::SetVariablePath(const char* path)
{
    std::snprintf(variablePath, sizeof(variablePath), "%s", path);
}

bool CPlatformCommunicationProtocols::ConnectTcp(uint16_t port)
{
    socketHandle = Socket::CreateStream();
    if (socketHandle < 0)
    {
        Log("Failed to create a socket");
        return false;
    }
    peerPort = port;
    if (!Socket::ConnectLoopback(socketHandle, port))
    {
        CloseSocket();
        Log("Failed to connect socket");
        return false;
    }
    return true;
}

void CPlatformCommunicationProtocols::CloseSocket()
{
    Socket::Close(socketHandle);
    socketHandle = Socket::kInvalid;
}

/*
==================
CPlatformCommunicationProtocols::Reconnect

A platform that dropped the connection (or one the link closed after an exchange failed) is
connected again before the next exchange. A round of tries blocks the main thread for well under a
second; a round that fails holds further rounds off for a time that doubles up to 30 seconds, so
that a platform that has gone away costs the menu a short pause now and then, not every frame.
==================
*/
bool CPlatformCommunicationProtocols::Reconnect()
{
    if (socketHandle >= 0)
        return true;
    if (!MayReconnect())
        return false;
    uint32_t wait = kReconnectWaitMs;
    for (int attempt = 1; attempt <= kReconnectTries; ++attempt)
    {
        int handle = Socket::CreateStream();
        if (handle >= 0 && Socket::ConnectLoopback(handle, peerPort))
        {
            socketHandle = handle;
            reconnectHoldMs = 0;
            Log("Reconnected to the platform on port %u (try %d)", unsigned(peerPort), attempt);
            return true;
        }
        Socket::Close(handle);
        if (attempt < kReconnectTries)
        {
            Clock::SleepRealMs(wait);
            wait *= 2;
        }
    }
    HoldReconnectsOff();
    Log("Cannot reconnect to the platform on port %u; next try in %u ms", unsigned(peerPort),
        unsigned(reconnectHoldMs));
    return false;
}

bool CPlatformCommunicationProtocols::MayReconnect() const
{
    return reconnect && !(reconnectHoldMs && Clock::TickCount() - nextReconnect > 0x80000000u);
}

void CPlatformCommunicationProtocols::HoldReconnectsOff()
{
    reconnectHoldMs = reconnectHoldMs ? std::min(reconnectHoldMs * 2, kReconnectHoldMaxMs) : 1000;
    nextReconnect = Clock::TickCount() + reconnectHoldMs;
}

// ---------------------------------------------------------------------------------------------
// Attach: the engine run calls this once with the cabinet's protocol number and may call it a
// second time when the user file forces a platform on a stand-alone cabinet.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::Attach(uint32_t protocolNumber)
{
    const uint8_t* forced = optionStore.FindCabinet("11");
    if (forced && forced[0] >= 1 && forced[0] <= 6)
        protocolNumber = forced[0];

    Detach();

    switch (protocolNumber)
    {
        case 0:
            if (variablePath[0] == '\0')
                SetVariablePath("variable");
            kind = PlatformKind::Local;
            return true;
        case 1:
        case 3:
            if (!ConnectTcp(pipeAndCommaPort))
                return false;
            SetVariablePath("variable");
            kind = protocolNumber == 1 ? PlatformKind::Itbox : PlatformKind::Open;
            reconnect = true;
            reconnectHoldMs = 0;
            return true;
        case 2:
            if (!AutomationAttach())
                return false;
            SetVariablePath("~system");
            kind = PlatformKind::Automation;
            reconnect = true;
            reconnectHoldMs = 0;
            return true;
        case 4:
            if (!LibraryAttach())
            {
                Log("Failed to connect to shell");
                Terminate();
                return false;
            }
            kind = PlatformKind::Library;
            return true;
        case 5:
            if (!ConnectTcp(linePort))
                return false;
            if (!LineAttachShowCursor())
                return false;
            SetVariablePath("variable");
            kind = PlatformKind::Line;
            reconnect = true;
            reconnectHoldMs = 0;
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Detach: a last word to the platform, no reply read. The kind, credit and bank stay as they are.
// ---------------------------------------------------------------------------------------------
void CPlatformCommunicationProtocols::Detach()
{
    reconnect = false;
    const char* goodbye = nullptr;
    switch (kind)
    {
        case PlatformKind::Itbox:
            goodbye = "TERM|0|0|0|0|\r\n";
            break;
        case PlatformKind::Open:
            goodbye = "TERM\r\n";
            break;
        case PlatformKind::Line:
            goodbye = "GAME_EXIT\r\n";
            break;
        case PlatformKind::Automation:
            AutomationDetach();
            break;
        default:
            break;
    }
    if (goodbye && socketHandle >= 0)
    {
        std::snprintf(commandBuffer, sizeof(commandBuffer), "%s", goodbye);
        Socket::Send(socketHandle, commandBuffer, std::strlen(commandBuffer));
        CloseSocket();
    }
}

// ---------------------------------------------------------------------------------------------
// Credit and bank reads. The menu asks on every frame; the one-second poll time keeps the
// platform to one request of each a second, and a forced read always asks.
// ---------------------------------------------------------------------------------------------
int32_t CPlatformCommunicationProtocols::GetCredit(bool force)
{
    uint32_t now = Clock::TickCount();
    if (kind != PlatformKind::Local && !force && BeforePollTime(now, nextCreditPoll))
        return credit;
    switch (kind)
    {
        case PlatformKind::Itbox:
            PipeGetCredit();
            break;
        case PlatformKind::Automation:
            AutomationGetCredit();
            break;
        case PlatformKind::Open:
            CommaGetCredit();
            break;
        case PlatformKind::Library:
            LibraryGetCredit();
            break;
        case PlatformKind::Line:
            LineGetCredit();
            break;
        default:
            break;
    }
    nextCreditPoll = Clock::TickCount() + kPollIntervalMs;
    return credit;
}

int32_t CPlatformCommunicationProtocols::GetBank(bool force)
{
    uint32_t now = Clock::TickCount();
    if (kind != PlatformKind::Local && !force && BeforePollTime(now, nextBankPoll))
        return bank;
    switch (kind)
    {
        case PlatformKind::Itbox:
            PipeGetBank();
            break;
        case PlatformKind::Automation:
            AutomationGetBank();
            break;
        case PlatformKind::Open:
            CommaGetBank();
            break;
        case PlatformKind::Library:
            LibraryGetBank();
            break;
        case PlatformKind::Line:
            LineGetBank();
            break;
        default:
            break;
    }
    nextBankPoll = Clock::TickCount() + kPollIntervalMs;
    return bank;
}

// ---------------------------------------------------------------------------------------------
// Stakes and prizes. Each one the game asks for goes to the money record with its outcome before
// the caller goes on. Nothing is asked while an earlier stake or prize is unresolved: the money
// the link reads to tell it would be muddled by a new one, and a player must not pay again for a
// game the platform may already have taken.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::UseCredit(int32_t amount)
{
    lastOutcome = MoneyOutcome::NotAsked;
    if (amount <= 0)
    {
        Log("Refused a stake of %d pence: not a positive amount", amount);
        return false;
    }
    if (moneyRecord.HasOpenItem())
        return false;
    if (int64_t(credit) + int64_t(bank) < int64_t(amount))
        return false;
    SMoneyResult result;
    switch (kind)
    {
        case PlatformKind::Local:
            result.before = int64_t(credit) + bank;
            ApplyLocalStake(credit, bank, amount);
            result.after = int64_t(credit) + bank;
            result.outcome = MoneyOutcome::Confirmed;
            break;
        case PlatformKind::Itbox:
        case PlatformKind::Open:
        case PlatformKind::Line:
            result = TcpUseCredit(amount);
            break;
        case PlatformKind::Automation:
            result = AutomationUseCredit(amount);
            break;
        case PlatformKind::Library:
            result = LibraryUseCredit(amount);
            break;
        default:
            return false;
    }
    lastOutcome = result.outcome;
    if (result.outcome != MoneyOutcome::NotAsked)
        Record(true, amount, result);
    return MoneyMoved(result.outcome);
}

// Whole pounds move from the bank to the credit when the bank pays, so that the change of a stake
// stays in the credit rather than leaving odd pence in the bank.
void CPlatformCommunicationProtocols::ApplyLocalStake(int32_t& credit, int32_t& bank, int32_t stake)
{
    int64_t c = credit;
    int64_t b = bank;
    int64_t s = stake;
    if (c >= s)
        c -= s;
    else if (b < s)
    {
        c = c + b - s;
        b = 0;
    }
    else
    {
        int64_t t = s % 100 == 0 ? s : (s / 100 + 1) * 100;
        if (t > b)
            b -= s;
        else
        {
            b -= t;
            c += t - s;
        }
    }
    credit = static_cast<int32_t>(c);
    bank = static_cast<int32_t>(b);
}

// A prize counts as paid only when the platform confirmed it or the money shows it; a prize the
// link cannot tell about stays open in the money record until it can. A prize that is not a
// positive amount is never sent: a negative one would lower the bank.
bool CPlatformCommunicationProtocols::AddToBank(int32_t amount)
{
    lastOutcome = MoneyOutcome::NotAsked;
    if (amount <= 0)
    {
        Log("Refused a prize of %d pence: not a positive amount", amount);
        return false;
    }
    SMoneyResult result;
    switch (kind)
    {
        case PlatformKind::Local:
        {
            int64_t sum = int64_t(bank) + amount;
            result.before = bank;
            if (sum > INT32_MAX || sum < INT32_MIN)
            {
                Log("Bank of %d cannot take %d more", bank, amount);
                result.outcome = MoneyOutcome::SettledNotTaken;
                result.how = "the bank cannot hold it";
                break;
            }
            bank = static_cast<int32_t>(sum);
            result.after = bank;
            result.outcome = MoneyOutcome::Confirmed;
            break;
        }
        case PlatformKind::Itbox:
        case PlatformKind::Open:
        case PlatformKind::Line:
            result = TcpAddToBank(amount);
            break;
        case PlatformKind::Automation:
            result = AutomationAddToBank(amount);
            break;
        case PlatformKind::Library:
            result = LibraryAddToBank(amount);
            break;
        default:
            return false;
    }
    lastOutcome = result.outcome;
    // a prize never sent is recorded too: it is owed to the player
    Record(false, amount, result);
    return MoneyMoved(result.outcome);
}

void CPlatformCommunicationProtocols::Record(bool stake, int32_t amount, const SMoneyResult& result)
{
    SMoneyLine line;
    line.item = stake ? "stake" : "prize";
    line.pence = amount;
    int64_t counted = moneyRecord.gamesCounted ? moneyRecord.gamesCounted() : 0;
    line.game = stake ? counted + 1 : counted;
    line.outcome = MoneyOutcomeName(result.outcome);
    line.before = result.before;
    line.after = result.after;
    line.how = result.how;
    moneyRecord.Append(line);
}

// ---------------------------------------------------------------------------------------------
// Open items: while a stake or prize is unresolved the menu calls this every frame; once a second
// the money is read again, and an item whose amount shows in it is resolved. Lines the operator
// appended to the record are picked up here too.
// ---------------------------------------------------------------------------------------------
void CPlatformCommunicationProtocols::CheckOpenItems()
{
    // only items this game recorded can be open, so a menu with none asks nothing of the disk
    if (!moneyRecord.HasOpenItem())
        return;
    uint32_t now = Clock::TickCount();
    if (BeforePollTime(now, nextOpenCheck))
        return;
    nextOpenCheck = now + kPollIntervalMs;
    moneyRecord.Refresh();
    const std::vector<SOpenMoneyItem> items = moneyRecord.OpenItems();
    for (const SOpenMoneyItem& item : items)
    {
        if (item.before < 0)
            continue; // nothing to compare with: only the operator can tell
        int64_t held = 0;
        if (!ReadMoney(item.stake, held))
            return;
        int64_t moved = item.stake ? item.before - held : held - item.before;
        if (moved == item.pence)
            moneyRecord.Resolve(item.number, true,
                                item.stake ? "the money read later showed the stake taken"
                                           : "the bank read later showed the prize paid",
                                held);
    }
}

bool CPlatformCommunicationProtocols::ReadMoney(bool withCredit, int64_t& held)
{
    switch (kind)
    {
        case PlatformKind::Itbox:
        case PlatformKind::Open:
        case PlatformKind::Line:
            return ReadHeld(withCredit, held);
        case PlatformKind::Automation:
            if ((withCredit && !AutomationGetCredit()) || !AutomationGetBank())
                return false;
            break;
        case PlatformKind::Library:
            if ((withCredit && !LibraryGetCredit()) || !LibraryGetBank())
                return false;
            break;
        case PlatformKind::Local:
            break;
        default:
            return false;
    }
    held = (withCredit ? int64_t(credit) : 0) + bank;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stakes and prizes on the TCP dialects. The money the platform holds is read just before the
// command; an answer counts as a confirmation only when it carries (on the line dialect, whose
// "OK" carries nothing: the reads right after it show) exactly the money the command implies, and
// the money read afresh right after shows the same, so a stale or repeated answer is never taken
// for one. Anything else is settled by reading the money again.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::ReadOnce(bool bankWanted)
{
    switch (kind)
    {
        case PlatformKind::Itbox:
            return bankWanted ? PipeGetBank() : PipeGetCredit();
        case PlatformKind::Open:
            return bankWanted ? CommaGetBank() : CommaGetCredit();
        case PlatformKind::Line:
            return bankWanted ? LineGetBank() : LineGetCredit();
        default:
            return false;
    }
}

bool CPlatformCommunicationProtocols::ReadHeld(bool withCredit, int64_t& held)
{
    uint32_t wait = kReconnectWaitMs;
    for (int round = 0; round < kSettleRounds; ++round)
    {
        // a connection that failed gets a pause before it is opened again; a bad answer on a
        // working one is asked again at once (the exchange drops stale bytes before it asks)
        if (round > 0 && socketHandle < 0)
        {
            Clock::SleepRealMs(wait);
            wait *= 2;
        }
        if ((!withCredit || ReadOnce(false)) && ReadOnce(true))
        {
            held = (withCredit ? int64_t(credit) : 0) + bank;
            return true;
        }
    }
    return false;
}

// The replies to stakes and prizes are the same words as the replies to reads, so an earlier
// answer that comes again late can carry, by chance, exactly the money a command implies while the
// platform has not carried it out. A confirmation therefore counts only when the money read afresh
// right after it shows the same; when it does not, the item is settled on a new connection.
bool CPlatformCommunicationProtocols::ConfirmedByFreshRead(bool stake, int32_t amount, int64_t implied)
{
    // the line dialect's "OK" carries no money: the reads right after it were such reads already
    if (kind == PlatformKind::Line)
        return true;
    int64_t held = 0;
    bool read = false;
    if (stake && kind == PlatformKind::Open)
    {
        // the comma dialect's stake answer carries only the credit, and the bank was read after
        // it already: the credit alone is read again
        read = ReadOnce(false);
        held = int64_t(credit) + bank;
    }
    else
        read = ReadHeld(stake, held);
    if (read && held == implied)
        return true;
    Log("%s of %d pence: the answer showed it %s, but the money read right after it does not",
        stake ? "Stake" : "Prize", amount, stake ? "taken" : "paid");
    return false;
}

CPlatformCommunicationProtocols::SMoneyResult CPlatformCommunicationProtocols::TcpUseCredit(int32_t amount)
{
    SMoneyResult result;
    // a terminate request that came with the reads ends the game: no stake is asked for then
    int64_t before = 0;
    bool read = ReadHeld(true, before);
    if (engineCore.quitRequested)
        return result;
    if (!read)
    {
        Log("Stake of %d pence not asked for: the platform's credit and bank could not be read", amount);
        return result;
    }
    if (before < amount)
        return result;
    EReply reply = kind == PlatformKind::Itbox  ? PipeUseCredit(amount, before)
                   : kind == PlatformKind::Open ? CommaUseCredit(amount, before)
                                                : LineUseCredit(amount, before);
    if (reply == REPLY_CONFIRMED && ConfirmedByFreshRead(true, amount, before - amount))
    {
        result.outcome = MoneyOutcome::Confirmed;
        result.before = before;
        result.after = before - amount;
        return result;
    }
    return Settle(true, amount, before, reply == REPLY_CONFIRMED ? REPLY_OTHER : reply);
}

CPlatformCommunicationProtocols::SMoneyResult CPlatformCommunicationProtocols::TcpAddToBank(int32_t amount)
{
    SMoneyResult result;
    int64_t before = 0;
    if (!ReadHeld(false, before))
    {
        Log("Prize of %d pence not sent: the platform's bank could not be read", amount);
        result.how = "not sent: the platform's bank could not be read";
        return result;
    }
    EReply reply = kind == PlatformKind::Itbox  ? PipeAddToBank(amount, before)
                   : kind == PlatformKind::Open ? CommaAddToBank(amount, before)
                                                : LineAddToBank(amount, before);
    if (reply == REPLY_CONFIRMED && ConfirmedByFreshRead(false, amount, before + amount))
    {
        result.outcome = MoneyOutcome::Confirmed;
        result.before = before;
        result.after = before + amount;
        return result;
    }
    return Settle(false, amount, before, reply == REPLY_CONFIRMED ? REPLY_OTHER : reply);
}

/*
==================
CPlatformCommunicationProtocols::Settle

A stake (credit and bank fall by it) or prize (the bank rises by it) the platform did not confirm.
Only definite evidence settles it: the money read again moved by exactly the amount (taken or
paid), or the platform refused it and the money did not move. Money that has not moved after a
lost answer proves nothing (the platform may carry the command out late, or a coin may have gone
in meanwhile), so the item stays open for CheckOpenItems and the operator.
==================
*/
CPlatformCommunicationProtocols::SMoneyResult
CPlatformCommunicationProtocols::Settle(bool stake, int32_t amount, int64_t before, EReply reply)
{
    const char* what = stake ? "Stake" : "Prize";
    const char* money = stake ? "credit and bank" : "bank";
    SMoneyResult result;
    result.before = before;
    // an answer that was not what it should have been may leave more behind it: start afresh
    if (reply == REPLY_OTHER)
        CloseSocket();
    int64_t after = 0;
    if (!ReadHeld(stake, after))
    {
        result.outcome = MoneyOutcome::Unresolved;
        result.how = std::string("no confirmation, and the platform's ") + money + " could not be read again";
        Log("%s of %d pence unresolved: the platform's %s could not be read again; no stake is taken until "
            "it "
            "is settled",
            what, amount, money);
        return result;
    }
    result.after = after;
    int64_t moved = stake ? before - after : after - before;
    if (moved == amount)
    {
        result.outcome = MoneyOutcome::SettledTaken;
        result.how = std::string("no confirmation; the ") + money + " read again moved by the amount";
        if (stake)
            Log("Stake of %d pence taken by the platform without a confirmation: the game is played", amount);
        else
            Log("Prize of %d pence paid into the platform's bank without a confirmation: counted as paid",
                amount);
        return result;
    }
    if (moved == 0 && reply == REPLY_REFUSED)
    {
        result.outcome = MoneyOutcome::SettledNotTaken;
        result.how = std::string("refused; the ") + money + " did not move";
        Log("%s of %d pence not %s: the platform refused it", what, amount, stake ? "taken" : "paid");
        return result;
    }
    result.outcome = MoneyOutcome::Unresolved;
    if (moved == 0)
        result.how = std::string("no confirmation, and the ") + money + " has not moved yet";
    else
        result.how = std::string("the ") + money + " moved by " + std::to_string(after - before) + " pence";
    Log("%s of %d pence unresolved: %s; no stake is taken until it is settled", what, amount,
        result.how.c_str());
    return result;
}
