// The platform link against scripted fake platforms on the loopback address: every TCP dialect's
// commands, replies, messages and terminate requests, the poll cache, the stand-alone arithmetic,
// the automation object's stake index and calls, and the attach rules.
#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "cabinet/MoneyRecord.h"
#include "platform/Clock.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <unistd.h>
#include <sys/stat.h>

namespace
{

using Link = CPlatformCommunicationProtocols;

std::string LastLog()
{
    return engineCore.LastLogLine();
}

// Puts the link's waits and ports back to the product's after each test.
class PlatformLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Link::SetReplyTimeoutForTests(300);
        moneyRecord.ForgetForTests(); // every stake and prize goes to this test's own record
    }
    void TearDown() override
    {
        Link::SetReplyTimeoutForTests(0);
        Link::SetPortsForTests(0, 0);
        Clock::UseVirtualClock(false);
    }
    CScratchFolder scratch;
};

enum EOperation
{
    OP_CREDIT,
    OP_BANK,
    OP_USE,
    OP_ADD,
};

struct SDialectCase
{
    const char* name;
    uint32_t kind;
    EOperation operation;
    int32_t amount;      // stake or prize
    SPeerStep step;      // the peer's answer to the operation's command
    const char* command; // the command the link must send
    int32_t credit;      // credit known afterwards (1200 before)
    int32_t bank;        // bank known afterwards (500 before)
    bool result;         // UseCredit's result, or AddToBank's: the platform confirmed the prize
    bool quit;           // a terminate request was obeyed
    const char* log;     // the message logged, or nullptr for none
};

// The replies that make the link know credit 1200 and bank 500 before each case.
std::vector<SPeerStep> Preamble(uint32_t kind)
{
    switch (kind)
    {
        case 1:
            return {{"TELC|0|1200|0|0|\r\n"}, {"BANK|500|0|0|0|\r\n"}};
        case 3:
            return {{"CTEL,1200\r\n"}, {"BTEL,500\r\n"}};
        default:
            return {{"YES\r\n"}, {"CREDIT 1200\r\n"}, {"BANK 500\r\n"}};
    }
}

// The answers to the reads that settle a stake (credit and bank) or a prize (bank), made before the
// command and again when it is not confirmed: the money as the preamble left it.
std::vector<SPeerStep> SettlingReads(uint32_t kind, EOperation operation)
{
    if (operation != OP_USE && operation != OP_ADD)
        return {};
    std::vector<SPeerStep> reads = Preamble(kind);
    if (kind == 5)
        reads.erase(reads.begin());
    if (operation == OP_ADD)
        reads.erase(reads.begin());
    return reads;
}

// Everything logged since the error log had `from` bytes.
std::string LogSince(size_t from)
{
    std::string log = ReadTextFile(engineCore.GetOutputFolder() + "/error.txt");
    return from < log.size() ? log.substr(from) : "";
}

const char* Goodbye(uint32_t kind)
{
    return kind == 1 ? "TERM|0|0|0|0|\r\n" : kind == 3 ? "TERM\r\n" : "GAME_EXIT\r\n";
}

