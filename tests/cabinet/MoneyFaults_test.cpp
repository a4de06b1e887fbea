// Stakes and prizes against a platform that misbehaves the way real ones do: a reply repeated
// late, a reply split across packets, a command carried out after the link stopped waiting, a coin
// inserted during the wait, a refusal. The platform here keeps its own credit and bank, so every
// test can hold what the link says against what the platform did. And the money record: its lines,
// open items across a restart, the operator's word and owed games.
#include "cabinet/MoneyRecord.h"
#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "app/UnsavedFiles.h"
#include "platform/Clock.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <cstdio>
#include <mutex>

namespace
{

using Link = CPlatformCommunicationProtocols;
using SteadyClock = std::chrono::steady_clock;

const int kReplyMs = 300;

// How the platform misbehaves on its next stake or prize (reads are always answered at once).
enum EMisbehaviour
{
    BEHAVE,        // carries it out and answers
    STALE_REFUSE,  // the last read's answer comes again first, then it refuses
    SPLIT,         // carries it out; the answer comes in two packets 50 ms apart
    LATE,          // no answer; carries it out 2.5 reply waits later
    LOOKALIKE,     // at once an earlier answer comes again that happens to show the money the command
                   // implies; it carries the command out 2.5 reply waits later
    COIN_AND_SLOW, // a coin of the stake's size goes in, it carries it out, the answer comes too late
    REFUSE,        // refuses
    SILENT,        // never answers and never carries it out
};

// A comma-dialect platform with money.
class CCommaPlatform
{
public:
    CCommaPlatform(int32_t credit, int32_t bank)
        : credit(credit), bank(bank), peer([this](const std::string& command) { return Answer(command); })
    {
        peer.acceptAgain = true;
        Link::SetPortsForTests(peer.port, peer.port);
    }

    std::mutex lock;
    int32_t credit;
    int32_t bank;
    EMisbehaviour next = BEHAVE;
    std::string lastRead;
    // a command carried out late
    SteadyClock::time_point lateAt;
    int32_t lateStake = 0;
    int32_t latePrize = 0;
    CFakeTcpPeer peer;

    int32_t Credit()
    {
        std::lock_guard<std::mutex> hold(lock);
        ApplyLate();
        return credit;
    }
    int32_t Bank()
    {
        std::lock_guard<std::mutex> hold(lock);
        ApplyLate();
        return bank;
    }
    int Count(const char* prefix)
    {
        int n = 0;
        for (const std::string& command : peer.Commands())
            n += command.rfind(prefix, 0) == 0;
        return n;
    }

private:
    void ApplyLate()
    {
        if ((lateStake || latePrize) && SteadyClock::now() >= lateAt)
        {
            credit -= lateStake;
            bank += latePrize;
            lateStake = latePrize = 0;
        }
    }

