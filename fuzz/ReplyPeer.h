// A fake platform for the reply targets: it serves one connection (TCP on the loopback address, or
// a Unix endpoint) on its own thread and answers every command it receives with the next reply the
// target queued: text dialects per command line, frame endpoints per request frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CReplyPeer
{
public:
    // Listens on 127.0.0.1 (a free port) or, with a path, on that Unix endpoint.
    explicit CReplyPeer(const std::string& unixPath = "");
    uint16_t Port() const { return port; }

    // The answer to the next command; an empty queue answers "\r\n" (text) or a refusal (frames).
    void Queue(const std::string& reply);
    // Forgets the replies no command asked for.
    void Clear();
    // Serves connections one after the other, cutting commands by line (text) or frame.
    void Serve(bool frames);

private:
    void Run(bool frames);
    std::string Next(bool frames);

    int listener = -1;
    uint16_t port = 0;
    std::mutex lock;
    std::deque<std::string> replies;
    std::thread worker;
};