const SDialectCase kDialectCases[] = {
    // pipe dialect
    {"pipe credit",
     1,
     OP_CREDIT,
     0,
     {"TELC|700|900|0|0|\r\n"},
     "ASKC|0|0|0|0|\r\n",
     900,
     500,
     false,
     false,
     nullptr},
    {"pipe two bars",
     1,
     OP_CREDIT,
     0,
     {"TELC|500|1200"},
     "ASKC|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Failed parameter extraction"},
    {"pipe kill",
     1,
     OP_CREDIT,
     0,
     {"KILL|0|0|0|0|\r\n"},
     "ASKC|0|0|0|0|\r\n",
     1200,
     500,
     false,
     true,
     nullptr},
    {"pipe bare kill", 1, OP_CREDIT, 0, {"KILL\r\n"}, "ASKC|0|0|0|0|\r\n", 1200, 500, false, false, nullptr},
    {"pipe other word",
     1,
     OP_CREDIT,
     0,
     {"TELCX|1|2|3|4|\r\n"},
     "ASKC|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     nullptr},
    {"pipe credit silent",
     1,
     OP_CREDIT,
     0,
     {""},
     "ASKC|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Failed to recieve a response from command \"ASKC|0|0|0|0|\r\n\""},
    {"pipe credit closed",
     1,
     OP_CREDIT,
     0,
     {"", 0, true},
     "ASKC|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Invalid credit command size"},
    {"pipe bank prefix",
     1,
     OP_BANK,
     0,
     {"BANKS|300|0|0|0|\r\n"},
     "BVAL|0|0|0|0|\r\n",
     1200,
     300,
     false,
     false,
     nullptr},
    {"pipe bank kill",
     1,
     OP_BANK,
     0,
     {"KILL|0|0|0|0|\r\n"},
     "BVAL|0|0|0|0|\r\n",
     1200,
     500,
     false,
     true,
     nullptr},
    {"pipe bank out of range",
     1,
     OP_BANK,
     0,
     {"BANK|9999999999|0|0|0|\r\n"},
     "BVAL|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Number out of range in reply \"9999999999\""},
    {"pipe bank not a number",
     1,
     OP_BANK,
     0,
     {"BANK|abc|0|0|0|\r\n"},
     "BVAL|0|0|0|0|\r\n",
     1200,
     0,
     false,
     false,
     nullptr},
    {"pipe bank missing bar",
     1,
     OP_BANK,
     0,
     {"BANK|1|2\r\n"},
     "BVAL|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Invalid BVAL response"},
    {"pipe bank silent",
     1,
     OP_BANK,
     0,
     {""},
     "BVAL|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Failed to recieve response from command \"BVAL|0|0|0|0|\r\n\""},
    {"pipe bank closed",
     1,
     OP_BANK,
     0,
     {"", 0, true},
     "BVAL|0|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Socket failed to send BVAL"},
    {"pipe stake paid",
     1,
     OP_USE,
     100,
     {"TELC|500|1100|0|0|\r\n"},
     "USEC|0|0|100|0|\r\n",
     1100,
     500,
     true,
     false,
     nullptr},
    {"pipe stake paid from bank",
     1,
     OP_USE,
     100,
     {"TELC|400|1200|0|0|\r\n"},
     "USEC|0|0|100|0|\r\n",
     1200,
     400,
     true,
     false,
     nullptr},
    {"pipe stake kill refuses",
     1,
     OP_USE,
     100,
     {"KILL|0|0|0|0|\r\n"},
     "USEC|0|0|100|0|\r\n",
     1200,
     500,
     false,
     false,
     nullptr},
    {"pipe stake refused",
     1,
     OP_USE,
     100,
     {"NOCR|500|1200|0|0|\r\n"},
     "USEC|0|0|100|0|\r\n",
     1200,
     500,
     false,
     false,
     "Stake of 100 pence not confirmed (\"NOCR\")"},
    // an earlier read's answer come again late says nothing of the stake or prize
    {"pipe stake answered by a bank read's words",
     1,
     OP_USE,
     100,
     {"BANK|500|0|0|0|\r\n"},
     "USEC|0|0|100|0|\r\n",
     1200,
     500,
     false,
     false,
     nullptr},
    {"pipe prize answered by a credit read's words",
     1,
     OP_ADD,
     100,
     {"TELC|500|1200|0|0|\r\n"},
     "BVAL|100|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     nullptr},
    {"pipe stake torn",
     1,
     OP_USE,
     100,
     {"TELC|1"},
     "USEC|0|0|100|0|\r\n",
     1200,
     500,
     false,
     false,
     "Invalid USEC response"},
    {"pipe stake closed",
     1,
     OP_USE,
     100,
     {"", 0, true},
     "USEC|0|0|100|0|\r\n",
     1200,
     500,
     false,
     false,
     "Socket failed to send USEC"},
    {"pipe prize",
     1,
     OP_ADD,
     250,
     {"BANK|750|0|0|0|\r\n"},
     "BVAL|250|0|0|0|\r\n",
     1200,
     750,
     true,
     false,
     nullptr},
    {"pipe prize kill",
     1,
     OP_ADD,
     250,
     {"KILL|0|0|0|0|\r\n"},
     "BVAL|250|0|0|0|\r\n",
     1200,
     500,
     false,
     true,
     nullptr},
    {"pipe prize torn",
     1,
     OP_ADD,
     250,
     {"XX|1|2|3"},
     "BVAL|250|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Invalid ADDBANK size"},
    {"pipe prize closed",
     1,
     OP_ADD,
     250,
     {"", 0, true},
     "BVAL|250|0|0|0|\r\n",
     1200,
     500,
     false,
     false,
     "Invalid ADDBANK response"},
    // comma dialect
    {"comma credit", 3, OP_CREDIT, 0, {"CTEL,250\r\n"}, "CGET\r\n", 250, 500, false, false, nullptr},
    {"comma credit kill", 3, OP_CREDIT, 0, {"KILL\r\n"}, "CGET\r\n", 1200, 500, false, true, nullptr},
    {"comma credit other",
     3,
     OP_CREDIT,
     0,
     {"NO\r\n"},
     "CGET\r\n",
     1200,
     500,
     false,
     false,
     "Invaild command response"},
    {"comma credit silent",
     3,
     OP_CREDIT,
     0,
     {""},
     "CGET\r\n",
     1200,
     500,
     false,
     false,
     "Failed to recieve a response from command \"CGET\r\n\""},
    {"comma credit closed",
     3,
     OP_CREDIT,
     0,
     {"", 0, true},
     "CGET\r\n",
     1200,
     500,
     false,
     false,
     "Invalid credit command size"},
    {"comma bank", 3, OP_BANK, 0, {"BTEL,-20\r\n"}, "BGET\r\n", 1200, -20, false, false, nullptr},
    {"comma bank kill without line end",
     3,
     OP_BANK,
     0,
     {"KILL"},
     "BGET\r\n",
     1200,
     500,
     false,
     false,
     "Invaild command response"},
    {"comma bank closed",
     3,
     OP_BANK,
     0,
     {"", 0, true},
     "BGET\r\n",
     1200,
     500,
     false,
     false,
     "Invalid bank command size"},
    {"comma stake", 3, OP_USE, 150, {"CTEL,1050\r\n"}, "CUSE,150\r\n", 1050, 500, true, false, nullptr},
    {"comma stake refused",
     3,
     OP_USE,
     150,
     {"NO\r\n"},
     "CUSE,150\r\n",
     1200,
     500,
     false,
     false,
     "Invaild command response"},
    {"comma stake kill", 3, OP_USE, 150, {"KILL\r\n"}, "CUSE,150\r\n", 1200, 500, false, true, nullptr},
    {"comma stake closed",
     3,
     OP_USE,
     150,
     {"", 0, true},
     "CUSE,150\r\n",
     1200,
     500,
     false,
     false,
     "Invalid use credit command size"},
    {"comma prize", 3, OP_ADD, 50, {"BTEL,550\r\n"}, "BADD,50\r\n", 1200, 550, true, false, nullptr},
    {"comma prize other",
     3,
     OP_ADD,
     50,
     {"ERR\r\n"},
     "BADD,50\r\n",
     1200,
     500,
     false,
     false,
     "Invaild command response"},
    {"comma prize silent",
     3,
     OP_ADD,
     50,
     {""},
     "BADD,50\r\n",
     1200,
     500,
     false,
     false,
     "Failed to recieve a response from command \"BADD,50\r\n\""},
    // line dialect
    {"line credit", 5, OP_CREDIT, 0, {"CREDIT 150\r\n"}, "GET_CREDIT\r\n", 150, 500, false, false, nullptr},
    {"line credit no space",
     5,
     OP_CREDIT,
     0,
     {"CREDIT150\r\n"},
     "GET_CREDIT\r\n",
     1200,
     500,
     false,
     false,
     "Invaild GET_CREDIT response"},
    {"line credit closed",
     5,
     OP_CREDIT,
     0,
     {"", 0, true},
     "GET_CREDIT\r\n",
     1200,
     500,
     false,
     false,
     "Invalid GET_CREDIT length size"},
    {"line bank", 5, OP_BANK, 0, {"BANK 75\r\n"}, "GET_BANK\r\n", 1200, 75, false, false, nullptr},
    {"line bank other",
     5,
     OP_BANK,
     0,
     {"FOO\r\n"},
     "GET_BANK\r\n",
     1200,
     500,
     false,
     false,
     "Invalid GET_BANK response ( \"FOO\\r\\n\", 5 )"},
    {"line bank closed",
     5,
     OP_BANK,
     0,
     {"", 0, true},
     "GET_BANK\r\n",
     1200,
     500,
     false,
     false,
     "Invalid GET_BANK size ( 0bytes )"},
    {"line stake", 5, OP_USE, 100, {"OK\r\n"}, "USE_CREDIT 100\r\n", 1100, 500, true, false, nullptr},
    {"line stake refused",
     5,
     OP_USE,
     100,
     {"NO\r\n"},
     "USE_CREDIT 100\r\n",
     1200,
     500,
     false,
     false,
     "Failed wanted OK response"},
    {"line stake closed",
     5,
     OP_USE,
     100,
     {"", 0, true},
     "USE_CREDIT 100\r\n",
     1200,
     500,
     false,
     false,
     "Invalid USE_CREDIT size"},
    {"line prize", 5, OP_ADD, 100, {"OK\r\n"}, "ADD_BANK 100\r\n", 1200, 600, true, false, nullptr},
    {"line prize refused",
     5,
     OP_ADD,
     100,
     {"NO\r\n"},
     "ADD_BANK 100\r\n",
     1200,
     500,
     false,
     false,
     "Failed to add to bank"},
    {"line prize closed",
     5,
     OP_ADD,
     100,
     {"", 0, true},
     "ADD_BANK 100\r\n",
     1200,
     500,
     false,
     false,
     "Invalid ADD_BANK size"},
};

} // namespace

TEST_F(PlatformLinkTest, EveryDialectCommandReplyAndMessage)
{
    // time stands still, so the reads after each operation come from the one-second cache however
    // slowly the machine runs; a loaded machine gets a second for each reply
    Clock::UseVirtualClock(true);
    Link::SetReplyTimeoutForTests(1000);
    for (const SDialectCase& c : kDialectCases)
    {
        SCOPED_TRACE(c.name);
        engineCore.ResetForTests();
        std::vector<SPeerStep> steps = Preamble(c.kind);
        std::vector<SPeerStep> settling = SettlingReads(c.kind, c.operation);
        steps.insert(steps.end(), settling.begin(), settling.end());
        size_t before = steps.size();
        steps.push_back(c.step);
        // the comma stake's bank and the line dialect's "OK" are checked by reading the money right
        // after; and every confirmation is checked by reading the money afresh (only the credit
        // after a comma stake, whose bank was just read), which the line dialect's reads already were
        const std::string credit = std::to_string(c.credit), bank = std::to_string(c.bank);
        const bool stake = c.operation == OP_USE;
        if (c.result && c.kind == 3 && stake)
            steps.push_back({"BTEL," + bank + "\r\n"});
        if (c.result && c.kind == 1)
        {
            if (stake)
                steps.push_back({"TELC|0|" + credit + "|0|0|\r\n"});
            steps.push_back({"BANK|" + bank + "|0|0|0|\r\n"});
        }
        if (c.result && c.kind == 3)
            steps.push_back(stake ? SPeerStep{"CTEL," + credit + "\r\n"}
                                  : SPeerStep{"BTEL," + bank + "\r\n"});
        if (c.result && c.kind == 5 && stake)
            steps.push_back({"CREDIT " + credit + "\r\n"});
        if (c.result && c.kind == 5)
            steps.push_back({"BANK " + bank + "\r\n"});
        steps.insert(steps.end(), settling.begin(), settling.end());
        moneyRecord.ForgetForTests();
        CFakeTcpPeer peer(steps);
        peer.acceptAgain = true;
        Link::SetPortsForTests(peer.port, peer.port);
        Link link;
        ASSERT_TRUE(link.Attach(c.kind));
        ASSERT_EQ(link.GetCredit(true), 1200) << LogSince(0);
        ASSERT_EQ(link.GetBank(true), 500);
        std::string logBefore = LastLog();
        size_t logSize = ReadTextFile(engineCore.GetOutputFolder() + "/error.txt").size();

        bool result = false;
        if (c.operation == OP_CREDIT)
            link.GetCredit(true);
        else if (c.operation == OP_BANK)
            link.GetBank(true);
        else if (c.operation == OP_USE)
            result = link.UseCredit(c.amount);
        else
            result = link.AddToBank(c.amount);

        EXPECT_EQ(link.GetCredit(false), c.credit);
        EXPECT_EQ(link.GetBank(false), c.bank);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(engineCore.quitRequested, c.quit);
        std::string logged = LogSince(logSize);
        if (c.log)
        {
            EXPECT_NE(logged.find(std::string("[ CPlatformCommunicationProtocols ] ") + c.log + "\r\n"),
                      std::string::npos)
                << logged;
        }
        // a stake or prize not confirmed is settled by reading the money again: here it has not
        // moved, which settles a refusal; after anything else it proves nothing, and the item stays open
        if (!settling.empty() && !c.result)
        {
            const std::string name = c.name;
            const bool refused = name.find("refuse") != std::string::npos || name == "comma stake kill";
            EXPECT_NE(LastLog().find(!refused                ? " pence unresolved: "
                                     : c.operation == OP_USE ? " pence not taken: the platform refused it"
                                                             : " pence not paid: the platform refused it"),
                      std::string::npos)
                << LastLog();
            EXPECT_EQ(moneyRecord.HasOpenItem(), !refused);
        }
        else if (!c.log)
        {
            EXPECT_EQ(LastLog(), logBefore);
        }

        link.Detach();
        peer.Join();
        std::vector<std::string> commands = peer.Commands();
        ASSERT_GT(commands.size(), before);
        EXPECT_EQ(commands[before], c.command);
        if (!c.step.close && !c.step.reply.empty()) // a connection that failed is closed at once
        {
            EXPECT_EQ(commands.back(), Goodbye(c.kind));
        }
    }
}

TEST_F(PlatformLinkTest, LineAttachShowsTheCursorOnlyOnYes)
{
    static int shown;
    for (const char* reply : {"YES\r\n", "NO\r\n", ""})
    {
        SCOPED_TRACE(reply);
        shown = 0;
        CFakeTcpPeer peer({{reply}});
        Link::SetPortsForTests(peer.port, peer.port);
        Link link;
        link.showCursor = [] { ++shown; };
        ASSERT_TRUE(link.Attach(5)); // a missing answer is no failure
        EXPECT_EQ(link.GetKind(), PlatformKind::Line);
        EXPECT_EQ(shown, std::string(reply) == "YES\r\n" ? 1 : 0);
        link.Detach();
        peer.Join();
        EXPECT_EQ(peer.Commands().front(), "SHOW_CURSOR\r\n");
    }
}

TEST_F(PlatformLinkTest, PollTimeLimitsExchangesToOneASecond)
{
    Clock::UseVirtualClock(true);
    CFakeTcpPeer peer({{"CTEL,100\r\n"}, {"CTEL,200\r\n"}, {"CTEL,300\r\n"}, {"CTEL,400\r\n"}});
    Link::SetPortsForTests(peer.port, peer.port);
    Link link;
    ASSERT_TRUE(link.Attach(3));
    EXPECT_EQ(link.GetCredit(false), 100); // the first read always asks
    EXPECT_EQ(link.GetCredit(false), 100); // cached
    Clock::AdvanceVirtualClockMs(999);
    EXPECT_EQ(link.GetCredit(false), 100); // still cached
    EXPECT_EQ(link.GetCredit(true), 200);  // forced
    Clock::AdvanceVirtualClockMs(1000);
    EXPECT_EQ(link.GetCredit(false), 300);
    EXPECT_EQ(link.GetBank(false), 0); // the bank has its own poll time: this one asks (answer ignored)
    link.Detach();
    peer.Join();
    std::vector<std::string> commands = peer.Commands();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[3], "BGET\r\n");
}

