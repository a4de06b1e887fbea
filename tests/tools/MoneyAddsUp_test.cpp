// The cabinet's money must add up: a run of games, each paid from the platform's credit or bank
// and charged to the payout meters, some ending in prizes paid into the bank, leaves the
// simulator's ledger, the game's last known credit and bank, and the payout meter "Main" in
// agreement to the penny, on every TCP dialect.
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/PlatformLink.h"

#include "tests/support/TestSupport.h"
#include "tools/support/ShellProcess.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace
{

using Link = CPlatformCommunicationProtocols;

struct SLedger
{
    int32_t credit = 0; // pence
    int32_t bank = 0;   // pence
};

SLedger ReadLedger(const std::string& path)
{
    SLedger ledger;
    std::string text = ReadTextFile(path);
    size_t credit = text.find("credit ");
    size_t bank = text.find("bank ");
    if (credit != std::string::npos)
        ledger.credit = std::atoi(text.c_str() + credit + 7);
    if (bank != std::string::npos)
        ledger.bank = std::atoi(text.c_str() + bank + 5);
    return ledger;
}

} // namespace

TEST(MoneyAddsUp, StakesAndPrizesAgreeInLedgerLinkAndMeter)
{
    struct SDialect
    {
        const char* name;
        uint32_t protocol;
    } dialects[] = {{"pipe", 1}, {"comma", 3}, {"line", 5}};

    for (const SDialect& dialect : dialects)
    {
        SCOPED_TRACE(dialect.name);
        CScratchFolder scratch;
        std::string ledgerPath = scratch.File("cabinet.ledger");
        // the line dialect is served beside the pipe one
        const char* served = dialect.protocol == 3 ? "comma" : "pipe";
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM,
                            {"--dialect", served, "--port", "0", "--line-port", "0", "--ledger", ledgerPath,
                             "--audit", scratch.File("cabinet.audit"), "--no-cursor"});
        ASSERT_TRUE(shell.WaitReady());
        Link::SetPortsForTests(shell.port, shell.linePort);
        Link::SetReplyTimeoutForTests(3000);

        moneyRecord.ForgetForTests();
        Link link;
        CPayoutMeters meters;
        meters.payIntoBank = [&link](int32_t pence)
        {
            link.AddToBank(pence);
            return link.LastOutcome();
        };
        ASSERT_TRUE(link.Attach(dialect.protocol));
        shell.Command("coin 730");
        shell.ReadLine();

        // games at the built-in price; prizes after some of them, as a match pays them
        const int32_t price = meters.PriceOfPlay(0);
        const int32_t prizes[] = {0, 150, 0, 0, 500, 0, 100};
        int32_t credit = 730, bank = 0, played = 0, paid = 0;
        for (int32_t prize : prizes)
        {
            link.GetCredit(true);
            link.GetBank(true);
            if (!link.UseCredit(price))
                break;
            // the simulator takes a stake from the credit first, then from the bank
            int32_t fromCredit = std::min(credit, price);
            credit -= fromCredit;
            bank -= price - fromCredit;
            meters.ChargeGame(price);
            ++played;
            if (prize > 0)
            {
                ASSERT_TRUE(meters.AwardPrize(prize));
                bank += prize;
                paid += prize;
            }
        }
        ASSERT_GE(played, 6);

        SLedger ledger = ReadLedger(ledgerPath);
        EXPECT_EQ(ledger.credit, credit);
        EXPECT_EQ(ledger.bank, bank);
        EXPECT_EQ(link.GetCredit(true), credit);
        EXPECT_EQ(link.GetBank(true), bank);
        // the meter: prizes paid less the weighted payout share of every game (40 a game at 100p)
        float charged = 0.0f;
        for (int i = 0; i < played; ++i)
            charged += static_cast<float>(price) / 100.0f * 40.0f;
        EXPECT_FLOAT_EQ(meters.MeterValue("Main"), static_cast<float>(paid) - charged);

        link.Detach();
        Link::SetPortsForTests(0, 0);
        Link::SetReplyTimeoutForTests(0);
        EXPECT_EQ(shell.Stop(), 0);
    }
}

// A prize the platform refuses (here: its bank cannot hold any more) is not counted as paid on
// any kind of platform: the game is told, the payout meter is not credited, and the journal keeps
// the pence as an unpaid prize for the operator. A prize the bank can take is then paid as usual.
TEST(MoneyAddsUp, ARefusedPrizeIsNeitherBankedNorCredited)
{
    struct SKind
    {
        const char* name;
        uint32_t protocol;
        const char* served; // the dialect of the simulator's port 6667
    } kinds[] = {{"pipe", 1, "pipe"},
                 {"comma", 3, "comma"},
                 {"line", 5, "pipe"},
                 {"automation", 2, "pipe"},
                 {"library", 4, "pipe"}};

    for (const SKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        CScratchFolder scratch;
        setenv("TIDEWICK_AUTOMATION_DIR", scratch.File("endpoints").c_str(), 1);
        std::string ledgerPath = scratch.File("cabinet.ledger");
        const int32_t nearlyFull = INT32_MAX - 100;
        ASSERT_TRUE(WriteTextFile(ledgerPath, "tidewick-shell ledger 1\ncredit 300\nbank " +
                                                  std::to_string(nearlyFull) + "\n"));
        CShellProcess shell(TIDEWICK_SHELL_PROGRAM,
                            {"--dialect", kind.served, "--port", "0", "--line-port", "0", "--ledger",
                             ledgerPath, "--audit", scratch.File("cabinet.audit"), "--no-cursor"});
        ASSERT_TRUE(shell.WaitReady());
        Link::SetPortsForTests(shell.port, shell.linePort);
        Link::SetReplyTimeoutForTests(3000);

        moneyRecord.ForgetForTests();
        Link link;
        if (kind.protocol == 4)
        {
            ASSERT_TRUE(link.LoadLibraryFrom(TIDEWICK_WGPCOMM_FOLDER));
        }
        CPayoutMeters meters;
        meters.payIntoBank = [&link](int32_t pence)
        {
            link.AddToBank(pence);
            return link.LastOutcome();
        };
        ASSERT_TRUE(link.Attach(kind.protocol));
        meters.SetMeter("Main", -1000.0f);
        int32_t unpaidBefore = journal.TagValue("Cash", "Unpaid Prizes");

        EXPECT_FALSE(meters.AwardPrize(500));
        EXPECT_EQ(ReadLedger(ledgerPath).bank, nearlyFull);
        EXPECT_FLOAT_EQ(meters.MeterValue("Main"), -1000.0f);
        EXPECT_EQ(journal.TagValue("Cash", "Unpaid Prizes") - unpaidBefore, 500);

        EXPECT_TRUE(meters.AwardPrize(100));
        EXPECT_EQ(ReadLedger(ledgerPath).bank, INT32_MAX);
        EXPECT_FLOAT_EQ(meters.MeterValue("Main"), -900.0f);
        EXPECT_EQ(journal.TagValue("Cash", "Unpaid Prizes") - unpaidBefore, 500);

        link.Detach();
        Link::SetPortsForTests(0, 0);
        Link::SetReplyTimeoutForTests(0);
        unsetenv("TIDEWICK_AUTOMATION_DIR");
        EXPECT_EQ(shell.Stop(), 0);
    }
}
