// tidewick-shell and libwgpcomm.so as a game meets them: the platform link plays stakes and
// prizes on every kind against the simulator running as a child process on the loopback address,
// and the ledger, the audit log, the operator's commands and the terminate requests are checked.
#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "cabinet/PayoutMeters.h"
#include "platform/Socket.h"
#include "tests/support/TestSupport.h"
#include "tools/support/ShellProcess.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

namespace
{

using Link = CPlatformCommunicationProtocols;

class ShellTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TIDEWICK_AUTOMATION_DIR", scratch.File("endpoints").c_str(), 1);
        Link::SetReplyTimeoutForTests(3000);
    }
    void TearDown() override
    {
        unsetenv("TIDEWICK_AUTOMATION_DIR");
        Link::SetReplyTimeoutForTests(0);
        Link::SetPortsForTests(0, 0);
    }

    std::vector<std::string> Arguments(const char* dialect, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments = {"--dialect", dialect,    "--port", "0",       "--line-port",
                                              "0",         "--ledger", Ledger(), "--audit", Audit()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    }
    std::string Ledger() const { return scratch.File("cabinet.ledger"); }
    std::string Audit() const { return scratch.File("cabinet.audit"); }
    std::string LedgerText(int credit, int bank) const
    {
        return "tidewick-shell ledger 1\ncredit " + std::to_string(credit) + "\nbank " +
               std::to_string(bank) + "\n";
    }
    // Starts the simulator and points the link at its ports.
    void Start(CShellProcess& shell)
    {
        ASSERT_TRUE(shell.WaitReady());
        Link::SetPortsForTests(shell.port, shell.linePort);
    }
    // The simulator prints "credit C bank B" by itself after every change a game makes; this
    // reads what it printed until it falls quiet and gives the last line.
    static std::string Settle(CShellProcess& shell, std::string last = "")
    {
        for (std::string line = shell.ReadLine(150); !line.empty(); line = shell.ReadLine(150))
            last = line;
        return last;
    }
    static std::string Status(CShellProcess& shell)
    {
        shell.Command("status");
        return Settle(shell, shell.ReadLine());
    }

    CScratchFolder scratch;
};

} // namespace

TEST_F(ShellTest, PipeDialectPlaysStakesAndPrizesIntoTheLedger)
{
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
    Start(shell);
    shell.Command("coin 500");
    EXPECT_EQ(shell.ReadLine(), "credit 500 bank 0");

    Link link;
    ASSERT_TRUE(link.Attach(1));
    EXPECT_EQ(link.GetCredit(true), 500);
    EXPECT_EQ(link.GetBank(true), 0);
    EXPECT_TRUE(link.UseCredit(100));
    EXPECT_EQ(shell.ReadLine(), "credit 400 bank 0"); // the operator sees every change at once
    EXPECT_EQ(link.GetCredit(true), 400);
    EXPECT_TRUE(link.AddToBank(250));
    EXPECT_EQ(shell.ReadLine(), "credit 400 bank 250");
    EXPECT_EQ(link.GetBank(false), 250); // the answer to the prize carries the bank
    EXPECT_EQ(ReadTextFile(Ledger()), LedgerText(400, 250));

    // the bank is paid out behind the game's back: the platform refuses a stake it cannot cover
    shell.Command("collect");
    EXPECT_EQ(shell.ReadLine(), "paid out 250");
    EXPECT_EQ(shell.ReadLine(), "credit 400 bank 0");
    EXPECT_FALSE(link.UseCredit(600));
    EXPECT_EQ(Status(shell), "credit 400 bank 0");

    shell.Command("kill");
    EXPECT_EQ(shell.ReadLine(), "kill requested");
    EXPECT_EQ(link.GetCredit(true), 400);
    EXPECT_TRUE(engineCore.quitRequested);
    link.Detach();
    EXPECT_EQ(shell.Stop(), 0);

    std::string audit = ReadTextFile(Audit());
    EXPECT_NE(audit.find(" pipe < USEC|0|0|100|0|\\r\\n credit=500 bank=0"), std::string::npos) << audit;
    EXPECT_NE(audit.find(" pipe > TELC|0|400|0|0|\\r\\n credit=400 bank=0"), std::string::npos);
    EXPECT_NE(audit.find(" pipe > KILL|0|0|0|0|\\r\\n"), std::string::npos);
    EXPECT_NE(audit.find(" pipe < TERM|0|0|0|0|\\r\\n"), std::string::npos);
}