// The millisecond tick wraps after 49.7 days: the one-second cache must neither hold a value for
// weeks (a poll time just below the wrap, read after it) nor stop caching (a poll time past it).
TEST_F(PlatformLinkTest, PollTimeSurvivesTheTickWrap)
{
    Clock::UseVirtualClock(true);
    auto moveTickTo = [](uint32_t tick)
    { Clock::AdvanceVirtualClockMs(uint32_t(tick - Clock::TickCount())); };
    int replies = 0;
    CFakeTcpPeer peer(
        [&replies](const std::string& command)
        {
            ++replies;
            return SPeerStep{(command == "CGET\r\n" ? "CTEL," : "BTEL,") + std::to_string(replies * 100) +
                             "\r\n"};
        });
    Link::SetPortsForTests(peer.port, peer.port);
    Link link;
    ASSERT_TRUE(link.Attach(3));

    moveTickTo(0xFFFFFFFFu - 1500); // the poll times fall just before the wrap
    EXPECT_EQ(link.GetCredit(false), 100);
    EXPECT_EQ(link.GetBank(false), 200);
    Clock::AdvanceVirtualClockMs(2000); // past the wrap, two seconds later
    EXPECT_EQ(link.GetCredit(false), 300);
    EXPECT_EQ(link.GetBank(false), 400);

    moveTickTo(0xFFFFFFFFu - 300); // the poll times fall just after the wrap
    EXPECT_EQ(link.GetCredit(false), 500);
    EXPECT_EQ(link.GetCredit(false), 500); // cached
    Clock::AdvanceVirtualClockMs(999);
    EXPECT_EQ(link.GetCredit(false), 500); // still cached, across the wrap
    Clock::AdvanceVirtualClockMs(1);
    EXPECT_EQ(link.GetCredit(false), 600);
    link.Detach();
    peer.Join();
    EXPECT_EQ(peer.Commands().size(), 7u); // six reads and the goodbye
}