    SPeerStep Answer(const std::string& command)
    {
        std::lock_guard<std::mutex> hold(lock);
        ApplyLate();
        int32_t amount = 0;
        if (command == "CGET\r\n")
            return {lastRead = "CTEL," + std::to_string(credit) + "\r\n"};
        if (command == "BGET\r\n")
            return {lastRead = "BTEL," + std::to_string(bank) + "\r\n"};
        if (command.rfind("TERM", 0) == 0)
            return {""};
        bool stake = std::sscanf(command.c_str(), "CUSE,%d", &amount) == 1;
        if (!stake && std::sscanf(command.c_str(), "BADD,%d", &amount) != 1)
            return {"ERR\r\n"};
        EMisbehaviour how = next;
        next = BEHAVE;
        auto carryOut = [&] { stake ? credit -= amount : bank += amount; };
        auto answer = [&] {
            return stake ? "CTEL," + std::to_string(credit) + "\r\n"
                         : "BTEL," + std::to_string(bank) + "\r\n";
        };
        switch (how)
        {
            case BEHAVE:
                carryOut();
                return {answer()};
            case STALE_REFUSE:
            {
                SPeerStep step{lastRead};
                step.tail = "NO\r\n";
                step.tailDelayMs = 30;
                return step;
            }
            case SPLIT:
            {
                carryOut();
                std::string whole = answer();
                SPeerStep step{whole.substr(0, 5)};
                step.tail = whole.substr(5);
                step.tailDelayMs = 50;
                return step;
            }
            case LOOKALIKE:
            {
                SPeerStep step{stake ? "CTEL," + std::to_string(credit - amount) + "\r\n"
                                     : "BTEL," + std::to_string(bank + amount) + "\r\n"};
                lateAt = SteadyClock::now() + std::chrono::milliseconds(kReplyMs * 5 / 2);
                (stake ? lateStake : latePrize) = amount;
                return step;
            }
            case LATE:
                lateAt = SteadyClock::now() + std::chrono::milliseconds(kReplyMs * 5 / 2);
                (stake ? lateStake : latePrize) = amount;
                return {""};
            case COIN_AND_SLOW:
            {
                credit += amount; // a coin went in while the link waited
                carryOut();
                SPeerStep step{answer()};
                step.delayMs = kReplyMs * 2;
                return step;
            }
            case REFUSE:
                return {"NO\r\n"};
            case SILENT:
                return {""};
        }
        return {""};
    }
};

class MoneyFaultsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Link::SetReplyTimeoutForTests(kReplyMs);
        moneyRecord.ForgetForTests();
        engineCore.quitRequested = false;
    }
    void TearDown() override
    {
        Link::SetReplyTimeoutForTests(0);
        Link::SetPortsForTests(0, 0);
        Clock::UseVirtualClock(false);
        moneyRecord.ForgetForTests();
    }

    // A link attached to the platform with its money known.
    std::unique_ptr<Link> Attach()
    {
        auto link = std::make_unique<Link>();
        EXPECT_TRUE(link->Attach(3));
        link->GetCredit(true);
        link->GetBank(true);
        return link;
    }

    // The record's lines, parsed.
    std::vector<SMoneyLine> RecordLines()
    {
        std::vector<SMoneyLine> lines;
        std::string text = ReadTextFile(moneyRecord.Path());
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        {
            SMoneyLine line;
            if (ParseMoneyLine(text.substr(start, end - start), line))
                lines.push_back(line);
        }
        return lines;
    }

    CScratchFolder scratch;
};

// What the link concludes must never contradict what the platform did.
TEST_F(MoneyFaultsTest, NoOutcomeContradictsThePlatform)
{
    struct SCase
    {
        const char* name;
        bool stake;
        EMisbehaviour how;
        MoneyOutcome expected;
    } cases[] = {
        {"stake, stale credit reply then a refusal", true, STALE_REFUSE, MoneyOutcome::Unresolved},
        {"prize, stale bank reply then a refusal", false, STALE_REFUSE, MoneyOutcome::Unresolved},
        {"stake split across packets", true, SPLIT, MoneyOutcome::Confirmed},
        {"prize split across packets", false, SPLIT, MoneyOutcome::Confirmed},
        {"stake carried out late", true, LATE, MoneyOutcome::Unresolved},
        {"stake carried out late behind a look-alike answer", true, LOOKALIKE, MoneyOutcome::Unresolved},
        {"prize carried out late behind a look-alike answer", false, LOOKALIKE, MoneyOutcome::Unresolved},
        {"prize carried out late", false, LATE, MoneyOutcome::Unresolved},
        {"stake with a coin during a slow answer", true, COIN_AND_SLOW, MoneyOutcome::Unresolved},
        {"stake refused", true, REFUSE, MoneyOutcome::SettledNotTaken},
        {"prize refused", false, REFUSE, MoneyOutcome::SettledNotTaken},
        {"stake answered normally", true, BEHAVE, MoneyOutcome::Confirmed},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        moneyRecord.ForgetForTests();
        CCommaPlatform platform(500, 200);
        auto link = Attach();
        platform.next = c.how;
        bool moved = c.stake ? link->UseCredit(100) : link->AddToBank(100);
        EXPECT_EQ(MoneyOutcomeName(link->LastOutcome()), std::string(MoneyOutcomeName(c.expected)));
        EXPECT_EQ(moved, MoneyMoved(c.expected));
        // a move the link called done happened at the platform, and one it called not done did not
        int32_t platformMoved = c.stake ? 500 - platform.Credit() : platform.Bank() - 200;
        if (c.how == COIN_AND_SLOW)
            platformMoved += 100;
        if (c.expected == MoneyOutcome::Confirmed)
        {
            EXPECT_EQ(platformMoved, 100);
        }
        if (c.expected == MoneyOutcome::SettledNotTaken)
        {
            EXPECT_EQ(platformMoved, 0);
        }
        // every stake and prize is on the disk with its outcome, and an unresolved one stays open
        std::vector<SMoneyLine> lines = RecordLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].item, c.stake ? "stake" : "prize");
        EXPECT_EQ(lines[0].outcome, MoneyOutcomeName(c.expected));
        EXPECT_EQ(moneyRecord.HasOpenItem(), c.expected == MoneyOutcome::Unresolved);
        link->Detach();
    }
}

