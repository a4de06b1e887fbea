// The platform link: the one connection between the game and the cabinet platform that owns the
// money (credit inserted, bank of winnings). It attaches to one of six kinds of platform — none
// (stand-alone), three TCP text dialects on 127.0.0.1, the platform's automation object or the
// platform library "wgpcomm" — and offers the same operations for all of them: read credit, read
// bank, pay a stake, pay a prize into the bank, detach. It also holds the variable path the
// platform assigns, which decides where the engine keeps its files.
//
// One global instance, platformLink. The engine run attaches and detaches it; the menu reads
// credit and bank; the payout code pays stakes and prizes; the input and cursor code read the
// kind. Every call runs on the main thread and blocks it while the platform answers.
#pragma once

#include "cabinet/MoneyRecord.h"
#include "platform/Automation.h"

#include <cstdint>
#include <string>

enum class PlatformKind : int32_t
{
    Detached = -1,  // no attach has succeeded yet
    Local = 0,      // no platform: credit and bank live only in the link
    Itbox = 1,      // TCP 127.0.0.1:6667, pipe-separated dialect
    Automation = 2, // the automation object "ClientShell.ClientShellInterface3"
    Open = 3,       // TCP 127.0.0.1:6667, comma-separated dialect
    Library = 4,    // the platform library "wgpcomm"
    Line = 5,       // TCP 127.0.0.1:7475, space-separated dialect
};

// Reply parsing shared by the dialects (pure functions of the reply text; fuzzed by the tests).
namespace PlatformReply
{
const int kFieldCount = 5;
const int kFieldSize = 128; // bytes per field, terminator included

// Splits a pipe-dialect reply into five fields: the text before the first bar and the texts
// between the first five bars. A reply without any bar is field 1 whole. False when a bar is
// missing; the fields are then partly filled.
bool ParsePipe(const char* reply, char fields[kFieldCount][kFieldSize]);

// Reads a number the way the C library's text-to-long conversion does: leading white space, an
// optional sign, decimal digits up to the first other character; no digits read as 0. False
// when the value does not fit in 32 bits (value is then left alone).
bool ReadNumber(const char* text, int32_t& value);
} // namespace PlatformReply

class CPlatformCommunicationProtocols
{
public:
    static const int kVariablePathSize = 260;         // bytes, terminator included
    static const int kReceiveSize = 128;              // bytes, terminator included
    static const int kCommandSize = 132;              // bytes, terminator included
    static const int kStakeCount = 10;                // stakes the automation object offers
    static constexpr uint32_t kPollIntervalMs = 1000; // credit and bank are asked for at most this often

    CPlatformCommunicationProtocols();
    ~CPlatformCommunicationProtocols();
    CPlatformCommunicationProtocols(const CPlatformCommunicationProtocols&) = delete;
    CPlatformCommunicationProtocols& operator=(const CPlatformCommunicationProtocols&) = delete;

    // Connects to the platform of the given protocol number (0..5; cabinet option "11", when it
    // holds 1..6, takes precedence). Detaches first. On failure the kind stays as it was.
    bool Attach(uint32_t protocolNumber);
    // Tells the platform that the game ends and closes the connection; the kind stays.
    void Detach();

    // Credit and bank in pence. Without force, a value read less than a second ago is returned
    // from the cache; the platform's answer changes it only when it is valid.
    int32_t GetCredit(bool force);
    int32_t GetBank(bool force);
    // Pays a stake; true when the platform took it and the game may start. Nothing is asked when
    // the known credit and bank do not cover it, when it is not a positive amount (logged) or while
    // an earlier stake or prize is unresolved. An answer confirms a stake only when it carries (or
    // the reads right after it show) the money the stake implies; otherwise the money is read again
    // and only definite evidence settles it: moved by exactly the stake (taken), or refused and not
    // moved (not taken). Anything else leaves the stake unresolved and open in the money record.
    // Every stake asked for is recorded there, with its outcome, before this returns.
    bool UseCredit(int32_t amount);
    // Pays a prize into the bank; true when the platform confirmed it with the bank it implies or
    // the bank read again shows it. Otherwise the prize is recorded not paid (refused, or never
    // sent) or unresolved (open until the bank shows it or the operator settles it). A prize that
    // is not a positive amount is refused with a log line.
    bool AddToBank(int32_t amount);
    // How the last UseCredit or AddToBank ended.
    MoneyOutcome LastOutcome() const { return lastOutcome; }
    // Called every frame while the menu shows: once a second, when the money record has open
    // items, the money is read again and an item whose amount shows in it is resolved; the
    // operator's resolutions appended to the record are picked up.
    void CheckOpenItems();