TEST_F(ShellTest, CommaDialectAndItsTerminateRequest)
{
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("comma", {"--script", scratch.File("script")}));
    ASSERT_TRUE(WriteTextFile(scratch.File("script"), "coin 200\ncoin 50\n"));
    Start(shell);
    Link link;
    ASSERT_TRUE(link.Attach(3));
    EXPECT_EQ(link.GetCredit(true), 250);
    EXPECT_TRUE(link.UseCredit(100));
    EXPECT_EQ(link.GetCredit(false), 150); // the answer to the stake carries the credit
    EXPECT_TRUE(link.AddToBank(400));
    EXPECT_EQ(link.GetBank(false), 400);
    Settle(shell); // the money lines the game's exchanges printed
    shell.Command("kill");
    EXPECT_EQ(shell.ReadLine(), "kill requested");
    EXPECT_FALSE(link.UseCredit(100));
    EXPECT_TRUE(engineCore.quitRequested);
    EXPECT_EQ(Status(shell), "credit 150 bank 400"); // the refused stake took nothing
    link.Detach();
    EXPECT_EQ(shell.Stop(), 0);
    EXPECT_EQ(ReadTextFile(Ledger()), LedgerText(150, 400));
}

TEST_F(ShellTest, LineDialect)
{
    static int shown;
    shown = 0;
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
    Start(shell);
    shell.Command("coin 120");
    shell.ReadLine();
    Link link;
    link.showCursor = [] { ++shown; };
    ASSERT_TRUE(link.Attach(5));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(link.GetCredit(true), 120);
    EXPECT_TRUE(link.UseCredit(100));
    EXPECT_EQ(link.GetBank(true), 0);
    EXPECT_TRUE(link.AddToBank(300));
    EXPECT_EQ(link.GetBank(true), 300);
    EXPECT_EQ(link.GetCredit(true), 20);
    EXPECT_TRUE(link.UseCredit(200)); // 20 from the credit, 180 from the bank
    EXPECT_EQ(Status(shell), "credit 0 bank 120");
    link.Detach();
    EXPECT_EQ(shell.Stop(), 0);
    EXPECT_NE(ReadTextFile(Audit()).find("line < GAME_EXIT"), std::string::npos);
}

TEST_F(ShellTest, AutomationObject)
{
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
    Start(shell);
    shell.Command("coin 40");
    shell.ReadLine();
    Link link;
    ASSERT_TRUE(link.Attach(2));
    EXPECT_EQ(link.GetStakeIndex(), 2); // the default stakes are 25, 50, 100, ...
    EXPECT_TRUE(link.AddToBank(85));
    EXPECT_EQ(link.GetBank(true), 85);
    EXPECT_EQ(link.GetCredit(true), 40);
    EXPECT_TRUE(link.UseCredit(100)); // credit and bank together
    EXPECT_EQ(Status(shell), "credit 0 bank 25");
    EXPECT_EQ(link.GetBank(true), 25);
    link.Detach(); // the odd 25 pence go back to the credit
    EXPECT_EQ(Status(shell), "credit 25 bank 0");

    // a price the object does not offer
    payoutMeters.SetPriceOfPlay(0, 99);
    EXPECT_FALSE(link.Attach(2));
    payoutMeters.SetPriceOfPlay(0, 100);
    EXPECT_EQ(shell.Stop(), 0);
    EXPECT_NE(ReadTextFile(Audit()).find("automation < call 39"), std::string::npos);
}