TEST_F(PlatformLinkTest, OverlongAndLateRepliesNeverPutTheLinkOutOfStep)
{
    std::string overlong = "TELC|0|700|0|0|" + std::string(300, 'x') + "\r\n";
    CFakeTcpPeer peer(
        {{overlong}, {"TELC|0|800|0|0|\r\n"}, {"TELC|0|900|0|0|\r\n", 500}, {"TELC|0|950|0|0|\r\n"}});
    peer.acceptAgain = true;
    Link::SetPortsForTests(peer.port, peer.port);
    Link link;
    ASSERT_TRUE(link.Attach(1));
    EXPECT_EQ(link.GetCredit(true), 700); // the first 127 bytes hold a complete reply
    EXPECT_EQ(std::strlen(link.LastReply()), 127u);
    EXPECT_EQ(link.GetCredit(true), 800); // the tail of the long reply was not taken for this one
    EXPECT_EQ(link.GetCredit(true), 800); // times out after 300 ms
    EXPECT_NE(LastLog().find("Failed to recieve a response"), std::string::npos);
    usleep(400 * 1000);                   // the late reply (900) arrives meanwhile
    EXPECT_EQ(link.GetCredit(true), 950); // and is not read as the answer to this command
    link.Detach();
}

namespace
{
enum EMoneyFault
{
    FAULT_DROP_BEFORE, // the connection drops before the platform moves the money
    FAULT_DROP_AFTER,  // the platform moves the money, then the connection drops
    FAULT_GARBLED,     // the platform moves the money and answers garbage
    FAULT_LATE,        // the platform moves the money and answers after the link's wait
};

// A platform that keeps credit and bank and answers every dialect's commands from them; the first
// stake or prize meets the fault.
struct SLedgerPeer
{
    uint32_t kind;
    EMoneyFault fault;
    int32_t credit = 1200;
    int32_t bank = 500;
    bool faulted = false;