    // The folder the platform assigned to the game's files; "" until an attach sets it.
    const char* GetVariablePath() const { return variablePath; }
    PlatformKind GetKind() const { return kind; }

    // Stand-alone arithmetic of a stake on credit and bank (the caller has checked that credit
    // plus bank covers it).
    static void ApplyLocalStake(int32_t& credit, int32_t& bank, int32_t stake);

    // Loads the platform library from one absolute folder (construction tries the program's own
    // folder, then the system library path; never the working folder). False when it is not there.
    bool LoadLibraryFrom(const std::string& folder);
    bool HasLibrary() const { return library != nullptr; }

    // Shows the mouse cursor when the line-dialect platform asks for it at attach; wired to the
    // video device.
    void (*showCursor)() = nullptr;

    // Stake index found at the automation attach (0 until then).
    int32_t GetStakeIndex() const { return stakeIndex; }
    // The last command sent and the last reply received (TCP dialects), for diagnostics.
    const char* LastCommand() const { return commandBuffer; }
    const char* LastReply() const { return receiveBuffer; }

    // Test hook: the longest wait for one reply (20 seconds in the product) on the pipe and comma
    // dialects, the line dialect's attach and the automation object. 0 or less restores 20 s.
    static void SetReplyTimeoutForTests(int milliseconds);
    // Test hook: the TCP ports (6667 and 7475 in the product). 0 restores the product port.
    static void SetPortsForTests(uint16_t pipeAndCommaPort, uint16_t linePort);

    // A TCP connection that failed (dropped, no answer in time, nothing received) is closed and
    // opened again before the next exchange: up to kReconnectTries connects, kReconnectWaitMs
    // apart and doubling; after a round that failed, no new round for a hold-off that doubles
    // from one second up to kReconnectHoldMaxMs. Detach ends the reconnecting.
    static constexpr int kReconnectTries = 4;
    static constexpr uint32_t kReconnectWaitMs = 100;
    static constexpr uint32_t kReconnectHoldMaxMs = 30000;
    // Reads of credit and bank made to settle a stake or prize: up to this many rounds; a round
    // after a failed connection waits kReconnectWaitMs first (doubling).
    static constexpr int kSettleRounds = 4;

private:
    // One message in the error log under the link's tag.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Terminate();
    void SetVariablePath(const char* path);
    bool ConnectTcp(uint16_t port);
    void CloseSocket();
    // Opens the TCP connection again when a failed exchange closed it; false when it stays down.
    bool Reconnect();
    // Whether a new round of connects may be tried now (attached to a kind that reconnects, and past
    // the hold-off of a failed round); a failed round doubles the hold-off.
    bool MayReconnect() const;
    void HoldReconnectsOff();

    // What one stake or prize came to: its outcome, the money held before and after (-1 when not
    // known) and, for the record, how it was told.
    struct SMoneyResult
    {
        MoneyOutcome outcome = MoneyOutcome::NotAsked;
        int64_t before = -1;
        int64_t after = -1;
        std::string how;
    };
    // What the answer to a stake or prize said.
    enum EReply
    {
        REPLY_CONFIRMED, // it carried (or the reads right after it showed) the money implied
        REPLY_REFUSED,   // a well-formed refusal
        REPLY_OTHER,     // no answer, a garbled one, or one that does not fit the request
    };
    void Record(bool stake, int32_t amount, const SMoneyResult& result);
    // One read of the money held: credit and bank, or the bank alone. False when it failed.
    bool ReadMoney(bool withCredit, int64_t& held);

    // Stakes and prizes on the TCP dialects, settled by reading the money before and after.
    SMoneyResult TcpUseCredit(int32_t amount);
    SMoneyResult TcpAddToBank(int32_t amount);
    // One forced read of the credit (and bank) or of the bank alone, retried up to kSettleRounds
    // times; false when no round gave valid answers.
    bool ReadHeld(bool withCredit, int64_t& held);
    SMoneyResult Settle(bool stake, int32_t amount, int64_t before, EReply reply);
    // After a confirming answer: true when the money read again holds `implied` (see the .cpp).
    bool ConfirmedByFreshRead(bool stake, int32_t amount, int64_t implied);
    bool ReadOnce(bool bankWanted); // one read of the bank (or the credit); true when valid