// A stake the platform carries out after the link gave up: no second stake is taken meanwhile,
// and once the money shows it the player is owed the game.
TEST_F(MoneyFaultsTest, LateStakeStaysOpenThenOwesTheGame)
{
    CCommaPlatform platform(500, 0);
    auto link = Attach();
    platform.next = LATE;
    EXPECT_FALSE(link->UseCredit(100));
    ASSERT_TRUE(moneyRecord.HasOpenItem());
    // a second PLAY asks nothing while the first stake is open
    EXPECT_FALSE(link->UseCredit(100));
    EXPECT_EQ(platform.Count("CUSE"), 1);

    Clock::UseVirtualClock(true);
    for (int i = 0; i < 40 && moneyRecord.HasOpenItem(); ++i)
    {
        Clock::SleepRealMs(50);
        Clock::AdvanceVirtualClockMs(1000);
        link->CheckOpenItems();
    }
    EXPECT_FALSE(moneyRecord.HasOpenItem());
    EXPECT_EQ(platform.Credit(), 400);
    EXPECT_EQ(moneyRecord.OwedGames(), 1);
    std::vector<SMoneyLine> lines = RecordLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].outcome, "resolved taken");
    EXPECT_EQ(lines[1].resolves, lines[0].number);

    moneyRecord.PlayOwedGame();
    EXPECT_EQ(moneyRecord.OwedGames(), 0);
    link->Detach();
}

// A platform that never answers the line dialect must not freeze the cabinet.
TEST_F(MoneyFaultsTest, SilentLinePlatformIsBounded)
{
    CFakeTcpPeer peer(std::vector<SPeerStep>{{"YES\r\n"}, {""}});
    Link::SetPortsForTests(peer.port, peer.port);
    Link link;
    ASSERT_TRUE(link.Attach(5));
    auto start = SteadyClock::now();
    link.GetCredit(true);
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
    link.Detach();
}

TEST(MoneyRecordLines, FormatAndParse)
{
    SMoneyLine line;
    line.number = 7;
    line.time = "2026-12-15 01:02:03";
    line.item = "prize";
    line.pence = 250;
    line.game = 3;
    line.outcome = "unresolved";
    line.before = 1000;
    line.how = "no answer \"quoted\"";
    SMoneyLine back;
    ASSERT_TRUE(ParseMoneyLine(FormatMoneyLine(line), back));
    EXPECT_EQ(back.number, 7);
    EXPECT_EQ(back.item, "prize");
    EXPECT_EQ(back.pence, 250);
    EXPECT_EQ(back.before, 1000);
    EXPECT_EQ(back.after, -1);
    EXPECT_EQ(back.how, line.how);

    for (const char* bad : {"", "{", "[1,2]", "{\"n\":1,\"item\":\"coin\",\"outcome\":\"x\"}",
                            "{\"n\":\"1\",\"item\":\"stake\",\"outcome\":\"x\"}",
                            "{\"n\":1,\"item\":\"stake\",\"pence\":-5,\"outcome\":\"x\"}",
                            "{\"n\":1,\"item\":\"stake\",\"outcome\":\"\"}",
                            "{\"n\":1,\"item\":\"stake\",\"outcome\":\"x\",\"resolves\":-3}",
                            "{\"n\":18446744073709551615,\"item\":\"stake\",\"outcome\":\"x\"}"})
        EXPECT_FALSE(ParseMoneyLine(bad, back)) << bad;
    EXPECT_FALSE(ParseMoneyLine(std::string(5000, '['), back));
}

