#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"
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
const uint32_t kPollIntervalMs = 1000;
const char* kLibraryFile = "libwgpcomm.so";

// True while the millisecond tick has not reached the poll time. The tick wraps after 49.7 days,
// so the two are compared by their distance, never by size; a poll time further ahead than one
// interval (the 0 of a link that has never asked) is due.
bool BeforePollTime(uint32_t now, uint32_t pollTime)
{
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
    if (!reconnect)
        return false;
    uint32_t now = Clock::TickCount();
    if (reconnectHoldMs && now - nextReconnect > 0x80000000u)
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
    reconnectHoldMs = reconnectHoldMs ? std::min(reconnectHoldMs * 2, kReconnectHoldMaxMs) : 1000;
    nextReconnect = Clock::TickCount() + reconnectHoldMs;
    Log("Cannot reconnect to the platform on port %u; next try in %u ms", unsigned(peerPort),
        unsigned(reconnectHoldMs));
    return false;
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
// UseCredit: nothing is asked of the platform unless the known credit and bank cover the stake.
// A stake that is not a positive amount is never asked for: a negative one would raise the credit.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::UseCredit(int32_t amount)
{
    if (amount <= 0)
    {
        Log("Refused a stake of %d pence: not a positive amount", amount);
        return false;
    }
    if (int64_t(credit) + int64_t(bank) < int64_t(amount))
        return false;
    switch (kind)
    {
        case PlatformKind::Local:
            ApplyLocalStake(credit, bank, amount);
            return true;
        case PlatformKind::Itbox:
        case PlatformKind::Open:
        case PlatformKind::Line:
            return TcpUseCredit(amount);
        case PlatformKind::Automation:
            return AutomationUseCredit(amount);
        case PlatformKind::Library:
            return LibraryUseCredit(amount);
        default:
            return false;
    }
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

// A prize counts as paid only when the platform confirmed it; whatever else happened (a refusal,
// no answer, a terminate request in place of the answer) leaves it unpaid for the caller to
// record. A prize that is not a positive amount is never sent: a negative one would lower the bank.
bool CPlatformCommunicationProtocols::AddToBank(int32_t amount)
{
    if (amount <= 0)
    {
        Log("Refused a prize of %d pence: not a positive amount", amount);
        return false;
    }
    switch (kind)
    {
        case PlatformKind::Local:
        {
            int64_t sum = int64_t(bank) + amount;
            if (sum > INT32_MAX || sum < INT32_MIN)
            {
                Log("Bank of %d cannot take %d more", bank, amount);
                return false;
            }
            bank = static_cast<int32_t>(sum);
            return true;
        }
        case PlatformKind::Itbox:
        case PlatformKind::Open:
        case PlatformKind::Line:
            return TcpAddToBank(amount);
        case PlatformKind::Automation:
            return AutomationAddToBank(amount);
        case PlatformKind::Library:
            return LibraryAddToBank(amount);
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Stakes and prizes on the TCP dialects. The answer to a stake or prize can be lost (a dropped
// connection, a reply too late or garbled) after the platform has moved the money. The money the
// platform holds is read before the command and, when the command is not confirmed, read again:
// the difference tells what the platform did. One log line says how each such case was settled.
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
        // working one is asked again at once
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

bool CPlatformCommunicationProtocols::TcpUseCredit(int32_t amount)
{
    // a terminate request that came with the reads ends the game: no stake is asked for then
    int64_t before = 0;
    bool read = ReadHeld(true, before);
    if (engineCore.quitRequested)
        return false;
    if (!read)
    {
        Log("Stake of %d pence not asked for: the platform's credit and bank could not be read", amount);
        return false;
    }
    if (before < amount)
        return false;
    bool confirmed = kind == PlatformKind::Itbox  ? PipeUseCredit(amount)
                     : kind == PlatformKind::Open ? CommaUseCredit(amount)
                                                  : LineUseCredit(amount);
    return confirmed || Settle(true, amount, before);
}

bool CPlatformCommunicationProtocols::TcpAddToBank(int32_t amount)
{
    int64_t before = 0;
    if (!ReadHeld(false, before))
    {
        Log("Prize of %d pence not sent: the platform's bank could not be read", amount);
        return false;
    }
    bool confirmed = kind == PlatformKind::Itbox  ? PipeAddToBank(amount)
                     : kind == PlatformKind::Open ? CommaAddToBank(amount)
                                                  : LineAddToBank(amount);
    return confirmed || Settle(false, amount, before);
}

// A stake (credit and bank fall by it) or prize (the bank rises by it) the platform did not
// confirm: the money read again says whether it moved. Unresolved cases stay unpaid, with a line
// that tells the operator to look at the platform's money before settling by hand.
bool CPlatformCommunicationProtocols::Settle(bool stake, int32_t amount, int64_t before)
{
    const char* what = stake ? "Stake" : "Prize";
    const char* money = stake ? "credit and bank" : "bank";
    int64_t after = 0;
    if (!ReadHeld(stake, after))
    {
        Log("%s of %d pence unresolved: the platform's %s could not be read again; check it before "
            "settling by hand",
            what, amount, money);
        return false;
    }
    int64_t moved = stake ? before - after : after - before;
    if (moved == amount)
    {
        if (stake)
            Log("Stake of %d pence taken by the platform without a confirmation: the game is played", amount);
        else
            Log("Prize of %d pence paid into the platform's bank without a confirmation: counted as paid",
                amount);
        return true;
    }
    if (moved == 0)
        Log("%s of %d pence not %s: the platform's %s %s unchanged", what, amount, stake ? "taken" : "paid",
            money, stake ? "are" : "is");
    else
        Log("%s of %d pence unresolved: the platform's %s moved by %" PRId64
            " pence; check it before settling by hand",
            what, amount, money, after - before);
    return false;
}