    SPeerStep Answer(const std::string& command)
    {
        int32_t amount = 0;
        bool stake = std::sscanf(command.c_str(), "USEC|0|0|%d|", &amount) == 1 ||
                     std::sscanf(command.c_str(), "CUSE,%d", &amount) == 1 ||
                     std::sscanf(command.c_str(), "USE_CREDIT %d", &amount) == 1;
        bool prize = (std::sscanf(command.c_str(), "BVAL|%d|", &amount) == 1 && amount > 0) ||
                     std::sscanf(command.c_str(), "BADD,%d", &amount) == 1 ||
                     std::sscanf(command.c_str(), "ADD_BANK %d", &amount) == 1;
        SPeerStep step;
        if ((stake || prize) && !faulted)
        {
            faulted = true;
            if (fault == FAULT_DROP_BEFORE)
                return {"", 0, true};
            step.close = fault == FAULT_DROP_AFTER;
            step.delayMs = fault == FAULT_LATE ? 600 : 0;
        }
        if (stake)
            credit -= amount;
        else if (prize)
            bank += amount;
        std::string c = std::to_string(credit), b = std::to_string(bank);
        if (kind == 1)
            step.reply = command.rfind("ASKC", 0) == 0 || stake ? "TELC|" + b + "|" + c + "|0|0|\r\n"
                                                                : "BANK|" + b + "|0|0|0|\r\n";
        else if (kind == 3)
            step.reply = command.rfind("CGET", 0) == 0 || stake ? "CTEL," + c + "\r\n" : "BTEL," + b + "\r\n";
        else
            step.reply = command.rfind("SHOW_CURSOR", 0) == 0  ? "NO\r\n"
                         : command.rfind("GET_CREDIT", 0) == 0 ? "CREDIT " + c + "\r\n"
                         : command.rfind("GET_BANK", 0) == 0   ? "BANK " + b + "\r\n"
                                                               : "OK\r\n";
        if (fault == FAULT_GARBLED && (stake || prize) && !step.close)
            step.reply = "#~garbage~#\r\n";
        return step;
    }
};
} // namespace

