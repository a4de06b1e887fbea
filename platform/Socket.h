// Thin socket layer: the stand-in for the Windows Sockets calls the platform link, the platform
// simulator and the platform library make. Stream sockets only, on the loopback address or on a
// Unix socket path; waits go through poll. Handles are plain integers, -1 when invalid.
//
// Nothing outside platform/ includes a socket header; the platform link (cabinet/PlatformLink),
// the automation stand-in (platform/Automation), tidewick-shell and libwgpcomm call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Socket
{

const int kInvalid = -1;

// Starts and stops the socket layer. Sends never raise a signal here, so there is nothing to
// set up; kept so that the link's construction and destruction read as they do on the cabinet.
void StartLayer();
void StopLayer();

// A TCP stream socket, or kInvalid.
int CreateStream();
// Connects a stream socket to 127.0.0.1:port. False when refused or unreachable.
bool ConnectLoopback(int handle, uint16_t port);

// A listening TCP socket bound to 127.0.0.1:port only (port 0 picks a free port), or kInvalid.
int ListenLoopback(uint16_t port);
// The port a socket is bound to, or 0.
uint16_t LocalPort(int handle);

// A listening Unix stream socket at path (a stale socket file there is replaced), or kInvalid.
// The socket file is readable and writable by the owner only.
int ListenUnix(const std::string& path);
// A stream socket connected to the Unix socket at path, or kInvalid.
int ConnectUnix(const std::string& path);
// True when the peer of a connected Unix socket runs as the same user as this process.
bool PeerIsSameUser(int handle);

// Accepts one waiting connection, or kInvalid.
int Accept(int listener);

// One send call; returns the bytes sent or -1. Never raises SIGPIPE.
int Send(int handle, const void* data, size_t length);
// Sends everything, repeating partial sends. False on error.
bool SendAll(int handle, const void* data, size_t length);
// One receive call; returns the bytes received, 0 when the peer closed, -1 on error.
int Receive(int handle, void* buffer, size_t capacity);
// Receives exactly `length` bytes, each wait bounded by timeoutMs (negative: no limit).
bool ReceiveAll(int handle, void* buffer, size_t length, int timeoutMs);

// Waits until the socket is readable (data or end of stream). timeoutMs < 0 waits without limit.
bool WaitReadable(int handle, int timeoutMs);
// Reads and throws away whatever is already waiting, without blocking; returns the bytes dropped.
size_t DiscardPending(int handle);

void Close(int handle);

// Waits on several handles (any file descriptor, standard input included) for readability.
struct SPollEntry
{
    int handle;    // socket or file descriptor; entries with -1 are skipped
    bool readable; // out: data, a connection or end of stream is waiting
};
// Returns the count of readable entries, 0 on time-out, -1 on error. timeoutMs < 0: no limit.
int WaitAny(std::vector<SPollEntry>& entries, int timeoutMs);

} // namespace Socket