TEST_F(ShellTest, PlatformLibrary)
{
    Link link;
    ASSERT_TRUE(link.LoadLibraryFrom(TIDEWICK_WGPCOMM_FOLDER));
    // no simulator running: the library reports the terminate event and the attach fails
    EXPECT_FALSE(link.Attach(4));
    EXPECT_NE(std::string(engineCore.LastLogLine()).find("Failed to connect to shell"), std::string::npos);
    engineCore.quitRequested = false;

    std::string variable = scratch.File("cabinet-files");
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe", {"--variable-path", variable}));
    Start(shell);
    shell.Command("coin 300");
    shell.ReadLine();
    ASSERT_TRUE(link.Attach(4));
    EXPECT_EQ(link.GetKind(), PlatformKind::Library);
    EXPECT_EQ(std::string(link.GetVariablePath()), variable);
    EXPECT_EQ(link.GetCredit(true), 300);
    EXPECT_TRUE(link.UseCredit(100));
    EXPECT_TRUE(link.AddToBank(50)); // the library's prize leaves the known bank alone
    EXPECT_EQ(link.GetBank(true), 50);
    EXPECT_FALSE(link.UseCredit(1000)); // known 200 + 50: not even asked
    EXPECT_FALSE(engineCore.quitRequested);

    Settle(shell); // the money lines the game's exchanges printed
    shell.Command("kill");
    EXPECT_EQ(shell.ReadLine(), "kill requested");
    EXPECT_EQ(link.GetCredit(true), 300); // the terminate event: the value read is not taken
    EXPECT_TRUE(engineCore.quitRequested);
    EXPECT_EQ(Status(shell), "credit 200 bank 50");
    EXPECT_EQ(shell.Stop(), 0);

    // the simulator has gone: the game is told to end
    engineCore.quitRequested = false;
    link.GetBank(true);
    EXPECT_TRUE(engineCore.quitRequested);
}

// An operator's kill never costs money on any kind: a prize sent while a kill waits is paid into
// the bank (the kill follows with the next exchange that moves no money), and a stake is refused
// together with the kill, or taken as usual where the kind cannot carry a kill at all.
TEST_F(ShellTest, AKillNeverTakesOrDropsMoney)
{
    struct SKind
    {
        const char* name;
        const char* dialect; // of port 6667
        uint32_t protocol;
        bool carriesKill;   // the kind can tell the game to end
        bool killWithPrize; // the prize's own exchange already delivers the kill
        bool killWithStake; // the refused stake's own exchange delivers it
    } kinds[] = {
        // on the TCP dialects the reads just before a stake or prize deliver the kill
        {"pipe", "pipe", 1, true, true, true},    {"comma", "comma", 3, true, true, true},
        {"line", "pipe", 5, false, false, false}, {"automation", "pipe", 2, false, false, false},
        {"library", "pipe", 4, true, true, true},
    };
    for (const SKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        std::remove(Ledger().c_str());
        engineCore.quitRequested = false;
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments(kind.dialect));
        Start(shell);
        shell.Command("coin 500");
        shell.ReadLine();
        Link link;
        ASSERT_TRUE(link.LoadLibraryFrom(TIDEWICK_WGPCOMM_FOLDER));
        ASSERT_TRUE(link.Attach(kind.protocol));
        EXPECT_EQ(link.GetCredit(true), 500);
        EXPECT_EQ(link.GetBank(true), 0);

        shell.Command("kill");
        EXPECT_EQ(shell.ReadLine(), "kill requested");
        EXPECT_TRUE(link.AddToBank(250));
        EXPECT_EQ(Status(shell), "credit 500 bank 250");
        EXPECT_EQ(engineCore.quitRequested, kind.killWithPrize);
        if (!kind.killWithPrize)
        {
            link.GetCredit(true);
            EXPECT_EQ(engineCore.quitRequested, kind.carriesKill);
        }

        engineCore.quitRequested = false;
        shell.Command("kill");
        EXPECT_EQ(shell.ReadLine(), "kill requested");
        EXPECT_EQ(link.UseCredit(100), !kind.carriesKill);
        EXPECT_EQ(Status(shell), kind.carriesKill ? "credit 500 bank 250" : "credit 400 bank 250");
        EXPECT_EQ(engineCore.quitRequested, kind.killWithStake);
        if (kind.carriesKill && !kind.killWithStake)
        {
            link.GetBank(true);
            EXPECT_TRUE(engineCore.quitRequested);
        }
        link.Detach();
        EXPECT_EQ(shell.Stop(), 0);
    }
    engineCore.quitRequested = false;

    // on the library the stake and the event that goes with it are two calls: a kill that comes
    // between a stake taken and its event waits for the event after
    std::remove(Ledger().c_str());
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
    Start(shell);
    shell.Command("coin 100");
    shell.ReadLine();
    int backEnd = Socket::ConnectUnix(scratch.File("endpoints") + "/wgpcomm");
    ASSERT_GE(backEnd, 0);
    auto call = [backEnd](int32_t method, std::initializer_list<int32_t> arguments)
    {
        SAutomationRequest request{};
        request.dispatchId = method;
        for (int32_t argument : arguments)
            request.arguments[request.argumentCount++] = argument;
        uint8_t frame[12 + 4 * kAutomationMaxArguments];
        Socket::SendAll(backEnd, frame, EncodeAutomationRequest(request, frame));
        uint8_t reply[8] = {};
        EXPECT_TRUE(Socket::ReceiveAll(backEnd, reply, sizeof(reply), 2000));
        return int32_t(uint32_t(reply[4]) | uint32_t(reply[5]) << 8 | uint32_t(reply[6]) << 16 |
                       uint32_t(reply[7]) << 24);
    };
    EXPECT_EQ(call(104, {100}), 0); // the stake is taken
    EXPECT_EQ(Settle(shell), "credit 0 bank 0");
    shell.Command("kill");
    EXPECT_EQ(shell.ReadLine(), "kill requested");
    EXPECT_EQ(call(101, {}), 0);
    EXPECT_EQ(call(101, {}), int32_t(0x80000000u));
    Socket::Close(backEnd);
    EXPECT_EQ(Status(shell), "credit 0 bank 0");
    EXPECT_EQ(shell.Stop(), 0);
}