// A stake or prize whose answer is lost after the platform moved the money is settled by reading
// the money again once the connection is back: the stake gets its game, the prize counts as paid.
// Money the platform never moved leaves the item open (it may yet move).
TEST_F(PlatformLinkTest, StakesAndPrizesWithLostAnswersAreSettledFromThePlatformsMoney)
{
    const EMoneyFault faults[] = {FAULT_DROP_BEFORE, FAULT_DROP_AFTER, FAULT_GARBLED, FAULT_LATE};
    const char* faultNames[] = {"drop before", "drop after", "garbled", "late"};
    for (uint32_t kind : {1u, 3u, 5u})
        for (bool stake : {true, false})
            for (EMoneyFault fault : faults)
            {
                SCOPED_TRACE(std::to_string(kind) + (stake ? " stake " : " prize ") + faultNames[fault]);
                engineCore.ResetForTests();
                SLedgerPeer ledger{kind, fault};
                CFakeTcpPeer peer([&ledger](const std::string& command) { return ledger.Answer(command); });
                peer.acceptAgain = true;
                Link::SetPortsForTests(peer.port, peer.port);
                Link link;
                moneyRecord.ForgetForTests();
                ASSERT_TRUE(link.Attach(kind));
                link.GetCredit(true);
                link.GetBank(true);
                bool moved = fault != FAULT_DROP_BEFORE;
                EXPECT_EQ(stake ? link.UseCredit(100) : link.AddToBank(100), moved);
                // money that has not moved after a lost answer proves nothing: the item stays open
                EXPECT_NE(LastLog().find(!moved  ? (stake ? "Stake of 100 pence unresolved: no confirmation"
                                                          : "Prize of 100 pence unresolved: no confirmation")
                                         : stake ? "Stake of 100 pence taken by the platform without"
                                                 : "Prize of 100 pence paid into the platform's bank "
                                                   "without"),
                          std::string::npos)
                    << LastLog();
                EXPECT_EQ(moneyRecord.HasOpenItem(), !moved);
                EXPECT_EQ(link.GetCredit(true), stake && moved ? 1100 : 1200); // the link is back
                link.Detach();
                peer.Join();
                EXPECT_EQ(ledger.credit, stake && moved ? 1100 : 1200);
                EXPECT_EQ(ledger.bank, !stake && moved ? 600 : 500);
            }
}

// A platform that drops the connection is connected again by the next exchange; a platform that
// has gone away is tried again only after a hold-off, not on every exchange.
TEST_F(PlatformLinkTest, ADroppedConnectionIsOpenedAgain)
{
    Clock::UseVirtualClock(true);
    {
        CFakeTcpPeer peer({{"", 0, true}, {"CTEL,700\r\n"}});
        peer.acceptAgain = true;
        Link::SetPortsForTests(peer.port, peer.port);
        Link link;
        ASSERT_TRUE(link.Attach(3));
        EXPECT_EQ(link.GetCredit(true), 0); // dropped
        EXPECT_EQ(link.GetCredit(true), 700);
        EXPECT_NE(LastLog().find("Reconnected to the platform on port"), std::string::npos) << LastLog();
        link.Detach();
        peer.Join();
        EXPECT_EQ(peer.connections, 2);
    }
    uint16_t port = 0;
    {
        CFakeTcpPeer peer({{"", 0, true}});
        port = peer.port;
        Link::SetPortsForTests(port, port);
        Link link;
        ASSERT_TRUE(link.Attach(3));
        link.GetCredit(true); // the platform drops the connection and goes away
        peer.Join();
        auto rounds = []
        {
            std::string log = LogSince(0);
            size_t count = 0;
            for (size_t at = log.find("Cannot reconnect"); at != std::string::npos;
                 at = log.find("Cannot reconnect", at + 1))
                ++count;
            return count;
        };
        link.GetCredit(true);
        EXPECT_EQ(rounds(), 1u);
        link.GetCredit(true); // held off: no new round, only the send message
        EXPECT_EQ(rounds(), 1u);
        EXPECT_NE(LastLog().find("Socket failed to send CGET"), std::string::npos) << LastLog();
        Clock::AdvanceVirtualClockMs(1000);
        link.GetCredit(true); // a new round after the hold-off, then two seconds
        EXPECT_EQ(rounds(), 2u);
        EXPECT_NE(LastLog().find("Socket failed to send CGET"), std::string::npos);
        link.Detach();
    }
}

