// Automation object stand-in: the way the platform link reaches the cabinet shell's automation
// object ("ClientShell.ClientShellInterface3") by program identifier and calls its methods by
// dispatch identifier with 32-bit integer arguments and results.
//
// A program identifier resolves to a Unix socket in the automation folder; the running instance
// is whatever process serves that socket (tidewick-shell does). The wire format is described in
// docs/automation.md. Called by the platform link (client side) and tidewick-shell (server side).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// Request and reply frames of the automation wire format (all fields little-endian int32).
const uint32_t kAutomationMagic = 0x55415754; // "TWAU"
const int kAutomationMaxArguments = 8;
const int32_t kAutomationQueryDispatch = 0; // dispatch identifier of the interface query

enum EAutomationStatus : int32_t
{
    AUTOMATION_DONE = 0,       // the call ran; the result field holds its result
    AUTOMATION_UNKNOWN_ID = 1, // the object has no method with that dispatch identifier
    AUTOMATION_BAD_ARGS = 2,   // wrong argument count or an argument out of range
};

struct SAutomationRequest
{
    int32_t dispatchId;                         // method number; 0 asks for the dispatch interface
    int32_t argumentCount;                      // 0..kAutomationMaxArguments
    int32_t arguments[kAutomationMaxArguments]; // 32-bit integer arguments
};

// Encodes a request frame into out (capacity at least 12 + 4 * kAutomationMaxArguments bytes);
// returns its length.
size_t EncodeAutomationRequest(const SAutomationRequest& request, uint8_t* out);
// Decodes one request frame from the front of bytes. Returns the frame length, 0 when more bytes
// are needed, or -1 when the bytes cannot be a request (bad magic or argument count).
long DecodeAutomationRequest(const uint8_t* bytes, size_t length, SAutomationRequest& request);
// A reply frame: status then result, 8 bytes.
void EncodeAutomationReply(int32_t status, int32_t result, uint8_t out[8]);

// The folder holding the automation endpoints: $TIDEWICK_AUTOMATION_DIR when set, otherwise
// /tmp/tidewick-automation-<user id>.
std::string AutomationFolder();
// The endpoint of a program identifier, or "" when the identifier is not a valid name (letters,
// digits, '.', '_' and '-', at most 100 characters, not starting with '.').
std::string AutomationEndpoint(const char* programId);

class CAutomationObject
{
public:
    ~CAutomationObject() { Release(); }

    // Class identifier lookup: true when the program identifier is a valid name and an endpoint
    // is registered for it (the socket file exists).
    bool ResolveProgramId(const char* programId);
    // Connects to the running instance serving the endpoint; the peer must run as our user.
    bool ConnectRunningInstance();
    // Asks the instance for its dispatch interface.
    bool QueryDispatch();
    // Calls one method. False when there is no dispatch interface, the object has gone away, it
    // does not answer within the reply time or it refuses the call; *result is then left alone.
    bool Invoke(int32_t dispatchId, std::initializer_list<int32_t> arguments, int32_t* result = nullptr);
    // Drops the connection to the instance.
    void Release();
    bool HasDispatch() const { return dispatchReady; }
    // Whether the last failed Invoke lost its answer (the object went away or did not answer in
    // time, so the call may have run) rather than being refused or never sent.
    bool LastCallLost() const { return lastCallLost; }

    int replyTimeoutMs = 20000; // longest wait for one reply

private:
    std::string endpoint; // resolved socket path
    int handle = -1;      // connection to the running instance
    bool dispatchReady = false;
    bool lastCallLost = false;
};
