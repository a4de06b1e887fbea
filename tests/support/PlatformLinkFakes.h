// Scripted fake platforms for the platform link tests: a TCP peer on the loopback address that
// answers each command line with the next scripted reply, and an automation object serving a
// Unix endpoint. Both record what the link sent.
#pragma once

#include "platform/Automation.h"
#include "platform/Socket.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SPeerStep
{
    std::string reply;  // sent after the command arrives; empty: no answer
    int delayMs = 0;    // wait before answering
    bool close = false; // close the connection instead of answering
    std::string tail{}; // sent tailDelayMs after the reply: the rest of a split reply, or a stale line
    int tailDelayMs = 0;
};

class CFakeTcpPeer
{
public:
    using Responder = std::function<SPeerStep(const std::string& command)>;

    explicit CFakeTcpPeer(std::vector<SPeerStep> steps) : steps(std::move(steps)) { Start(); }
    // Answers each command with what the responder makes of it.
    explicit CFakeTcpPeer(Responder responder) : responder(std::move(responder)) { Start(); }
    void Start()
    {
        listener = Socket::ListenLoopback(0);
        port = Socket::LocalPort(listener);
        worker = std::thread([this] { Run(); });
    }
    ~CFakeTcpPeer() { Join(); }

    // Waits until the link has closed the connection (or 5 seconds without traffic).
    void Join()
    {
        joining = true;
        if (worker.joinable())
            worker.join();
        Socket::Close(listener);
        listener = -1;
    }

    // The command lines received, line ends included.
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> hold(lock);
        return commands;
    }

    uint16_t port = 0;
    // Set before the link connects: the peer takes a new connection after one ends (by the link,
    // or by a step that closes it).
    std::atomic<bool> acceptAgain{false};
    std::atomic<int> connections{0};

private:
    // Until Join the peer waits for the link however long the test takes between exchanges (a
    // scene set-up on a loaded machine takes seconds of real time); from Join on, 5 seconds
    // without traffic end it, so that a link that never connected or never closed cannot hang it.
    bool WaitForLink(int handle, bool newConnection = false)
    {
        if (newConnection && connections > 0 && !acceptAgain)
            return false;
        for (;;)
        {
            const bool last = joining.load();
            // once the test is done, a link that reconnects does so at once
            if (Socket::WaitReadable(handle, !last ? 50 : newConnection && connections > 0 ? 300 : 5000))
                return true;
            if (last)
                return false;
        }
    }

    void Run()
    {
        // one connection after the other: a link that closed or lost its connection may open a
        // new one, and the script goes on where it was
        size_t next = 0;
        while (WaitForLink(listener, true))
        {
            int client = Socket::Accept(listener);
            ++connections;
            if (!Serve(client, next))
                return;
        }
    }

    // False when the peer closed the connection on a scripted step (it then takes no more).
    bool Serve(int client, size_t& next)
    {
        std::string pending;
        char buffer[512];
        while (WaitForLink(client))
        {
            int received = Socket::Receive(client, buffer, sizeof(buffer));
            if (received <= 0)
                break;
            pending.append(buffer, size_t(received));
            size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos)
            {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    commands.push_back(pending.substr(0, end + 2));
                }
                pending.erase(0, end + 2);
                if (!responder && next >= steps.size())
                    continue;
                SPeerStep step = responder ? responder(commands.back()) : steps[next++];
                if (step.delayMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
                if (step.close)
                {
                    Socket::Close(client);
                    return acceptAgain;
                }
                if (!step.reply.empty())
                    Socket::SendAll(client, step.reply.data(), step.reply.size());
                if (!step.tail.empty())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.tailDelayMs));
                    Socket::SendAll(client, step.tail.data(), step.tail.size());
                }
            }
        }
        Socket::Close(client);
        return acceptAgain;
    }

    std::vector<SPeerStep> steps;
    Responder responder;
    std::vector<std::string> commands;
    std::mutex lock;
    int listener = -1;
    std::atomic<bool> joining{false};
    std::thread worker;
};

// An automation object with a stake table, a credit and a bank; answers every method the link
// uses with fixed results and records each call as "id arg...".
class CFakeAutomationObject
{
public:
    // answer(dispatch id, arguments, result) returns the status, or kNoAnswer to send nothing.
    using Answer = std::function<int32_t(const SAutomationRequest&, int32_t&)>;
    static constexpr int32_t kNoAnswer = -1;

    CFakeAutomationObject(const std::string& folder, Answer answer) : answer(std::move(answer))
    {
        listener = Socket::ListenUnix(folder + "/ClientShell.ClientShellInterface3");
        worker = std::thread([this] { Run(); });
    }
    ~CFakeAutomationObject()
    {
        stop = true;
        if (worker.joinable())
            worker.join();
        Socket::Close(listener);
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> hold(lock);
        calls.clear();
    }

private:
    void Run()
    {
        int client = -1;
        std::string pending;
        while (!stop)
        {
            int handle = client >= 0 ? client : listener;
            if (!Socket::WaitReadable(handle, 20))
                continue;
            if (client < 0)
            {
                client = Socket::Accept(listener);
                continue;
            }
            char buffer[256];
            int received = Socket::Receive(client, buffer, sizeof(buffer));
            if (received <= 0)
            {
                Socket::Close(client);
                client = -1;
                continue;
            }
            pending.append(buffer, size_t(received));
            SAutomationRequest request{};
            long frame;
            while ((frame = DecodeAutomationRequest(reinterpret_cast<const uint8_t*>(pending.data()),
                                                    pending.size(), request)) > 0)
            {
                pending.erase(0, size_t(frame));
                std::string call = std::to_string(request.dispatchId);
                for (int i = 0; i < request.argumentCount; ++i)
                    call += " " + std::to_string(request.arguments[i]);
                if (request.dispatchId != kAutomationQueryDispatch)
                {
                    std::lock_guard<std::mutex> hold(lock);
                    calls.push_back(call);
                }
                int32_t result = 0;
                int32_t status = request.dispatchId == kAutomationQueryDispatch
                                     ? (result = 1, AUTOMATION_DONE)
                                     : answer(request, result);
                if (status == kNoAnswer)
                    continue; // the answer is lost: the caller waits in vain
                uint8_t reply[8];
                EncodeAutomationReply(status, result, reply);
                Socket::SendAll(client, reply, sizeof(reply));
            }
        }
        Socket::Close(client);
    }

    Answer answer;
    std::vector<std::string> calls;
    std::mutex lock;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};
