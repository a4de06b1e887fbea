/*
 * Plays the platform's side of a socket: a worker thread accepts one client at a time, cuts the
 * incoming bytes into requests and answers each with the next queued reply. The test thread fills
 * the queue while the worker drains it, so both go through the lock. Replies are matched to
 * requests by order alone.
 */
#include "fuzz/ReplyPeer.h"

#include "fuzz/FuzzSupport.h"
#include "platform/Automation.h"
#include "platform/Socket.h"

#include <cstring>

namespace
{
const int32_t kVariablePathMethod = 100; // the library back end's variable path request
}

CReplyPeer::CReplyPeer(const std::string& unixPath)
{
    listener = unixPath.empty() ? Socket::ListenLoopback(0) : Socket::ListenUnix(unixPath);
    FUZZ_CHECK(listener >= 0);
    if (unixPath.empty())
        port = Socket::LocalPort(listener);
}

void CReplyPeer::Queue(const std::string& reply)
{
    std::lock_guard<std::mutex> hold(lock);
    replies.push_back(reply);
}

void CReplyPeer::Clear()
{
    std::lock_guard<std::mutex> hold(lock);
    replies.clear();
}

std::string CReplyPeer::Next(bool frames)
{
    std::lock_guard<std::mutex> hold(lock);
    // An empty queue still yields an answer, so the client is not left waiting. The explicit
    // length 8 keeps the zero bytes, which a plain C string would drop.
    if (replies.empty())
        return frames ? std::string("\x01\0\0\0\0\0\0\0", 8) : "\r\n";
    std::string reply = replies.front();
    replies.pop_front();
    return reply;
}

// The detached thread uses this object and its loop has no exit, so the peer must stay alive until
// the process ends.
void CReplyPeer::Serve(bool frames)
{
    worker = std::thread([this, frames] { Run(frames); });
    worker.detach();
}

void CReplyPeer::Run(bool frames)
{
    for (;;)
    {
        int client = Socket::Accept(listener);
        if (client < 0)
            continue;
        // Holds bytes not yet forming a whole request, and starts empty for each connection.
        std::string pending;
        char buffer[4096];
        for (;;)
        {
            int received = Socket::Receive(client, buffer, sizeof buffer);
            if (received <= 0)
                break;
            pending.append(buffer, size_t(received));
            for (;;)
            {
                size_t used = 0;
                SAutomationRequest request{};
                if (frames)
                {
                    long frame = DecodeAutomationRequest(reinterpret_cast<const uint8_t*>(pending.data()),
                                                         pending.size(), request);
                    FUZZ_CHECK(frame >= 0); // the game never sends a bad frame
                    used = size_t(frame);
                }
                else
                {
                    // With "AB\nC" pending, used is 3: one request is answered and "C" waits for
                    // more bytes.
                    size_t end = pending.find('\n');
                    used = end == std::string::npos ? 0 : end + 1;
                }
                if (used == 0)
                    break;
                pending.erase(0, used);
                std::string reply = Next(frames);
                // A variable path reply that announces its bytes brings them (a platform that
                // announces more than it sends is a hang, not a reply)
                int32_t status = 0, announced = -1;
                if (frames && request.dispatchId == kVariablePathMethod && reply.size() >= 8)
                {
                    std::memcpy(&status, reply.data(), 4);
                    std::memcpy(&announced, reply.data() + 4, 4);
                    // The reply starts with a 4-byte status and a 4-byte length. Status 0 with
                    // length 20 in a 10-byte reply is padded to 28 bytes; negative lengths and
                    // those from 260 up are sent unpadded.
                    if (status == 0 && announced >= 0 && announced < 260 &&
                        reply.size() < 8 + size_t(announced))
                        reply.resize(8 + size_t(announced), 'v');
                }
                // A failed send leaves only the inner loop; the next Receive decides whether the
                // connection is over.
                if (!Socket::SendAll(client, reply.data(), reply.size()))
                    break;
            }
        }
        Socket::Close(client);
    }
}