    // The money operations per kind (PlatformLink_tcp.cpp, PlatformLink_automation.cpp,
    // PlatformLink_library.cpp).
    struct STcpMessages;
    bool TcpExchange(const STcpMessages& messages, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    bool PipeTakeBank(const char* invalidMessage);
    bool CommaTakeAmount(const char* prefix, int32_t& value);
    bool PipeGetCredit();
    bool PipeGetBank();
    EReply PipeUseCredit(int32_t amount, int64_t before);
    EReply PipeAddToBank(int32_t amount, int64_t before);
    bool CommaGetCredit();
    bool CommaGetBank();
    EReply CommaUseCredit(int32_t amount, int64_t before);
    EReply CommaAddToBank(int32_t amount, int64_t before);
    bool LineGetCredit();
    bool LineGetBank();
    EReply LineUseCredit(int32_t amount, int64_t before);
    EReply LineAddToBank(int32_t amount, int64_t before);
    bool LineAttachShowCursor();
    bool AutomationAttach();
    bool FindStakeIndex();
    void AutomationDetach();
    bool AutomationGetCredit();
    bool AutomationGetBank();
    // Connects to the automation object again after a call lost its connection; false while it
    // stays away (with the same hold-off as the TCP reconnects).
    bool AutomationReconnect();
    // One automation call, after connecting again if needed.
    bool AutomationCall(int32_t dispatchId, std::initializer_list<int32_t> arguments,
                        int32_t* result = nullptr);
    SMoneyResult AutomationUseCredit(int32_t amount);
    SMoneyResult AutomationAddToBank(int32_t amount);
    // After an automation stake or prize lost its answer: the money read again tells.
    SMoneyResult AutomationSettle(bool stake, int32_t amount, int64_t before);
    bool LibraryAttach();
    bool LibraryGetCredit();
    bool LibraryGetBank();
    SMoneyResult LibraryUseCredit(int32_t amount);
    SMoneyResult LibraryAddToBank(int32_t amount);
    void* LibraryFunction(const char* name) const;
    // Stores a number read from a reply into target; logs and keeps the old value when the
    // number is out of range (false).
    bool TakeNumber(const char* text, int32_t& target);

    char variablePath[kVariablePathSize]; // folder the platform assigns; "" until attached
    int socketHandle;                     // TCP connection of kinds 1, 3 and 5; -1 when none
    char receiveBuffer[kReceiveSize];     // the last reply received
    int32_t receivedLength;               // byte count of the last receive
    char commandBuffer[kCommandSize];     // the last command sent
    uint16_t peerPort;                    // 127.0.0.1 and the kind's port
    char replyFields[PlatformReply::kFieldCount][PlatformReply::kFieldSize]; // last pipe reply
    int32_t stakeIndex; // kind 2: index of the stake equal to the price
    PlatformKind kind;
    int32_t credit;             // pence, last known
    int32_t bank;               // pence, last known
    CAutomationObject dispatch; // kind 2 only
    void* library;              // "wgpcomm", null when not present
    uint32_t nextCreditPoll;    // millisecond tick of the next credit exchange
    uint32_t nextBankPoll;      // millisecond tick of the next bank exchange
    bool reconnect;             // a TCP kind is attached: a failed connection is opened again
    uint32_t reconnectHoldMs;   // hold-off after a failed reconnect round; 0 after a success
    uint32_t nextReconnect;     // millisecond tick before which no new round is tried
    uint32_t nextOpenCheck = 0; // millisecond tick of the next look at open money items
    int32_t stakeAmount = 0;    // kind 2: the stake at the stake index, in pence
    MoneyOutcome lastOutcome = MoneyOutcome::NotAsked;

    static int replyTimeoutMs;        // longest wait for a reply where the wait is bounded
    static uint16_t pipeAndCommaPort; // 6667
    static uint16_t linePort;         // 7475
};

extern CPlatformCommunicationProtocols platformLink;