// Open items survive a restart; the operator's word is answered by the game with its own line and
// what it means for the meters.
TEST(MoneyRecordFile, OpenItemsOperatorAndOwedGames)
{
    CScratchFolder scratch;
    std::string path = scratch.File("MoneyRecord.jsonl");
    std::vector<std::pair<int32_t, bool>> prizesTold;
    {
        CMoneyRecord record;
        ASSERT_TRUE(record.Load(path));
        SMoneyLine stake;
        stake.item = "stake";
        stake.pence = 100;
        stake.outcome = "unresolved";
        stake.before = 500;
        SMoneyLine prize = stake;
        prize.item = "prize";
        prize.pence = 300;
        EXPECT_EQ(record.Append(stake), 1);
        EXPECT_EQ(record.Append(prize), 2);
    }
    // a power cut tore a line being appended: it is skipped, and the next line stands on its own
    WriteTextFile(path, ReadTextFile(path) + "{\"n\":3,\"item\":\"st");

    CMoneyRecord game;
    game.onPrizeResolved = [&](int32_t pence, bool paid) { prizesTold.push_back({pence, paid}); };
    ASSERT_TRUE(game.Load(path));
    ASSERT_EQ(game.OpenItems().size(), 2u);

    std::string error;
    EXPECT_TRUE(AppendOperatorResolution(path, 1, true, error)) << error;
    EXPECT_TRUE(AppendOperatorResolution(path, 2, false, error)) << error;
    EXPECT_FALSE(AppendOperatorResolution(path, 9, true, error));
    game.Refresh();
    EXPECT_FALSE(game.HasOpenItem());
    EXPECT_EQ(game.OwedGames(), 1);
    ASSERT_EQ(prizesTold.size(), 1u);
    EXPECT_EQ(prizesTold[0], std::make_pair(300, false));
    // the operator cannot settle an item twice
    EXPECT_FALSE(AppendOperatorResolution(path, 1, false, error));

    // after a restart: nothing open, the game still owed until it is played
    CMoneyRecord restarted;
    ASSERT_TRUE(restarted.Load(path));
    EXPECT_FALSE(restarted.HasOpenItem());
    EXPECT_EQ(restarted.OwedGames(), 1);
    restarted.PlayOwedGame();
    CMoneyRecord again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.OwedGames(), 0);
    EXPECT_EQ(prizesTold.size(), 1u); // answered once, not again at the restart
}

} // namespace

TEST(MoneyRecordFile, LinesTheDiskRefusedCountAtOnceAndReachTheFileOnce)
{
    CScratchFolder scratch;
    unsavedFiles.Clear();
    // the record's folder is missing: the card is not taking anything
    const std::string path = scratch.File("card/MoneyRecord.jsonl");
    ASSERT_TRUE(moneyRecord.Load(path));
    SMoneyLine stake;
    stake.item = "stake";
    stake.pence = 100;
    stake.outcome = "unresolved";
    stake.before = 500;
    EXPECT_EQ(moneyRecord.Append(stake), 0);
    EXPECT_TRUE(moneyRecord.HasOpenItem());
    moneyRecord.Resolve(1, true, "the money moved");
    EXPECT_FALSE(moneyRecord.HasOpenItem());
    EXPECT_EQ(moneyRecord.OwedGames(), 1);
    EXPECT_EQ(moneyRecord.HeldLines(), 2u);
    EXPECT_TRUE(moneyRecord.RefusesStakes()) << "a stake taken now could not be recorded";

    std::filesystem::create_directory(scratch.File("card"));
    unsavedFiles.Retry(true);
    EXPECT_FALSE(moneyRecord.RefusesStakes());
    // read back from the file, the lines are not counted a second time
    moneyRecord.Refresh();
    EXPECT_FALSE(moneyRecord.HasOpenItem());
    EXPECT_EQ(moneyRecord.OwedGames(), 1);

    CMoneyRecord restarted;
    restarted.answersOperator = false;
    ASSERT_TRUE(restarted.Load(path));
    EXPECT_FALSE(restarted.HasOpenItem());
    EXPECT_EQ(restarted.OwedGames(), 1);
    std::vector<std::string> lines;
    std::istringstream text(ReadTextFile(path));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    SMoneyLine first, second;
    ASSERT_TRUE(ParseMoneyLine(lines[0], first) && ParseMoneyLine(lines[1], second));
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.resolves, 1);
    moneyRecord.Clear();
}