TEST_F(PlatformLinkTest, MoneyOperationsAfterDetachFailWithTheSendMessage)
{
    CFakeTcpPeer peer({{"TELC|0|500|0|0|\r\n"}});
    Link::SetPortsForTests(peer.port, peer.port);
    Link link;
    ASSERT_TRUE(link.Attach(1));
    EXPECT_EQ(link.GetCredit(true), 500);
    link.Detach();
    EXPECT_EQ(link.GetKind(), PlatformKind::Itbox); // the kind stays
    EXPECT_EQ(link.GetCredit(true), 500);
    EXPECT_NE(LastLog().find("Socket failed to send get credit command"), std::string::npos);
    EXPECT_FALSE(link.UseCredit(100)); // the reads before it fail: the stake is never sent
    EXPECT_NE(LastLog().find("Stake of 100 pence not asked for"), std::string::npos) << LastLog();
    peer.Join();
    EXPECT_EQ(peer.Commands().back(), "TERM|0|0|0|0|\r\n");
}

TEST_F(PlatformLinkTest, AttachRules)
{
    Link link;
    EXPECT_EQ(link.GetKind(), PlatformKind::Detached);
    EXPECT_STREQ(link.GetVariablePath(), "");

    ASSERT_TRUE(link.Attach(0));
    EXPECT_EQ(link.GetKind(), PlatformKind::Local);
    EXPECT_STREQ(link.GetVariablePath(), "variable");

    // unknown protocol numbers fail without a message and keep the kind
    std::string before = LastLog();
    EXPECT_FALSE(link.Attach(6));
    EXPECT_FALSE(link.Attach(7));
    EXPECT_EQ(LastLog(), before);
    EXPECT_EQ(link.GetKind(), PlatformKind::Local);

    // nothing listening: the connect fails and the kind stays
    int unused = Socket::ListenLoopback(0);
    uint16_t port = Socket::LocalPort(unused);
    Socket::Close(unused);
    Link::SetPortsForTests(port, port);
    EXPECT_FALSE(link.Attach(1));
    EXPECT_NE(LastLog().find("Failed to connect socket"), std::string::npos);
    EXPECT_FALSE(link.Attach(5));
    EXPECT_EQ(link.GetKind(), PlatformKind::Local);

    // the library is not beside the test program: the attach fails and the game must end
    EXPECT_FALSE(link.HasLibrary());
    EXPECT_FALSE(link.Attach(4));
    EXPECT_NE(LastLog().find("Failed to connect to shell"), std::string::npos);
    EXPECT_TRUE(engineCore.quitRequested);
}

// The library writes the variable path into a buffer of 260 bytes; an answer without a terminator
// inside it (or one written past it) is refused and the attach fails, so that no file of the game
// goes to a cut or garbled folder.
TEST_F(PlatformLinkTest, LibraryVariablePathMustEndInsideItsBuffer)
{
    struct SCase
    {
        int bytes;     // path bytes the library writes; a terminator follows below 260
        bool attached; // the answer is taken
    } cases[] = {{8, true}, {259, true}, {260, false}, {300, false}, {0, false}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        engineCore.ResetForTests();
        std::remove((engineCore.GetOutputFolder() + "/error.txt").c_str());
        setenv("TIDEWICK_FAKE_WGPCOMM_PATH_BYTES", std::to_string(c.bytes).c_str(), 1);
        Link link;
        ASSERT_TRUE(link.LoadLibraryFrom(TIDEWICK_FAKE_WGPCOMM_FOLDER));
        EXPECT_EQ(link.Attach(4), c.attached);
        EXPECT_EQ(engineCore.quitRequested, !c.attached);
        if (c.attached)
        {
            EXPECT_EQ(link.GetKind(), PlatformKind::Library);
            EXPECT_EQ(std::string(link.GetVariablePath()), std::string(size_t(c.bytes), 'v'));
        }
        else
        {
            EXPECT_EQ(link.GetKind(), PlatformKind::Detached);
            EXPECT_STREQ(link.GetVariablePath(), "");
            EXPECT_NE(std::string(engineCore.LastLogLine()).find("Failed to connect to shell"),
                      std::string::npos);
        }
        std::string log = ReadTextFile(engineCore.GetOutputFolder() + "/error.txt");
        EXPECT_EQ(log.find("variable path does not end within its 260 bytes") != std::string::npos,
                  c.bytes >= 260)
            << log;
    }
    unsetenv("TIDEWICK_FAKE_WGPCOMM_PATH_BYTES");
}

