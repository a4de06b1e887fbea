#include "fuzz/ReplyPeer.h"

#include "fuzz/FuzzSupport.h"
#include "platform/Automation.h"
#include "platform/Socket.h"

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

std::string CReplyPeer::Next(bool frames)
{
    std::lock_guard<std::mutex> hold(lock);
    if (replies.empty())
        return frames ? std::string("\x01\0\0\0\0\0\0\0", 8) : "\r\n";
    std::string reply = replies.front();
    replies.pop_front();
    return reply;
}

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
                if (frames)
                {
                    SAutomationRequest request{};
                    long frame = DecodeAutomationRequest(reinterpret_cast<const uint8_t*>(pending.data()),
                                                         pending.size(), request);
                    FUZZ_CHECK(frame >= 0); // the game never sends a bad frame
                    used = size_t(frame);
                }
                else
                {
                    size_t end = pending.find('\n');
                    used = end == std::string::npos ? 0 : end + 1;
                }
                if (used == 0)
                    break;
                pending.erase(0, used);
                std::string reply = Next(frames);
                if (!Socket::SendAll(client, reply.data(), reply.size()))
                    break;
            }
        }
        Socket::Close(client);
    }
}
