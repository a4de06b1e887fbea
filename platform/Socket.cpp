/*
 * Opens stream sockets over IPv4 loopback or a Unix socket path, moves bytes through them and
 * waits for input. A server calls one of the Listen functions and then Accept; a client connects,
 * and for loopback it first needs a handle from CreateStream. SendAll and ReceiveAll loop over the
 * single-call Send and Receive, and ReceiveAll waits through WaitReadable, which is WaitAny with
 * one entry. Handles are plain descriptors that the caller gives back with Close.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Socket
{

void StartLayer() {}
void StopLayer() {}

int CreateStream()
{
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

static sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool ConnectLoopback(int handle, uint16_t port)
{
    if (handle < 0)
        return false;
    sockaddr_in address = LoopbackAddress(port);
    int result;
    do
        result = connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

int ListenLoopback(uint16_t port)
{
    int handle = CreateStream();
    if (handle < 0)
        return kInvalid;
    int on = 1;
    // Lets a restarted program bind the port while old connections on it are still in TIME_WAIT.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address = LoopbackAddress(port);
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(handle, 4) != 0)
    {
        close(handle);
        return kInvalid;
    }
    return handle;
}

// Tells which port the kernel picked after ListenLoopback(0). Zero is never a bound port, so it
// doubles as the failure result.
uint16_t LocalPort(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
        return 0;
    return ntohs(address.sin_port);
}

static bool UnixAddress(const std::string& path, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The terminator must fit too: sun_path has 108 bytes on Linux, so the longest path accepted
    // is 107.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int ListenUnix(const std::string& path)
{
    sockaddr_un address;
    if (!UnixAddress(path, address))
        return kInvalid;
    int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return kInvalid;
    // Only a socket file left by an earlier run is replaced, never another kind of file.
    struct stat info;
    // lstat looks at the name itself, so a symbolic link to a socket stays in place and bind then
    // fails.
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        unlink(path.c_str());
    // bind creates the socket file, and this mask leaves group and others no access to it. The
    // mask belongs to the whole process, so it is put back before the result is looked at.
    mode_t previousMask = umask(077);
    bool bound = bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    umask(previousMask);
    if (!bound || listen(handle, 4) != 0)
    {
        close(handle);
        return kInvalid;
    }
    return handle;
}

int ConnectUnix(const std::string& path)
{
    sockaddr_un address;
    if (!UnixAddress(path, address))
        return kInvalid;
    int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return kInvalid;
    if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(handle);
        return kInvalid;
    }
    return handle;
}

bool PeerIsSameUser(int handle)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(handle, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
}

int Accept(int listener)
{
    int handle;
    do
        handle = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (handle < 0 && errno == EINTR);
    return handle < 0 ? kInvalid : handle;
}

int Send(int handle, const void* data, size_t length)
{
    if (handle < 0)
        return -1;
    ssize_t sent;
    // MSG_NOSIGNAL turns a write to a closed peer into a -1 result; without it SIGPIPE would by
    // default end the process.
    do
        sent = send(handle, data, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return static_cast<int>(sent);
}

// One send may take only part of the data: of 10 bytes it may take 4, and the loop goes on with
// the other 6. After false, some bytes may already be sent.
bool SendAll(int handle, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        int sent = Send(handle, bytes, length);
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

int Receive(int handle, void* buffer, size_t capacity)
{
    if (handle < 0)
        return -1;
    ssize_t received;
    do
        received = recv(handle, buffer, capacity, 0);
    while (received < 0 && errno == EINTR);
    return static_cast<int>(received);
}

bool ReceiveAll(int handle, void* buffer, size_t length, int timeoutMs)
{
    char* bytes = static_cast<char*>(buffer);
    while (length > 0)
    {
        // The timeout starts anew for each piece, so with 100 ms and data in three pieces the call
        // can last nearly 300 ms.
        if (!WaitReadable(handle, timeoutMs))
            return false;
        int received = Receive(handle, bytes, length);
        // Zero means the peer closed before the full length came; the bytes read so far stay in
        // the buffer.
        if (received <= 0)
            return false;
        bytes += received;
        length -= static_cast<size_t>(received);
    }
    return true;
}

bool WaitReadable(int handle, int timeoutMs)
{
    if (handle < 0)
        return false;
    std::vector<SPollEntry> entries{{handle, false}};
    return WaitAny(entries, timeoutMs) > 0;
}

size_t DiscardPending(int handle)
{
    if (handle < 0)
        return 0;
    size_t dropped = 0;
    char scratch[512];
    for (;;)
    {
        // MSG_DONTWAIT ends the loop once the queue is empty, where a blocking handle would
        // otherwise wait for more.
        ssize_t received = recv(handle, scratch, sizeof(scratch), MSG_DONTWAIT);
        if (received <= 0)
            break;
        dropped += static_cast<size_t>(received);
    }
    return dropped;
}

void Close(int handle)
{
    if (handle >= 0)
        close(handle);
}

int WaitAny(std::vector<SPollEntry>& entries, int timeoutMs)
{
    std::vector<pollfd> polled;
    polled.reserve(entries.size());
    for (SPollEntry& entry : entries)
    {
        entry.readable = false;
        // Negative handles are added as well, since poll ignores them and both lists must keep the
        // same indexes.
        polled.push_back(pollfd{entry.handle, POLLIN, 0});
    }
    int result;
    do
        result = poll(polled.data(), polled.size(), timeoutMs < 0 ? -1 : timeoutMs);
    while (result < 0 && errno == EINTR);
    if (result <= 0)
        return result;
    int readable = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Hang-up and error count as readable, so the caller's next Receive reports them instead
        // of the wait running on.
        if (entries[i].handle >= 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            entries[i].readable = true;
            ++readable;
        }
    }
    return readable;
}

} // namespace Socket
