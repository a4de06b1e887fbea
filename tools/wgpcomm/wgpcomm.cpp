// libwgpcomm.so: the cabinet platform's library as the game loads it. Each exported function is
// one call to the platform simulator's library back end (the "wgpcomm" endpoint in the automation
// folder; frames as in docs/automation.md). The connection is opened at the first call and again
// after the simulator went away.
//
// When the simulator cannot be reached, WGPGetEvent reports the terminate event, so a game that
// loses its platform ends in order instead of playing without one; reads then give 0 and money
// moves are refused.
#include "platform/Automation.h"
#include "platform/Socket.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
const int kReplyTimeoutMs = 20000;
const int32_t kTerminateEvent = int32_t(0x80000000u);
const int kVariablePathSize = 260; // the caller's buffer, terminator included

enum : int32_t
{
    GET_VARIABLE_PATH = 100,
    GET_EVENT = 101,
    GET_CREDIT = 102,
    GET_BANK = 103,
    USE_CREDIT = 104,
    ADD_BANK = 105,
};

std::mutex callLock;      // the game calls from one thread; the lock keeps frames whole regardless
int backEnd = -1;         // connection to the simulator
bool lostBackEnd = false; // a call failed since the last event was read

bool Connect()
{
    if (backEnd >= 0)
        return true;
    backEnd = Socket::ConnectUnix(AutomationFolder() + "/wgpcomm");
    if (backEnd >= 0 && !Socket::PeerIsSameUser(backEnd))
    {
        Socket::Close(backEnd);
        backEnd = -1;
    }
    return backEnd >= 0;
}

void Disconnect()
{
    Socket::Close(backEnd);
    backEnd = -1;
    lostBackEnd = true;
}

// One exchange over the current connection; false when it broke (the connection is then closed)
// or the simulator refused the call (refused set).
bool Exchange(int32_t method, int argumentCount, int32_t argument, int32_t& result, std::string* extra,
              bool& refused)
{
    refused = false;
    SAutomationRequest request{};
    request.dispatchId = method;
    request.argumentCount = argumentCount;
    request.arguments[0] = argument;
    uint8_t frame[12 + 4 * kAutomationMaxArguments];
    size_t length = EncodeAutomationRequest(request, frame);
    Socket::DiscardPending(backEnd);
    uint8_t reply[8];
    if (!Socket::SendAll(backEnd, frame, length) ||
        !Socket::ReceiveAll(backEnd, reply, sizeof(reply), kReplyTimeoutMs))
    {
        Socket::Close(backEnd);
        backEnd = -1;
        return false;
    }
    int32_t status = int32_t(uint32_t(reply[0]) | uint32_t(reply[1]) << 8 | uint32_t(reply[2]) << 16 |
                             uint32_t(reply[3]) << 24);
    result = int32_t(uint32_t(reply[4]) | uint32_t(reply[5]) << 8 | uint32_t(reply[6]) << 16 |
                     uint32_t(reply[7]) << 24);
    if (status != AUTOMATION_DONE)
    {
        refused = true;
        return false;
    }
    if (extra)
    {
        bool fits = result >= 0 && result < kVariablePathSize;
        if (fits)
            extra->assign(size_t(result), '\0');
        if (!fits ||
            (result > 0 && !Socket::ReceiveAll(backEnd, extra->data(), size_t(result), kReplyTimeoutMs)))
        {
            Socket::Close(backEnd);
            backEnd = -1;
            return false;
        }
    }
    return true;
}

// One call; false when the simulator is not there or refuses the call. A connection left from a
// simulator that has since restarted is replaced once, for reads only: a stake or prize whose
// answer was lost is never sent twice.
bool Call(int32_t method, int argumentCount, int32_t argument, int32_t& result, std::string* extra = nullptr)
{
    bool refused = false;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        bool reused = backEnd >= 0;
        if (!Connect())
            break;
        if (Exchange(method, argumentCount, argument, result, extra, refused))
            return true;
        bool movesMoney = method == USE_CREDIT || method == ADD_BANK;
        if (refused || !reused || movesMoney)
            break;
    }
    if (!refused)
        Disconnect();
    return false;
}
} // namespace

extern "C"
{

    __attribute__((visibility("default"))) void WGPGetVariablePath(char* buffer)
    {
        std::lock_guard<std::mutex> hold(callLock);
        std::string path;
        int32_t length = 0;
        if (!buffer || !Call(GET_VARIABLE_PATH, 0, 0, length, &path))
            return;
        // A path with a zero byte inside is cut there; the buffer always ends terminated.
        std::strncpy(buffer, path.c_str(), kVariablePathSize - 1);
        buffer[kVariablePathSize - 1] = '\0';
    }

    __attribute__((visibility("default"))) int32_t WGPGetEvent()
    {
        std::lock_guard<std::mutex> hold(callLock);
        int32_t event = 0;
        bool answered = Call(GET_EVENT, 0, 0, event);
        bool lost = lostBackEnd || !answered;
        lostBackEnd = false;
        return lost ? kTerminateEvent : event;
    }

    __attribute__((visibility("default"))) int32_t WGPGetCredit()
    {
        std::lock_guard<std::mutex> hold(callLock);
        int32_t credit = 0;
        return Call(GET_CREDIT, 0, 0, credit) ? credit : 0;
    }

    __attribute__((visibility("default"))) int32_t WGPGetBank()
    {
        std::lock_guard<std::mutex> hold(callLock);
        int32_t bank = 0;
        return Call(GET_BANK, 0, 0, bank) ? bank : 0;
    }

    __attribute__((visibility("default"))) int32_t WGPUseCredit(int32_t stake)
    {
        std::lock_guard<std::mutex> hold(callLock);
        int32_t refused = 1;
        return Call(USE_CREDIT, 1, stake, refused) ? refused : 1;
    }

    __attribute__((visibility("default"))) int32_t WGPAddBank(int32_t amount)
    {
        std::lock_guard<std::mutex> hold(callLock);
        int32_t failed = 1;
        return Call(ADD_BANK, 1, amount, failed) ? failed : 1;
    }

} // extern "C"
