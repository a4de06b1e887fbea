// The three TCP dialects of the platform link: pipe ("itbox", kind 1), comma ("open", kind 3) and
// line (kind 5), and the reply parsing they share.
#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "cabinet/LogText.h"
#include "platform/Clock.h"
#include "platform/Socket.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// Reply parsing
// ---------------------------------------------------------------------------------------------
bool PlatformReply::ParsePipe(const char* reply, char fields[kFieldCount][kFieldSize])
{
    for (int i = 0; i < kFieldCount; ++i)
        fields[i][0] = '\0';
    const char* bar = std::strchr(reply, '|');
    if (!bar)
    {
        std::snprintf(fields[0], kFieldSize, "%s", reply);
        return true;
    }
    const char* start = reply;
    for (int i = 0; i < kFieldCount; ++i)
    {
        bar = std::strchr(start, '|');
        if (!bar)
            return false;
        size_t length = static_cast<size_t>(bar - start);
        if (length > kFieldSize - 1)
            length = kFieldSize - 1;
        std::memcpy(fields[i], start, length);
        fields[i][length] = '\0';
        start = bar + 1;
    }
    return true;
}

bool PlatformReply::ReadNumber(const char* text, int32_t& value)
{
    const char* c = text;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    int64_t magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
    {
        magnitude = magnitude * 10 + (*c - '0');
        if (magnitude > int64_t(INT32_MAX) + 1)
            return false;
    }
    int64_t number = negative ? -magnitude : magnitude;
    if (number > INT32_MAX || number < INT32_MIN)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

namespace
{
bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
} // namespace

bool CPlatformCommunicationProtocols::TakeNumber(const char* text, int32_t& target)
{
    if (PlatformReply::ReadNumber(text, target))
        return true;
    Log("Number out of range in reply \"%s\"", PrintableForLog(text).c_str());
    return false;
}

// What the error log says when one step of an exchange fails.
struct CPlatformCommunicationProtocols::STcpMessages
{
    const char* sendFailed; // the send call failed
    const char* timedOut;   // no reply within the wait; "%s" takes the command text
    const char* sizeFailed; // the receive gave 0 bytes or an error
    bool sizeCarriesCount;  // sizeFailed has a "%d" for the receive result
};

// ---------------------------------------------------------------------------------------------
// One TCP exchange: one command, one reply read up to its line end. Stale bytes (the tail of an
// overlong reply, a reply repeated late) are dropped first. A reply may come in several packets:
// reading goes on until the line end, the buffer is full or the wait runs out, all within one
// bounded wait (a reply that never ends its line is taken as it came once the wait is over). When
// the exchange fails on the connection itself (the send fails, no reply comes in time, the
// platform closed it) the connection is closed: a reply still on its way can then never be read as
// the answer to a later command, and the next exchange connects afresh.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::TcpExchange(const STcpMessages& messages, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(commandBuffer, sizeof(commandBuffer), format, args);
    va_end(args);

    Reconnect();
    Socket::DiscardPending(socketHandle);
    if (Socket::Send(socketHandle, commandBuffer, std::strlen(commandBuffer)) < 0)
    {
        Log("%s", messages.sendFailed);
        CloseSocket();
        return false;
    }
    const uint32_t start = Clock::TickCount();
    int received = 0;
    receiveBuffer[0] = '\0';
    for (;;)
    {
        const uint32_t spent = Clock::TickCount() - start;
        const int left = spent >= uint32_t(replyTimeoutMs) ? 0 : replyTimeoutMs - int(spent);
        if (!Socket::WaitReadable(socketHandle, left))
        {
            if (received > 0)
                break; // a reply without its line end: taken as it came
            engineCore.LogError("CPlatformCommunicationProtocols", messages.timedOut, commandBuffer);
            CloseSocket();
            receivedLength = 0;
            return false;
        }
        int got = Socket::Receive(socketHandle, receiveBuffer + received,
                                  sizeof(receiveBuffer) - 1 - size_t(received));
        if (got <= 0)
        {
            if (received > 0)
                break;
            CloseSocket();
            receivedLength = got;
            receiveBuffer[0] = '\0';
            if (messages.sizeCarriesCount)
                engineCore.LogError("CPlatformCommunicationProtocols", messages.sizeFailed, got);
            else
                Log("%s", messages.sizeFailed);
            return false;
        }
        received += got;
        receiveBuffer[received] = '\0';
        if (const char* end = std::strstr(receiveBuffer, "\r\n"))
        {
            // what came after the line end belongs to nothing asked for: dropped with the rest
            received = int(end - receiveBuffer) + 2;
            receiveBuffer[received] = '\0';
            Socket::DiscardPending(socketHandle);
            break;
        }
        if (received == int(sizeof(receiveBuffer)) - 1)
        {
            Socket::DiscardPending(socketHandle);
            break;
        }
    }
    receivedLength = received;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Kind 1: pipe dialect. Replies are a word and four values, each followed by a bar; "TELC"
// carries bank then credit, "BANK" the bank, "KILL" asks the game to end.
// ---------------------------------------------------------------------------------------------
// A pipe-dialect answer carrying the bank: "BANK|<bank>|..." sets it, "KILL" ends the game. True
// when the platform answered with the bank.
bool CPlatformCommunicationProtocols::PipeTakeBank(const char* invalidMessage)
{
    if (!PlatformReply::ParsePipe(receiveBuffer, replyFields))
    {
        Log("%s", invalidMessage);
        return false;
    }
    if (BeginsWith(replyFields[0], "BANK"))
        return TakeNumber(replyFields[1], bank);
    if (std::strcmp(replyFields[0], "KILL") == 0)
        Terminate();
    return false;
}

bool CPlatformCommunicationProtocols::PipeGetCredit()
{
    static const STcpMessages messages = {"Socket failed to send get credit command",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid credit command size", false};
    if (!TcpExchange(messages, "ASKC|0|0|0|0|\r\n"))
        return false;
    if (!PlatformReply::ParsePipe(receiveBuffer, replyFields))
    {
        Log("Failed parameter extraction");
        return false;
    }
    if (std::strcmp(replyFields[0], "TELC") == 0)
        return TakeNumber(replyFields[2], credit);
    if (std::strcmp(replyFields[0], "KILL") == 0)
        Terminate();
    return false;
}

bool CPlatformCommunicationProtocols::PipeGetBank()
{
    static const STcpMessages messages = {"Socket failed BVAL send",
                                          "Failed to recieve response from command \"%s\"",
                                          "Socket failed to send BVAL", false};
    if (!TcpExchange(messages, "BVAL|0|0|0|0|\r\n"))
        return false;
    return PipeTakeBank("Invalid BVAL response");
}

// A stake is confirmed by "TELC" carrying a bank and credit that add up to the money held before
// less the stake; a well-formed answer with another word is a refusal, but for the word of a bank
// read's answer.
CPlatformCommunicationProtocols::EReply CPlatformCommunicationProtocols::PipeUseCredit(int32_t amount,
                                                                                       int64_t before)
{
    static const STcpMessages messages = {"Socket failed USEC send",
                                          "Failed to recieve response from command \"%s\"",
                                          "Socket failed to send USEC", false};
    if (!TcpExchange(messages, "USEC|0|0|%d|0|\r\n", amount))
        return REPLY_OTHER;
    if (!PlatformReply::ParsePipe(receiveBuffer, replyFields))
    {
        Log("Invalid USEC response");
        return REPLY_OTHER;
    }
    const bool wellFormed = std::strchr(receiveBuffer, '|') != nullptr;
    if (wellFormed && BeginsWith(replyFields[0], "TELC"))
    {
        int32_t newBank = 0;
        int32_t newCredit = 0;
        if (PlatformReply::ReadNumber(replyFields[1], newBank) &&
            PlatformReply::ReadNumber(replyFields[2], newCredit) &&
            int64_t(newBank) + newCredit == before - amount)
        {
            // the money read afresh right after the answer tells the credit
            bank = newBank;
            return REPLY_CONFIRMED;
        }
        Log("Stake of %d pence: the answer \"%s\" does not carry the money the stake implies (%lld pence)",
            amount, PrintableForLog(receiveBuffer).c_str(), static_cast<long long>(before - amount));
        return REPLY_OTHER;
    }
    // the pipe dialect does not take "KILL" as the answer to a stake: it is a refusal like any other
    // word, not logged
    if (wellFormed && std::strcmp(replyFields[0], "KILL") == 0)
        return REPLY_REFUSED;
    // except the word of a bank read's answer: that is an earlier answer come again late, which
    // says nothing of the stake (the platform may still carry it out)
    if (wellFormed && BeginsWith(replyFields[0], "BANK"))
    {
        Log("Stake of %d pence: the answer \"%s\" answers a bank read, not the stake", amount,
            PrintableForLog(receiveBuffer).c_str());
        return REPLY_OTHER;
    }
    // a stake not confirmed is logged: when the answer was garbled the platform may have taken it
    // all the same, and the operator must be able to find the game that did not start
    Log("Stake of %d pence not confirmed (\"%s\")", amount, PrintableForLog(replyFields[0]).c_str());
    return wellFormed ? REPLY_REFUSED : REPLY_OTHER;
}

// A prize is confirmed by "BANK" carrying the bank held before plus the prize.
CPlatformCommunicationProtocols::EReply CPlatformCommunicationProtocols::PipeAddToBank(int32_t amount,
                                                                                       int64_t before)
{
    static const STcpMessages messages = {"Socket failed to send ADDBANK",
                                          "Failed to recieve response from command \"%s\"",
                                          "Invalid ADDBANK response", false};
    if (!TcpExchange(messages, "BVAL|%ld|0|0|0|\r\n", long(amount)))
        return REPLY_OTHER;
    if (!PlatformReply::ParsePipe(receiveBuffer, replyFields))
    {
        Log("Invalid ADDBANK size");
        return REPLY_OTHER;
    }
    const bool wellFormed = std::strchr(receiveBuffer, '|') != nullptr;
    if (wellFormed && BeginsWith(replyFields[0], "BANK"))
    {
        int32_t newBank = 0;
        if (PlatformReply::ReadNumber(replyFields[1], newBank) && int64_t(newBank) == before + amount)
        {
            bank = newBank;
            return REPLY_CONFIRMED;
        }
        Log("Prize of %d pence: the answer \"%s\" does not carry the bank the prize implies (%lld pence)",
            amount, PrintableForLog(receiveBuffer).c_str(), static_cast<long long>(before + amount));
        return REPLY_OTHER;
    }
    if (wellFormed && std::strcmp(replyFields[0], "KILL") == 0)
    {
        Terminate();
        return REPLY_OTHER;
    }
    // the word of a credit read's answer is an earlier answer come again late, not a refusal
    if (wellFormed && BeginsWith(replyFields[0], "TELC"))
    {
        Log("Prize of %d pence: the answer \"%s\" answers a credit read, not the prize", amount,
            PrintableForLog(receiveBuffer).c_str());
        return REPLY_OTHER;
    }
    return wellFormed ? REPLY_REFUSED : REPLY_OTHER;
}

// ---------------------------------------------------------------------------------------------
// Kind 3: comma dialect. "CTEL,<credit>", "BTEL,<bank>", "KILL".
// ---------------------------------------------------------------------------------------------
// A comma-dialect answer carrying one amount after `prefix`: the amount is taken, "KILL" ends the
// game, anything else is logged. True when the amount was taken.
bool CPlatformCommunicationProtocols::CommaTakeAmount(const char* prefix, int32_t& value)
{
    if (BeginsWith(receiveBuffer, prefix))
        return TakeNumber(receiveBuffer + std::strlen(prefix), value);
    if (BeginsWith(receiveBuffer, "KILL\r\n"))
        Terminate();
    else
        Log("Invaild command response");
    return false;
}

bool CPlatformCommunicationProtocols::CommaGetCredit()
{
    static const STcpMessages messages = {"Socket failed to send CGET",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid credit command size", false};
    if (!TcpExchange(messages, "CGET\r\n"))
        return false;
    return CommaTakeAmount("CTEL,", credit);
}

bool CPlatformCommunicationProtocols::CommaGetBank()
{
    static const STcpMessages messages = {"Socket failed to send BGET",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid bank command size", false};
    if (!TcpExchange(messages, "BGET\r\n"))
        return false;
    return CommaTakeAmount("BTEL,", bank);
}

// The comma answer to a stake carries the credit only: the bank read right after must make the
// whole money held the money before less the stake. "NO" is a refusal.
CPlatformCommunicationProtocols::EReply CPlatformCommunicationProtocols::CommaUseCredit(int32_t amount,
                                                                                        int64_t before)
{
    static const STcpMessages messages = {"Socket failed to send CUSE",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid use credit command size", false};
    if (!TcpExchange(messages, "CUSE,%ld\r\n", long(amount)))
        return REPLY_OTHER;
    if (BeginsWith(receiveBuffer, "CTEL,"))
    {
        int32_t newCredit = 0;
        if (!TakeNumber(receiveBuffer + 5, newCredit))
            return REPLY_OTHER;
        std::string answer = PrintableForLog(receiveBuffer);
        if (CommaGetBank() && int64_t(newCredit) + bank == before - amount)
        {
            credit = newCredit;
            return REPLY_CONFIRMED;
        }
        Log("Stake of %d pence: the answer \"%s\" and the bank read after it do not show the stake taken",
            amount, answer.c_str());
        return REPLY_OTHER;
    }
    if (BeginsWith(receiveBuffer, "KILL\r\n"))
    {
        Terminate();
        return REPLY_REFUSED;
    }
    Log("Invaild command response");
    return std::strcmp(receiveBuffer, "NO\r\n") == 0 ? REPLY_REFUSED : REPLY_OTHER;
}

CPlatformCommunicationProtocols::EReply CPlatformCommunicationProtocols::CommaAddToBank(int32_t amount,
                                                                                        int64_t before)
{
    static const STcpMessages messages = {"Socket failed to send BADD",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid bank command size", false};
    if (!TcpExchange(messages, "BADD,%ld\r\n", long(amount)))
        return REPLY_OTHER;
    if (BeginsWith(receiveBuffer, "BTEL,"))
    {
        int32_t newBank = 0;
        if (TakeNumber(receiveBuffer + 5, newBank) && int64_t(newBank) == before + amount)
        {
            bank = newBank;
            return REPLY_CONFIRMED;
        }
        Log("Prize of %d pence: the answer \"%s\" does not carry the bank the prize implies (%lld pence)",
            amount, PrintableForLog(receiveBuffer).c_str(), static_cast<long long>(before + amount));
        return REPLY_OTHER;
    }
    if (BeginsWith(receiveBuffer, "KILL\r\n"))
    {
        Terminate();
        return REPLY_OTHER;
    }
    Log("Invaild command response");
    return std::strcmp(receiveBuffer, "NO\r\n") == 0 ? REPLY_REFUSED : REPLY_OTHER;
}

// ---------------------------------------------------------------------------------------------
// Kind 5: line dialect. Replies are awaited as long as on the other dialects (a silent platform
// must not freeze the cabinet); the platform has no terminate request, and its "OK" carries no
// money, so the reads right after a stake or prize check it.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::LineAttachShowCursor()
{
    std::snprintf(commandBuffer, sizeof(commandBuffer), "SHOW_CURSOR\r\n");
    if (Socket::Send(socketHandle, commandBuffer, std::strlen(commandBuffer)) < 0)
        return false;
    if (!Socket::WaitReadable(socketHandle, replyTimeoutMs))
        return true;
    int received = Socket::Receive(socketHandle, receiveBuffer, sizeof(receiveBuffer) - 1);
    receivedLength = received;
    receiveBuffer[received > 0 ? received : 0] = '\0';
    if (received > 0 && BeginsWith(receiveBuffer, "YES") && showCursor)
        showCursor();
    return true;
}

bool CPlatformCommunicationProtocols::LineGetCredit()
{
    static const STcpMessages messages = {"Socket failed to send GET_CREDIT command",
                                          "Failed to recieve response from command \"%s\"",
                                          "Invalid GET_CREDIT length size", false};
    if (!TcpExchange(messages, "GET_CREDIT\r\n"))
        return false;
    if (BeginsWith(receiveBuffer, "CREDIT "))
        return TakeNumber(receiveBuffer + 7, credit);
    Log("Invaild GET_CREDIT response");
    return false;
}

bool CPlatformCommunicationProtocols::LineGetBank()
{
    static const STcpMessages messages = {"Socket failed GET_BANK send",
                                          "Failed to recieve response from command \"%s\"",
                                          "Invalid GET_BANK size ( %dbytes )", true};
    if (!TcpExchange(messages, "GET_BANK\r\n"))
        return false;
    if (BeginsWith(receiveBuffer, "BANK "))
        return TakeNumber(receiveBuffer + 5, bank);
    Log("Invalid GET_BANK response ( \"%s\", %d )", PrintableForLog(receiveBuffer).c_str(), receivedLength);
    return false;
}

// "OK" carries no money: the credit and bank read right after it must show the stake taken.
CPlatformCommunicationProtocols::EReply CPlatformCommunicationProtocols::LineUseCredit(int32_t amount,
                                                                                       int64_t before)
{
    static const STcpMessages messages = {"Socket failed USE_CREDIT send",
                                          "Failed to recieve response from command \"%s\"",
                                          "Invalid USE_CREDIT size", false};
    if (!TcpExchange(messages, "USE_CREDIT %ld\r\n", long(amount)))
        return REPLY_OTHER;
    if (BeginsWith(receiveBuffer, "OK"))
    {
        if (LineGetCredit() && LineGetBank() && int64_t(credit) + bank == before - amount)
            return REPLY_CONFIRMED;
        Log("Stake of %d pence: the credit and bank read after \"OK\" do not show the stake taken", amount);
        return REPLY_OTHER;
    }
    Log("Failed wanted OK response");
    return std::strcmp(receiveBuffer, "NO\r\n") == 0 ? REPLY_REFUSED : REPLY_OTHER;
}

CPlatformCommunicationProtocols::EReply CPlatformCommunicationProtocols::LineAddToBank(int32_t amount,
                                                                                       int64_t before)
{
    static const STcpMessages messages = {"Socket failed to send ADD_BANK",
                                          "Failed to recieve response from command \"%s\"",
                                          "Invalid ADD_BANK size", false};
    if (!TcpExchange(messages, "ADD_BANK %ld\r\n", long(amount)))
        return REPLY_OTHER;
    if (BeginsWith(receiveBuffer, "OK"))
    {
        if (LineGetBank() && int64_t(bank) == before + amount)
            return REPLY_CONFIRMED;
        Log("Prize of %d pence: the bank read after \"OK\" does not show the prize paid", amount);
        return REPLY_OTHER;
    }
    Log("Failed to add to bank");
    return std::strcmp(receiveBuffer, "NO\r\n") == 0 ? REPLY_REFUSED : REPLY_OTHER;
}
