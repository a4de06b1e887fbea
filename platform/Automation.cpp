/*
 * Packs and unpacks the automation frames, turns a program identifier into a socket path and makes
 * blocking calls over that socket. A client goes in a fixed order: ResolveProgramId stores the
 * path, ConnectRunningInstance opens the socket, and QueryDispatch, itself a call through Invoke,
 * unlocks the other calls. Losing an answer resets the handle and dispatchReady but keeps the
 * path, so the client can start again from ConnectRunningInstance.
 */
#include "platform/Automation.h"

#include "platform/Socket.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Shifting the value out byte by byte gives the same frame on a host of either byte order: -2
// becomes FE FF FF FF.
void PutInt32(uint8_t* out, int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt32(const uint8_t* in)
{
    uint32_t bits = 0;
    // The widening cast comes before the shift; a plain byte would promote to signed int and
    // overflow when its top bit is shifted by 24.
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(in[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

} // namespace

// The count is not checked here, so it must already lie in 0..kAutomationMaxArguments; Invoke
// makes sure of that before calling.
size_t EncodeAutomationRequest(const SAutomationRequest& request, uint8_t* out)
{
    PutInt32(out, static_cast<int32_t>(kAutomationMagic));
    PutInt32(out + 4, request.dispatchId);
    PutInt32(out + 8, request.argumentCount);
    for (int i = 0; i < request.argumentCount; ++i)
        PutInt32(out + 12 + 4 * i, request.arguments[i]);
    return 12 + 4 * static_cast<size_t>(request.argumentCount);
}

long DecodeAutomationRequest(const uint8_t* bytes, size_t length, SAutomationRequest& request)
{
    // Judged as soon as four bytes are in, so a stream that is no request is refused without
    // waiting for a full header.
    if (length >= 4 && static_cast<uint32_t>(GetInt32(bytes)) != kAutomationMagic)
        return -1;
    if (length < 12)
        return 0;
    int32_t count = GetInt32(bytes + 8);
    // Must come before the length is computed and the arguments are copied, since the count comes
    // from the peer and bounds both.
    if (count < 0 || count > kAutomationMaxArguments)
        return -1;
    // Two arguments make a frame of 12 + 8 = 20 bytes. The request is written only once all of
    // them are there, and bytes after the frame are left to the caller.
    size_t frame = 12 + 4 * static_cast<size_t>(count);
    if (length < frame)
        return 0;
    request.dispatchId = GetInt32(bytes + 4);
    request.argumentCount = count;
    for (int i = 0; i < count; ++i)
        request.arguments[i] = GetInt32(bytes + 12 + 4 * i);
    return static_cast<long>(frame);
}

void EncodeAutomationReply(int32_t status, int32_t result, uint8_t out[8])
{
    PutInt32(out, status);
    PutInt32(out + 4, result);
}

std::string AutomationFolder()
{
    const char* configured = std::getenv("TIDEWICK_AUTOMATION_DIR");
    if (configured && *configured)
        return configured;
    return "/tmp/tidewick-automation-" + std::to_string(getuid());
}

std::string AutomationEndpoint(const char* programId)
{
    // With '/' outside the allowed set and a leading '.' refused, the name cannot climb out of the
    // automation folder.
    if (!programId || !*programId || programId[0] == '.' || std::strlen(programId) > 100)
        return "";
    for (const char* c = programId; *c; ++c)
    {
        bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                       *c == '.' || *c == '_' || *c == '-';
        if (!allowed)
            return "";
    }
    return AutomationFolder() + "/" + programId;
}

bool CAutomationObject::ResolveProgramId(const char* programId)
{
    Release();
    endpoint = AutomationEndpoint(programId);
    struct stat info;
    // lstat does not follow links, so a symbolic link to a socket does not count as an endpoint.
    return !endpoint.empty() && lstat(endpoint.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool CAutomationObject::ConnectRunningInstance()
{
    Socket::Close(handle);
    dispatchReady = false;
    handle = endpoint.empty() ? Socket::kInvalid : Socket::ConnectUnix(endpoint);
    if (handle >= 0 && !Socket::PeerIsSameUser(handle))
    {
        // Another user's process holds the name: never hand it our money calls.
        Socket::Close(handle);
        handle = Socket::kInvalid;
    }
    return handle >= 0;
}

bool CAutomationObject::QueryDispatch()
{
    // Set for the moment because Invoke refuses to send without it; the answer then decides the
    // real value.
    dispatchReady = true;
    int32_t offered = 0;
    dispatchReady = Invoke(kAutomationQueryDispatch, {}, &offered) && offered == 1;
    return dispatchReady;
}

bool CAutomationObject::Invoke(int32_t dispatchId, std::initializer_list<int32_t> arguments, int32_t* result)
{
    lastCallLost = false;
    if (!dispatchReady || handle < 0 || arguments.size() > kAutomationMaxArguments)
        return false;
    SAutomationRequest request{};
    request.dispatchId = dispatchId;
    request.argumentCount = static_cast<int32_t>(arguments.size());
    int index = 0;
    for (int32_t argument : arguments)
        request.arguments[index++] = argument;
    uint8_t frame[12 + 4 * kAutomationMaxArguments];
    size_t length = EncodeAutomationRequest(request, frame);
    // A reply that came after an earlier call gave up belongs to that call, not to this one.
    Socket::DiscardPending(handle);
    uint8_t reply[8];
    if (!Socket::SendAll(handle, frame, length) ||
        !Socket::ReceiveAll(handle, reply, sizeof(reply), replyTimeoutMs))
    {
        // The object has gone away or stopped answering: the call may have run. The connection is
        // dropped, so that a late answer is never read as another call's; the caller connects again.
        lastCallLost = true;
        Release();
        return false;
    }
    // A refusal is a complete answer, so the connection stays open and lastCallLost stays false.
    if (GetInt32(reply) != AUTOMATION_DONE)
        return false;
    if (result)
        *result = GetInt32(reply + 4);
    return true;
}

void CAutomationObject::Release()
{
    Socket::Close(handle);
    handle = Socket::kInvalid;
    dispatchReady = false;
}