// A stake the library paid counts even when the platform asks the game to end right after: the
// game is counted while the program winds down.
TEST_F(PlatformLinkTest, LibraryStakePaidThenTerminateIsPaid)
{
    engineCore.ResetForTests();
    setenv("TIDEWICK_FAKE_WGPCOMM_PATH_BYTES", "8", 1);
    setenv("TIDEWICK_FAKE_WGPCOMM_KILL_AFTER_STAKE", "1", 1);
    Link link;
    ASSERT_TRUE(link.LoadLibraryFrom(TIDEWICK_FAKE_WGPCOMM_FOLDER));
    ASSERT_TRUE(link.Attach(4));
    EXPECT_EQ(link.GetCredit(true), 500);
    EXPECT_TRUE(link.UseCredit(100));
    EXPECT_TRUE(engineCore.quitRequested);
    EXPECT_NE(LastLog().find("Stake of 100 pence paid, then the platform asked the game to end"),
              std::string::npos)
        << LastLog();
    unsetenv("TIDEWICK_FAKE_WGPCOMM_KILL_AFTER_STAKE");
    unsetenv("TIDEWICK_FAKE_WGPCOMM_PATH_BYTES");
    engineCore.quitRequested = false;
}

TEST_F(PlatformLinkTest, CabinetOptionElevenChoosesTheProtocol)
{
    CFakeTcpPeer peer({{"CTEL,40\r\n"}});
    Link::SetPortsForTests(peer.port, peer.port);
    uint8_t three = 3;
    optionStore.Append(OPTION_CABINET, "11", &three, 1);
    Link link;
    ASSERT_TRUE(link.Attach(0));
    EXPECT_EQ(link.GetKind(), PlatformKind::Open);
    EXPECT_EQ(link.GetCredit(true), 40);
    link.Detach();
    EXPECT_STREQ(link.GetVariablePath(), "variable");
}

// A stake or prize that is not a positive amount is refused before the platform is asked, on
// every kind: a negative stake would raise the credit, a negative prize lower the bank.
TEST_F(PlatformLinkTest, AmountsThatAreNotPositiveAreRefused)
{
    Clock::UseVirtualClock(true); // the closing reads come from the cache
    for (uint32_t kind : {0u, 1u, 3u, 5u})
    {
        SCOPED_TRACE(kind);
        std::unique_ptr<CFakeTcpPeer> peer;
        if (kind != 0)
        {
            peer = std::make_unique<CFakeTcpPeer>(Preamble(kind));
            Link::SetPortsForTests(peer->port, peer->port);
        }
        Link link;
        ASSERT_TRUE(link.Attach(kind));
        int32_t credit = link.GetCredit(true);
        int32_t bank = link.GetBank(true);
        for (int32_t amount : {0, -100, INT32_MIN})
        {
            engineCore.ResetForTests();
            EXPECT_FALSE(link.UseCredit(amount)) << amount;
            EXPECT_NE(std::string(LastLog()).find("not a positive amount"), std::string::npos) << LastLog();
            engineCore.ResetForTests();
            EXPECT_FALSE(link.AddToBank(amount)) << amount;
            EXPECT_NE(std::string(LastLog()).find("not a positive amount"), std::string::npos) << LastLog();
        }
        EXPECT_EQ(link.GetCredit(false), credit);
        EXPECT_EQ(link.GetBank(false), bank);
        link.Detach();
        if (peer)
        {
            // nothing but the reads and the goodbye reached the platform
            peer->Join();
            EXPECT_EQ(peer->Commands().size(), Preamble(kind).size() + 1);
        }
    }
}

TEST_F(PlatformLinkTest, StandAloneStakeArithmetic)
{
    struct SCase
    {
        int32_t credit, bank, stake, creditAfter, bankAfter;
    };
    const SCase cases[] = {
        {30, 250, 150, 80, 50}, // whole pounds move from the bank, change stays in the credit
        {30, 160, 150, 30, 10}, // rounding up would take more than the bank holds
        {30, 120, 150, 0, 0},   // bank below the stake: both are used up
        {200, 0, 100, 100, 0},  // the credit covers it
        {0, 300, 200, 0, 100},  // a whole-pound stake
        {50, 100, 100, 50, 0},  // bank equal to the stake
    };
    for (const SCase& c : cases)
    {
        int32_t credit = c.credit, bank = c.bank;
        Link::ApplyLocalStake(credit, bank, c.stake);
        EXPECT_EQ(credit, c.creditAfter) << c.credit << "/" << c.bank << "/" << c.stake;
        EXPECT_EQ(bank, c.bankAfter) << c.credit << "/" << c.bank << "/" << c.stake;
    }

    Link link;
    ASSERT_TRUE(link.Attach(0));
    EXPECT_FALSE(link.UseCredit(100)); // nothing to play for
    EXPECT_TRUE(link.AddToBank(250));
    EXPECT_EQ(link.GetBank(false), 250);
    EXPECT_TRUE(link.UseCredit(150));
    EXPECT_EQ(link.GetCredit(false), 50);
    EXPECT_EQ(link.GetBank(false), 50);
}
