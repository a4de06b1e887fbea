// tidewick-shell's platform faults (--faults, --fault-kinds) met by a raw client: what goes over
// the wire, when, what the ledger holds meanwhile and what the audit log says. A RATE of 1 forces
// the one kind chosen on every exchange that may get it.
#include "platform/Automation.h"
#include "platform/Socket.h"
#include "tests/support/TestSupport.h"
#include "tools/shell/Shell.h"
#include "tools/support/ShellProcess.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

class ShellFaultsTest : public testing::Test
{
protected:
    // A fresh ledger with 500 pence of credit and a simulator with the given faults.
    std::unique_ptr<CShellProcess> Start(const char* dialect, const std::string& faults,
                                         const std::string& kinds, int delayMs = 1000)
    {
        std::remove(Ledger().c_str());
        std::remove(Audit().c_str());
        EXPECT_TRUE(WriteTextFile(scratch.File("script"), "coin 500\n"));
        auto shell = std::make_unique<CShellProcess>(
            TIDEWICK_SHELL_PROGRAM, std::vector<std::string>{"--dialect",      dialect,
                                                             "--port",         "0",
                                                             "--line-port",    "0",
                                                             "--ledger",       Ledger(),
                                                             "--audit",        Audit(),
                                                             "--endpoint-dir", scratch.File("endpoints"),
                                                             "--script",       scratch.File("script"),
                                                             "--faults",       faults,
                                                             "--fault-kinds",  kinds,
                                                             "--fault-delay",  std::to_string(delayMs)});
        EXPECT_TRUE(shell->WaitReady());
        return shell;
    }
    std::string Ledger() const { return scratch.File("cabinet.ledger"); }
    std::string Audit() const { return scratch.File("cabinet.audit"); }
    std::string Money() const
    {
        int credit = -1, bank = -1;
        std::sscanf(ReadTextFile(Ledger()).c_str(), "tidewick-shell ledger 1\ncredit %d\nbank %d", &credit,
                    &bank);
        return "credit " + std::to_string(credit) + " bank " + std::to_string(bank);
    }
    // Waits up to five seconds for the audit log to hold text.
    bool Audited(const std::string& text) const
    {
        for (int i = 0; i < 100; ++i)
        {
            if (ReadTextFile(Audit()).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    CScratchFolder scratch;
};

int Connect(uint16_t port)
{
    int handle = Socket::CreateStream();
    EXPECT_TRUE(Socket::ConnectLoopback(handle, port));
    return handle;
}

void Send(int handle, const std::string& text)
{
    Socket::SendAll(handle, text.data(), text.size());
}

// Reads until `length` bytes have come, the connection ends or three seconds pass; `first` gets
// what the first read brought.
std::string Read(int handle, size_t length, std::string* first = nullptr)
{
    std::string text;
    char buffer[256];
    while (text.size() < length && Socket::WaitReadable(handle, 3000))
    {
        int n = Socket::Receive(handle, buffer, std::min(sizeof(buffer), length - text.size()));
        if (n <= 0)
            break;
        if (first && text.empty())
            *first = std::string(buffer, size_t(n));
        text.append(buffer, size_t(n));
    }
    return text;
}

// One answer of a text dialect: up to its line end.
std::string ReadAnswer(int handle)
{
    std::string text;
    char byte;
    while ((text.empty() || text.back() != '\n') && Socket::WaitReadable(handle, 3000) &&
           Socket::Receive(handle, &byte, 1) == 1)
        text += byte;
    return text;
}

// True when the simulator closed the connection (within three seconds) without another byte.
bool ClosedByPeer(int handle)
{
    char byte;
    return Socket::WaitReadable(handle, 3000) && Socket::Receive(handle, &byte, 1) == 0;
}

// A line end as the audit log writes it.
std::string Escaped(std::string text)
{
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.replace(at, 2, "\\r\\n");
    return text;
}

// One automation or library call; the reply's result, or nothing while `waitMs` passes.
void SendCall(int handle, int32_t method, std::initializer_list<int32_t> arguments)
{
    SAutomationRequest request{};
    request.dispatchId = method;
    for (int32_t argument : arguments)
        request.arguments[request.argumentCount++] = argument;
    uint8_t frame[12 + 4 * kAutomationMaxArguments];
    Socket::SendAll(handle, frame, EncodeAutomationRequest(request, frame));
}
int32_t CallResult(int handle)
{
    uint8_t reply[8] = {};
    EXPECT_TRUE(Socket::ReceiveAll(handle, reply, sizeof(reply), 3000));
    return int32_t(uint32_t(reply[4]) | uint32_t(reply[5]) << 8 | uint32_t(reply[6]) << 16 |
                   uint32_t(reply[7]) << 24);
}

} // namespace

// Faults that change how the answer arrives, not when the money moves. Each step's answer is
// compared whole; `first` is what the first read must bring alone (a split answer's first write).
TEST_F(ShellFaultsTest, SplitRepeatAndKillAfterStakeOnTheTextDialects)
{
    struct SStep
    {
        const char* send;
        const char* answer;
        const char* first; // nullptr: not checked
    };
    struct SCase
    {
        const char* kind;
        const char* dialect;
        bool linePort;
        std::vector<SStep> steps;
        const char* money;   // the ledger at the end
        const char* audited; // in the audit log; nullptr: no fault at all
    } cases[] = {
        {"split",
         "pipe",
         false,
         {{"USEC|0|0|100|0|\r\n", "TELC|0|400|0|0|\r\n", "TELC|"}},
         "credit 400 bank 0",
         "pipe -- fault split after 5 bytes credit=400 bank=0"},
        // a command sent while an answer is half there waits for its rest: nothing lands inside it
        {"split",
         "comma",
         false,
         {{"BGET\r\n", "BTEL,", "BTEL,"}, {"CGET\r\n", "0\r\nCTEL,500\r\n", nullptr}},
         "credit 500 bank 0",
         "comma > 0\\r\\n"},
        {"split",
         "pipe",
         true,
         {{"GET_CREDIT\r\n", "CREDIT 500\r\n", "CREDIT "}, {"USE_CREDIT 100\r\n", "OK\r\n", "OK"}},
         "credit 400 bank 0",
         "line -- fault split after 2 bytes"},
        {"repeat",
         "comma",
         false,
         {{"CUSE,100\r\n", "CTEL,400\r\nCTEL,400\r\n", nullptr}},
         "credit 400 bank 0",
         "comma > (repeated) CTEL,400\\r\\n"},
        // a stake refused brings no kill; one taken is answered, a second stake is refused while
        // the kill waits, and the next read carries the kill
        {"kill-after-stake",
         "pipe",
         false,
         {{"USEC|0|0|900|0|\r\n", "NOCR|0|500|0|0|\r\n", nullptr},
          {"ASKC|0|0|0|0|\r\n", "TELC|0|500|0|0|\r\n", nullptr},
          {"USEC|0|0|100|0|\r\n", "TELC|0|400|0|0|\r\n", nullptr},
          {"USEC|0|0|100|0|\r\n", "NOCR|0|400|0|0|\r\n", nullptr},
          {"ASKC|0|0|0|0|\r\n", "KILL|0|0|0|0|\r\n", nullptr},
          {"ASKC|0|0|0|0|\r\n", "TELC|0|400|0|0|\r\n", nullptr}},
         "credit 400 bank 0",
         "pipe -- fault kill-after-stake credit=400 bank=0"},
        // a prize is paid while the kill waits; the read after it carries the kill
        {"kill-after-stake",
         "comma",
         false,
         {{"CUSE,100\r\n", "CTEL,400\r\n", nullptr},
          {"BADD,50\r\n", "BTEL,50\r\n", nullptr},
          {"CGET\r\n", "KILL\r\n", nullptr}},
         "credit 400 bank 50",
         "comma -- fault kill-after-stake"},
        // the line dialect cannot carry a kill: no fault
        {"kill-after-stake",
         "pipe",
         true,
         {{"USE_CREDIT 100\r\n", "OK\r\n", nullptr}, {"GET_CREDIT\r\n", "CREDIT 400\r\n", nullptr}},
         "credit 400 bank 0",
         nullptr},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " on " + (c.linePort ? "line" : c.dialect));
        auto shell = Start(c.dialect, "1:1", c.kind);
        int game = Connect(c.linePort ? shell->linePort : shell->port);
        for (const SStep& step : c.steps)
        {
            SCOPED_TRACE(step.send);
            Send(game, step.send);
            std::string first;
            EXPECT_EQ(Read(game, std::strlen(step.answer), &first), step.answer);
            if (step.first)
            {
                EXPECT_EQ(first, step.first);
            }
        }
        EXPECT_FALSE(Socket::WaitReadable(game, 150)); // nothing more (a repeat comes once)
        Socket::Close(game);
        EXPECT_EQ(shell->Stop(), 0);
        EXPECT_EQ(Money(), c.money);
        std::string audit = ReadTextFile(Audit());
        if (c.audited)
        {
            EXPECT_NE(audit.find(c.audited), std::string::npos) << audit;
        }
        else
        {
            EXPECT_EQ(audit.find("fault"), std::string::npos) << audit;
        }
    }
}

// An answer that falls due while another is half sent waits for its rest. Seed 4 at RATE 1 with
// these two kinds makes the stake late (due after 20 ms) and splits the read's answer (its rest
// comes after 50 ms).
TEST_F(ShellFaultsTest, NothingLandsInsideASplitAnswer)
{
    auto shell = Start("pipe", "4:1", "late,split", 20);
    int game = Connect(shell->port);
    Send(game, "USEC|0|0|100|0|\r\nASKC|0|0|0|0|\r\n");
    EXPECT_EQ(Read(game, 34), "TELC|0|500|0|0|\r\nTELC|0|400|0|0|\r\n");
    Socket::Close(game);
    EXPECT_EQ(shell->Stop(), 0);
    std::string audit = ReadTextFile(Audit());
    EXPECT_NE(audit.find("pipe -- fault late"), std::string::npos) << audit;
    EXPECT_NE(audit.find("pipe -- fault split after 5 bytes"), std::string::npos) << audit;
    EXPECT_EQ(Money(), "credit 400 bank 0");
}

// Faults that act later: the game gives up on its stake, and meanwhile reads the money on a second
// connection (the line port) and is answered at once. Seed 49 at RATE 0.5 faults the first
// exchange and none of the next five; the audit log shows which.
TEST_F(ShellFaultsTest, LateDelayAndCoinAnswerLaterWhileOthersAreServed)
{
    struct SCase
    {
        const char* kind;
        bool gameWaits;          // the stake's connection stays open for the late answer
        const char* moneyAtOnce; // right after the stake was sent
        const char* settled;     // the answer to the read on the second connection
        const char* moneyAtEnd;  // once everything due has happened
        const char* lateAnswer;  // to the stake
        const char* audited;     // in the audit log
    } cases[] = {
        {"late", true, "credit 500 bank 0", "CREDIT 500\r\n", "credit 470 bank 0", "TELC|0|470|0|0|\r\n",
         "pipe -- late USEC|0|0|30|0| carried out credit=470 bank=0"},
        {"late", false, "credit 500 bank 0", "CREDIT 500\r\n", "credit 470 bank 0", "TELC|0|470|0|0|\r\n",
         "pipe -- late USEC|0|0|30|0| carried out credit=470 bank=0"},
        {"delay", false, "credit 470 bank 0", "CREDIT 470\r\n", "credit 470 bank 0", "TELC|0|470|0|0|\r\n",
         "pipe -- fault delay credit=500 bank=0"},
        {"coin", true, "credit 570 bank 0", "CREDIT 570\r\n", "credit 570 bank 0", "TELC|0|570|0|0|\r\n",
         "pipe -- fault coin 100 credit=600 bank=0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + (c.gameWaits ? ", the game waits" : ", the game gives up"));
        auto shell = Start("pipe", "49:0.5", c.kind);
        int game = Connect(shell->port);
        Send(game, "USEC|0|0|30|0|\r\n");
        EXPECT_FALSE(Socket::WaitReadable(game, 200)); // the answer is not there yet
        EXPECT_EQ(Money(), c.moneyAtOnce);
        if (!c.gameWaits)
            Socket::Close(game);
        int settle = Connect(shell->linePort);
        Send(settle, "GET_CREDIT\r\n");
        EXPECT_EQ(ReadAnswer(settle), c.settled);
        if (c.gameWaits)
        {
            EXPECT_FALSE(Socket::WaitReadable(game, 0)); // the settling read came first
            EXPECT_EQ(Read(game, std::strlen(c.lateAnswer)), c.lateAnswer);
            Socket::Close(game);
        }
        else
        {
            EXPECT_TRUE(Audited("pipe > (not sent, disconnected) " + Escaped(c.lateAnswer)));
        }
        EXPECT_EQ(Money(), c.moneyAtEnd);
        Socket::Close(settle);
        EXPECT_EQ(shell->Stop(), 0);
        std::string audit = ReadTextFile(Audit());
        EXPECT_NE(audit.find(c.audited), std::string::npos) << audit;
        EXPECT_NE(audit.find("-- fault "), std::string::npos);
        EXPECT_EQ(audit.find("-- fault "), audit.rfind("-- fault ")) << audit; // one fault only
    }
}

// An answer due on a connection that has closed is dropped, and a kill it carried goes with the
// next answer; at the stop, a late command still due is written down as never carried out.
TEST_F(ShellFaultsTest, WhatIsDueWhenTheConnectionOrTheSimulatorEnds)
{
    {
        auto shell = Start("comma", "49:0.5", "delay", 300);
        shell->Command("kill");
        int game = Connect(shell->port);
        Send(game, "CGET\r\n"); // answered "KILL", 300 ms later
        Socket::Close(game);
        // the game comes back on the same port before that answer is due: it is not this one's
        game = Connect(shell->port);
        EXPECT_TRUE(Audited("comma > (not sent, disconnected) KILL\\r\\n"));
        EXPECT_TRUE(Audited("comma -- kill kept for the next answer"));
        EXPECT_FALSE(Socket::WaitReadable(game, 0));
        Send(game, "BGET\r\n");
        EXPECT_EQ(ReadAnswer(game), "KILL\r\n");
        Socket::Close(game);
        EXPECT_EQ(shell->Stop(), 0);
    }
    auto shell = Start("comma", "1:1", "late", 5000);
    int game = Connect(shell->port);
    Send(game, "CUSE,100\r\n");
    EXPECT_TRUE(Audited("comma -- fault late"));
    shell->Command("quit");
    EXPECT_EQ(shell->Stop(), 0);
    Socket::Close(game);
    EXPECT_EQ(Money(), "credit 500 bank 0");
    std::string audit = ReadTextFile(Audit());
    EXPECT_NE(audit.find("comma -- late CUSE,100 not carried out, stopped credit=500"), std::string::npos)
        << audit;
}

// The automation object and the library get faults on their money calls and reads only: the
// library's event read before each money call is answered at once even at RATE 1.
TEST_F(ShellFaultsTest, AutomationAndLibraryCallsGetDropsDelaysAndLateCalls)
{
    struct SCase
    {
        const char* endpoint;
        const char* kind;
        int32_t method, argument; // the money call
        const char* moneyAtOnce;  // right after the call was sent
        bool answered;            // false: the connection is dropped, no answer
        int32_t result;
        const char* moneyAtEnd;
        const char* audited;
    } cases[] = {
        {"wgpcomm", "drop-before", WGP_USE_CREDIT, 100, "credit 500 bank 0", false, 0, "credit 500 bank 0",
         "library -- fault drop before"},
        {"wgpcomm", "drop-after", WGP_USE_CREDIT, 100, "credit 400 bank 0", false, 0, "credit 400 bank 0",
         "library > (not sent) status 0 result 0 credit=400"},
        {"wgpcomm", "delay", WGP_ADD_BANK, 70, "credit 500 bank 70", true, 0, "credit 500 bank 70",
         "library -- fault delay credit=500 bank=0"},
        {"wgpcomm", "late", WGP_USE_CREDIT, 100, "credit 500 bank 0", true, 0, "credit 400 bank 0",
         "library -- late call 104 100 carried out credit=400"},
        // the automation object's stake by index: the third of the default stakes is 100
        {"ClientShell.ClientShellInterface3", "late", 31, 2, "credit 500 bank 0", true, 1,
         "credit 400 bank 0", "automation -- late call 31 2 carried out credit=400"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " on " + c.endpoint);
        auto shell = Start("pipe", "1:1", c.kind, 600);
        int game = Socket::ConnectUnix(scratch.File("endpoints/") + c.endpoint);
        ASSERT_GE(game, 0);
        SendCall(game, c.method == 31 ? kAutomationQueryDispatch : WGP_GET_EVENT, {});
        EXPECT_EQ(CallResult(game), c.method == 31 ? 1 : 0);
        SendCall(game, c.method, {c.argument});
        if (c.answered)
        {
            EXPECT_FALSE(Socket::WaitReadable(game, 200));
            EXPECT_EQ(Money(), c.moneyAtOnce);
            EXPECT_EQ(CallResult(game), c.result);
        }
        else
        {
            EXPECT_TRUE(ClosedByPeer(game));
        }
        EXPECT_EQ(Money(), c.moneyAtEnd);
        Socket::Close(game);
        EXPECT_EQ(shell->Stop(), 0);
        std::string audit = ReadTextFile(Audit());
        EXPECT_NE(audit.find(c.audited), std::string::npos) << audit;
        EXPECT_EQ(audit.find("-- fault "), audit.rfind("-- fault ")) << audit; // the money call's only
    }
}

// The same seed and set of kinds give the same faults on the same exchanges, whatever order the
// kinds are listed in.
TEST_F(ShellFaultsTest, TheDrawDependsOnlyOnTheSeedAndTheKinds)
{
    auto faults = [&](const char* kinds)
    {
        auto shell = Start("pipe", "7:0.5", kinds);
        int game = Connect(shell->port);
        for (int i = 0; i < 16; ++i)
        {
            Send(game, i % 2 ? "ASKC|0|0|0|0|\r\n" : "USEC|0|0|10|0|\r\n");
            ReadAnswer(game);
        }
        Socket::Close(game);
        EXPECT_EQ(shell->Stop(), 0);
        std::string audit = ReadTextFile(Audit()), drawn;
        for (size_t at = audit.find(" pipe "); at != std::string::npos; at = audit.find(" pipe ", at + 1))
        {
            size_t end = audit.find(" credit=", at);
            std::string entry = audit.substr(at, end - at);
            if (entry.find(" < ") != std::string::npos || entry.find("-- fault") != std::string::npos)
                drawn += entry + "\n";
        }
        return drawn;
    };
    std::string one = faults("garbage,refuse");
    EXPECT_NE(one.find("fault garbage"), std::string::npos) << one;
    EXPECT_NE(one.find("fault refuse stake"), std::string::npos) << one;
    EXPECT_EQ(faults("refuse,garbage"), one);
}