TEST_F(ShellTest, StaysUpThroughGarbagePartialLinesAndDisconnects)
{
    CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
    Start(shell);
    auto connect = [&](uint16_t port)
    {
        int handle = Socket::CreateStream();
        EXPECT_TRUE(Socket::ConnectLoopback(handle, port));
        return handle;
    };
    auto answer = [](int handle, int timeoutMs = 2000)
    {
        char buffer[256];
        if (!Socket::WaitReadable(handle, timeoutMs))
            return std::string();
        int n = Socket::Receive(handle, buffer, sizeof(buffer));
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    };
    int rude = connect(shell.port);
    std::string garbage("\x00\xff garbage\r\n", 12);
    Socket::SendAll(rude, garbage.data(), garbage.size());
    EXPECT_EQ(answer(rude), "NACK|0|0|0|0|\r\n");
    Socket::SendAll(rude, "ASK", 3); // a partial line waits for the rest
    EXPECT_EQ(answer(rude, 200), "");
    Socket::SendAll(rude, "C|0|0|0|0|\r\n", 12);
    EXPECT_EQ(answer(rude), "TELC|0|0|0|0|\r\n");
    std::string flood(1000, 'Z');
    Socket::SendAll(rude, flood.data(), flood.size());
    EXPECT_EQ(answer(rude), "NACK|0|0|0|0|\r\n");
    Socket::SendAll(rude, "USEC|0|0|-5|0|\r\n", 16); // a negative stake is refused
    EXPECT_EQ(answer(rude), "NOCR|0|0|0|0|\r\n");

    // one game at a time: a second client waits until the first has gone
    int second = connect(shell.port);
    Socket::SendAll(second, "ASKC|0|0|0|0|\r\n", 15);
    EXPECT_EQ(answer(second, 300), "");
    Socket::Close(rude); // goes without a word
    EXPECT_EQ(answer(second), "TELC|0|0|0|0|\r\n");
    Socket::Close(second);

    // the automation endpoint drops a client whose frames make no sense, and serves the next
    int automation = Socket::ConnectUnix(scratch.File("endpoints") + "/ClientShell.ClientShellInterface3");
    ASSERT_GE(automation, 0);
    Socket::SendAll(automation, "not a frame at all", 18);
    EXPECT_EQ(answer(automation), "");
    Socket::Close(automation);

    shell.Command("coin 100");
    EXPECT_EQ(shell.ReadLine(), "credit 100 bank 0");
    Link link;
    ASSERT_TRUE(link.Attach(1));
    EXPECT_EQ(link.GetCredit(true), 100);
    link.Detach();
    ASSERT_TRUE(link.Attach(2));
    EXPECT_EQ(link.GetCredit(true), 100);
    EXPECT_EQ(shell.Stop(), 0);
}

