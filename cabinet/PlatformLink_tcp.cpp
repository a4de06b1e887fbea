// The three TCP dialects of the platform link: pipe ("itbox", kind 1), comma ("open", kind 3) and
// line (kind 5), and the reply parsing they share.
#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "cabinet/LogText.h"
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
// One TCP exchange: one command, one receive. Stale bytes (the tail of an overlong reply) are
// dropped first, so that every reply read belongs to the command just sent. When the exchange
// fails on the connection itself (the send fails, no reply comes in time, the platform closed it)
// the connection is closed: a reply still on its way can then never be read as the answer to a
// later command, and the next exchange connects afresh.
// ---------------------------------------------------------------------------------------------
bool CPlatformCommunicationProtocols::TcpExchange(const STcpMessages& messages, bool timed,
                                                  const char* format, ...)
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
    if (timed && !Socket::WaitReadable(socketHandle, replyTimeoutMs))
    {
        engineCore.LogError("CPlatformCommunicationProtocols", messages.timedOut, commandBuffer);
        CloseSocket();
        return false;
    }
    int received = Socket::Receive(socketHandle, receiveBuffer, sizeof(receiveBuffer) - 1);
    receivedLength = received;
    if (received <= 0)
    {
        CloseSocket();
        receiveBuffer[0] = '\0';
        if (messages.sizeCarriesCount)
            engineCore.LogError("CPlatformCommunicationProtocols", messages.sizeFailed, received);
        else
            Log("%s", messages.sizeFailed);
        return false;
    }
    receiveBuffer[received] = '\0';
    if (received == int(sizeof(receiveBuffer)) - 1)
        Socket::DiscardPending(socketHandle);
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
    if (!TcpExchange(messages, true, "ASKC|0|0|0|0|\r\n"))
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
    if (!TcpExchange(messages, true, "BVAL|0|0|0|0|\r\n"))
        return false;
    return PipeTakeBank("Invalid BVAL response");
}

bool CPlatformCommunicationProtocols::PipeUseCredit(int32_t amount)
{
    static const STcpMessages messages = {"Socket failed USEC send",
                                          "Failed to recieve response from command \"%s\"",
                                          "Socket failed to send USEC", false};
    if (!TcpExchange(messages, true, "USEC|0|0|%d|0|\r\n", amount))
        return false;
    if (!PlatformReply::ParsePipe(receiveBuffer, replyFields))
    {
        Log("Invalid USEC response");
        return false;
    }
    if (!BeginsWith(replyFields[0], "TELC"))
    {
        // a stake not confirmed is logged: when the answer was garbled the platform may have taken
        // it all the same, and the operator must be able to find the game that did not start
        if (std::strcmp(replyFields[0], "KILL") != 0)
            Log("Stake of %d pence not confirmed (\"%s\")", amount, PrintableForLog(replyFields[0]).c_str());
        return false;
    }
    // The stake is paid; the credit is read afresh by the next credit poll.
    TakeNumber(replyFields[1], bank);
    return true;
}

bool CPlatformCommunicationProtocols::PipeAddToBank(int32_t amount)
{
    static const STcpMessages messages = {"Socket failed to send ADDBANK",
                                          "Failed to recieve response from command \"%s\"",
                                          "Invalid ADDBANK response", false};
    if (!TcpExchange(messages, true, "BVAL|%ld|0|0|0|\r\n", long(amount)))
        return false;
    return PipeTakeBank("Invalid ADDBANK size");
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
    if (!TcpExchange(messages, true, "CGET\r\n"))
        return false;
    return CommaTakeAmount("CTEL,", credit);
}

bool CPlatformCommunicationProtocols::CommaGetBank()
{
    static const STcpMessages messages = {"Socket failed to send BGET",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid bank command size", false};
    if (!TcpExchange(messages, true, "BGET\r\n"))
        return false;
    return CommaTakeAmount("BTEL,", bank);
}

bool CPlatformCommunicationProtocols::CommaUseCredit(int32_t amount)
{
    static const STcpMessages messages = {"Socket failed to send CUSE",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid use credit command size", false};
    if (!TcpExchange(messages, true, "CUSE,%ld\r\n", long(amount)))
        return false;
    // The stake is paid when the credit comes back; the bank is read afresh by the next bank poll.
    return CommaTakeAmount("CTEL,", credit);
}

bool CPlatformCommunicationProtocols::CommaAddToBank(int32_t amount)
{
    static const STcpMessages messages = {"Socket failed to send BADD",
                                          "Failed to recieve a response from command \"%s\"",
                                          "Invalid bank command size", false};
    if (!TcpExchange(messages, true, "BADD,%ld\r\n", long(amount)))
        return false;
    return CommaTakeAmount("BTEL,", bank);
}

// ---------------------------------------------------------------------------------------------
// Kind 5: line dialect. Money replies are awaited without a limit; the platform has no
// terminate request, and stakes and prizes never update the values (the next reads do).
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
    static const STcpMessages messages = {"Socket failed to send GET_CREDIT command", "",
                                          "Invalid GET_CREDIT length size", false};
    if (!TcpExchange(messages, false, "GET_CREDIT\r\n"))
        return false;
    if (BeginsWith(receiveBuffer, "CREDIT "))
        return TakeNumber(receiveBuffer + 7, credit);
    Log("Invaild GET_CREDIT response");
    return false;
}

bool CPlatformCommunicationProtocols::LineGetBank()
{
    static const STcpMessages messages = {"Socket failed GET_BANK send", "",
                                          "Invalid GET_BANK size ( %dbytes )", true};
    if (!TcpExchange(messages, false, "GET_BANK\r\n"))
        return false;
    if (BeginsWith(receiveBuffer, "BANK "))
        return TakeNumber(receiveBuffer + 5, bank);
    Log("Invalid GET_BANK response ( \"%s\", %d )", PrintableForLog(receiveBuffer).c_str(), receivedLength);
    return false;
}

bool CPlatformCommunicationProtocols::LineUseCredit(int32_t amount)
{
    static const STcpMessages messages = {"Socket failed USE_CREDIT send", "", "Invalid USE_CREDIT size",
                                          false};
    if (!TcpExchange(messages, false, "USE_CREDIT %ld\r\n", long(amount)))
        return false;
    if (BeginsWith(receiveBuffer, "OK"))
        return true;
    Log("Failed wanted OK response");
    return false;
}

bool CPlatformCommunicationProtocols::LineAddToBank(int32_t amount)
{
    static const STcpMessages messages = {"Socket failed to send ADD_BANK", "", "Invalid ADD_BANK size",
                                          false};
    if (!TcpExchange(messages, false, "ADD_BANK %ld\r\n", long(amount)))
        return false;
    if (BeginsWith(receiveBuffer, "OK"))
        return true;
    Log("Failed to add to bank");
    return false;
}