TEST_F(ShellTest, LedgerSurvivesRestartsAndIsNeverReset)
{
    {
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("comma"));
        ASSERT_TRUE(shell.WaitReady());
        shell.Command("coin 700");
        shell.ReadLine();
        shell.Command("quit");
        EXPECT_EQ(shell.Stop(), 0);
    }
    {
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
        ASSERT_TRUE(shell.WaitReady());
        EXPECT_EQ(Status(shell), "credit 700 bank 0");
        shell.Command("coin -5"); // refused, with a message on stderr
        shell.Command("bogus");
        EXPECT_EQ(Status(shell), "credit 700 bank 0");
        EXPECT_EQ(shell.Stop(), 0);
    }
    // a damaged ledger stops the simulator and is left as it was
    for (const char* damaged :
         {"tidewick-shell ledger 1\ncredit 12x\nbank 0\n", "credit 5\n",
          "tidewick-shell ledger 1\ncredit 5\n", "tidewick-shell ledger 1\ncredit -5\nbank 0\n"})
    {
        ASSERT_TRUE(WriteTextFile(Ledger(), damaged));
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM, Arguments("pipe"));
        EXPECT_FALSE(shell.WaitReady());
        EXPECT_EQ(shell.Stop(), 1);
        EXPECT_EQ(ReadTextFile(Ledger()), damaged);
    }
}

TEST_F(ShellTest, CommandLine)
{
    {
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM, {"--help"});
        std::string text = shell.ReadAll();
        EXPECT_EQ(shell.Stop(), 0);
        EXPECT_NE(text.find("usage: tidewick-shell --dialect pipe|comma"), std::string::npos);
        EXPECT_NE(text.find("credit <pence>"), std::string::npos);
        EXPECT_NE(text.find("kill-after-stake"), std::string::npos);
    }
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--dialect", "smoke"},
        {"--dialect", "pipe", "--port", "70000"},
        {"--dialect", "pipe", "--stakes", "1,2,3"},
        {"--dialect", "pipe", "--frobnicate"},
        {"--dialect"},
        {"--dialect", "pipe", "--fault-kinds", "delay,teleport"},
        {"--dialect", "pipe", "--fault-kinds", ""},
        {"--dialect", "pipe", "--fault-kinds", "delay,"},
    };
    for (const auto& arguments : bad)
    {
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM, arguments);
        EXPECT_EQ(shell.Stop(), 2);
    }
    // a script with a bad command stops with an error
    ASSERT_TRUE(WriteTextFile(scratch.File("script"), "coin 10\nspin the wheel\n"));
    CShellProcess scripted(TIDEWICK_SHELL_PROGRAM, Arguments("pipe", {"--script", scratch.File("script")}));
    EXPECT_FALSE(scripted.WaitReady());
    EXPECT_EQ(scripted.Stop(), 2);
    // the refused command lines wrote no default ledger or audit log into the working folder
    EXPECT_FALSE(FileExists(scratch.File("tidewick-shell.ledger")));
    EXPECT_FALSE(FileExists(scratch.File("tidewick-shell.audit")));
}
