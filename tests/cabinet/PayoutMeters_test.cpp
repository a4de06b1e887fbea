/*
 * Checks the global payoutMeters object end to end: a charge takes a share of the stake off the
 * "Main" meter, the meter's value picks a payout band, and the band with a random draw picks the
 * ladder's ten prizes. A paid prize goes back onto the same meter, which closes the loop. The
 * tests write straight into that global and into the shared random generator and journal, so they
 * reset meters, reseed, or compare against a reading taken beforehand. The last test covers the
 * text tokens that override prices, percentages and maximum prizes.
 */
#include "app/EngineCore.h"
#include "game/Engine.h"
#include "cabinet/Journal.h"
#include "cabinet/PayoutMeters.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace
{

// The global meters back to their built-in state for each test.
class PayoutMetersTest : public ::testing::Test
{
protected:
    void SetUp() override { payoutMeters = CPayoutMeters(); }
    void TearDown() override { payoutMeters = CPayoutMeters(); }
    CScratchFolder scratch;
};

// A seed whose first Random(100) gives `draw`.
uint32_t SeedForDraw(uint32_t draw)
{
    // The search has no upper end, so a draw that Random(100) cannot give would loop for ever.
    for (uint32_t seed = 1;; ++seed)
    {
        engineCore.SetRandomSeed(seed);
        // This comparison spends the draw it looks for. The generator is left one step past it,
        // and the caller must set the returned seed again before using it.
        if (engineCore.Random(100) == draw)
            return seed;
    }
}

} // namespace

TEST_F(PayoutMetersTest, BuiltInTableAndLookups)
{
    EXPECT_EQ(payoutMeters.PriceOfPlay(0), 100);
    EXPECT_EQ(payoutMeters.MaximumPrize(0), 5000);
    EXPECT_FLOAT_EQ(payoutMeters.PayoutPercentage(0), 40.0f);
    EXPECT_EQ(payoutMeters.PriceOfPlay(1), 0);
    // Group 1 is in range but unset, while 16 lies past the table; both read as 0, so a price of 0
    // does not tell them apart.
    EXPECT_EQ(payoutMeters.PriceOfPlay(16), 0);
    payoutMeters.SetPriceOfPlay(16, 7); // ignored
    EXPECT_EQ(payoutMeters.PriceOfPlay(16), 0);
    EXPECT_EQ(payoutMeters.PriceGroupCount(), 1);

    EXPECT_TRUE(payoutMeters.SetMeter("mAIN", 12.5f)); // names ignore case
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), 12.5f);
    EXPECT_FALSE(payoutMeters.AddToMeter("Mai", 1.0f)); // whole names only
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Other"), 0.0f);
    // An unknown meter reads as band 0, the same as a meter at 2000 or more, so a misspelt name
    // shows up in neither value nor band.
    EXPECT_EQ(payoutMeters.PayoutBand("Other"), 0);
}

TEST_F(PayoutMetersTest, BandEdges)
{
    // Each threshold belongs to the band above it: 2000 is still band 0 and 1999.99 is band 1,
    // -1500 is still band 3 and -1500.01 is band 4.
    struct SCase
    {
        float value;
        int32_t band;
    } cases[] = {{1e9f, 0},   {2000.0f, 0},  {1999.99f, 1},  {1000.0f, 1},  {999.99f, 2}, {0.0f, 2},
                 {-0.01f, 3}, {-1500.0f, 3}, {-1500.01f, 4}, {-2500.0f, 4}, {-5000.0f, 4}};
    for (const SCase& c : cases)
    {
        payoutMeters.values[0] = c.value; // "Main" without clamping, to see the raw bands
        EXPECT_EQ(payoutMeters.PayoutBand("Main"), c.band) << c.value;
    }
    // the last band catches everything below the last threshold, and the band hook maps the result
    SMeterDefinition meter{};
    meter.name = "Test";
    meter.thresholdCount = 2;
    meter.thresholds[0] = 10.0f;
    meter.thresholds[1] = 5.0f;
    // -100 is under both thresholds, 10 and 5, and gets the last index, 1, rather than a band of
    // its own.
    EXPECT_EQ(BandForValue(meter, -100.0f), 1);
    meter.bandHook = [](const char*, int32_t band) { return band + 7; };
    // 11 reaches the first threshold, so the plain band is 0 and the hook turns it into 0 + 7.
    EXPECT_EQ(BandForValue(meter, 11.0f), 7);
}

TEST_F(PayoutMetersTest, ChargesAndPrizes)
{
    // The meter drops by the payout percentage of the stake, not by the whole stake: 40% of 100 is
    // 40.
    payoutMeters.ChargeGame(100);
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -40.0f);
    EXPECT_EQ(payoutMeters.PayoutBand("Main"), 3); // a fresh cabinet's first ladder is built in band 3

    payoutMeters.SetMeter("Main", 0.0f);
    payoutMeters.SetPayoutPercentage(0, 50.0f);
    payoutMeters.ChargeGame(100);
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -50.0f);

    payoutMeters.SetMeter("Main", 0.0f);
    payoutMeters.SetPayoutPercentage(0, 40.0f);
    payoutMeters.ChargeGame(200);
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -80.0f);

    payoutMeters.SetMeter("Main", 0.0f);
    // 200 games at 40 each would come to -8000, so the floor at -5000 is certain to be reached.
    for (int game = 0; game < 200; ++game)
        payoutMeters.ChargeGame(100);
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -5000.0f); // floored
    EXPECT_EQ(payoutMeters.PayoutBand("Main"), 4);
    EXPECT_TRUE(payoutMeters.SetMeter("Main", 1e6f)); // no upper limit
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), 1e6f);

    // the prize goes into the bank first, and the meter follows it only when the bank took it
    std::vector<int32_t> paid;
    // Captured by reference, so flipping it later changes the bank's answer without installing the
    // hook again.
    bool bankAccepts = true;
    payoutMeters.payIntoBank = [&](int32_t pence)
    {
        paid.push_back(pence);
        EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -1000.0f); // not yet credited
        return bankAccepts ? MoneyOutcome::Confirmed : MoneyOutcome::SettledNotTaken;
    };
    // The hook checks for exactly -1000 while AwardPrize is running, so the meter has to be put
    // back to it before each award that reaches the bank.
    payoutMeters.SetMeter("Main", -1000.0f);
    EXPECT_TRUE(payoutMeters.AwardPrize(1500));
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), 500.0f);
    bankAccepts = false;
    payoutMeters.SetMeter("Main", -1000.0f);
    // The fixture resets the meters but not the journal, so only the difference from this reading
    // can be tested.
    int32_t unpaidBefore = journal.TagValue("Cash", "Unpaid Prizes");
    int32_t elementsBefore = static_cast<int32_t>(journal.Elements().size());
    EXPECT_FALSE(payoutMeters.AwardPrize(1500));
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -1000.0f);
    // counted for the operator without changing the journal's elements
    EXPECT_EQ(journal.TagValue("Cash", "Unpaid Prizes") - unpaidBefore, 1500);
    EXPECT_EQ(static_cast<int32_t>(journal.Elements().size()), elementsBefore);
    EXPECT_FALSE(payoutMeters.AwardPrize(0)); // nothing to pay
    EXPECT_FALSE(payoutMeters.AwardPrize(-5));
    // Two entries: the paid prize and the refused one. The awards of 0 and -5 never got as far as
    // the bank.
    EXPECT_EQ(paid, (std::vector<int32_t>{1500, 1500}));

    // a prize the link could not tell about moves nothing until it is told
    payoutMeters.payIntoBank = [](int32_t) { return MoneyOutcome::Unresolved; };
    unpaidBefore = journal.TagValue("Cash", "Unpaid Prizes");
    EXPECT_FALSE(payoutMeters.AwardPrize(700));
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -1000.0f);
    EXPECT_EQ(journal.TagValue("Cash", "Unpaid Prizes"), unpaidBefore);
    // The late answer does what AwardPrize held back: told it was paid, the meter goes from -1000
    // to -300; told it was not, the meter stays and the 700 is counted as unpaid.
    payoutMeters.PrizeResolved(700, true);
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -300.0f);
    payoutMeters.PrizeResolved(700, false);
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -300.0f);
    EXPECT_EQ(journal.TagValue("Cash", "Unpaid Prizes") - unpaidBefore, 700);
}

TEST_F(PayoutMetersTest, PrizeTablesAndTopPrizeRule)
{
    using P = std::array<int32_t, 10>;
    // Draws 24 and 25, and 74 and 75, sit on either side of a step in band 2, where one prize
    // changes from 1000 to 1500. Band 7 does not exist and gets the ladder of band 0.
    struct SCase
    {
        int32_t band;
        uint32_t draw;
        // Besides the band, the meter's depth decides the top prize: with band 4 and draw 80,
        // -4500 keeps 5000 but -3000 brings it down to 3000.
        float main;
        P prizes;
    } cases[] = {
        {0, 50, -4500.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 100}},
        {7, 50, 0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 100}},
        {1, 99, 1500.0f, {0, 0, 0, 0, 0, 100, 200, 300, 400, 500}},
        {2, 24, 500.0f, {0, 0, 0, 0, 100, 200, 300, 400, 500, 1000}},
        {2, 25, 500.0f, {0, 0, 0, 0, 100, 200, 300, 400, 500, 1500}},
        {2, 74, 500.0f, {0, 0, 0, 100, 200, 300, 400, 500, 1000, 2000}},
        {2, 75, 500.0f, {0, 0, 0, 100, 200, 300, 400, 500, 1500, 2000}},
        {3, 9, -100.0f, {0, 0, 0, 0, 100, 200, 300, 400, 500, 1000}},
        {3, 19, -100.0f, {0, 0, 0, 0, 100, 200, 300, 400, 500, 1500}},
        {3, 39, -100.0f, {0, 0, 0, 100, 200, 300, 400, 500, 1000, 2500}},
        {3, 50, -100.0f, {0, 0, 100, 200, 300, 400, 500, 1000, 2000, 2500}},  // top prize lowered
        {4, 0, -4500.0f, {0, 0, 100, 200, 300, 400, 500, 1000, 2000, 5000}},  // deep enough to keep it
        {4, 49, -4000.5f, {0, 0, 100, 200, 300, 400, 500, 1000, 2500, 3000}}, // cut toward zero: -4000
        {4, 60, -4000.0f, {0, 0, 100, 200, 300, 400, 500, 1500, 2500, 3000}},
        {4, 80, -4500.0f, {0, 0, 200, 300, 400, 500, 1000, 1500, 2500, 5000}},
        {4, 80, -3000.0f, {0, 0, 200, 300, 400, 500, 1000, 1500, 2500, 3000}},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(LadderPrizes(c.band, c.draw, c.main), c.prizes)
            << "band " << c.band << " draw " << c.draw << " main " << c.main;
    }
}

TEST_F(PayoutMetersTest, LadderDrawsTenDifferentOpponents)
{
    payoutMeters.SetMeter("Main", -4500.0f); // band 4
    uint32_t seed = SeedForDraw(80);
    engineCore.SetRandomSeed(seed);
    std::array<SLadderRung, 10> ladder = payoutMeters.BuildLadder();
    // These two prizes match the row for band 4, draw 80 and -4500 in the table test, which shows
    // that BuildLadder passes on its own draw and meter.
    EXPECT_EQ(ladder[9].prize, 5000);
    EXPECT_EQ(ladder[2].prize, 200);

    // the same draws by hand: one of 100, then 32 until a new opponent comes up
    engineCore.SetRandomSeed(seed);
    // The draw for the prizes comes before the opponents. Leaving it out, or moving it, would
    // shift every opponent below.
    engineCore.Random(100);
    std::set<uint32_t> used;
    for (int rung = 0; rung < 10; ++rung)
    {
        uint32_t opponent = engineCore.Random(32);
        // A repeated opponent costs an extra draw, so the number of draws varies with the seed.
        // Rungs are filled from 0 upwards.
        while (used.count(opponent))
            opponent = engineCore.Random(32);
        used.insert(opponent);
        EXPECT_STREQ(ladder[rung].opponentName, OpponentNames[opponent]);
    }

    for (uint32_t s = 1; s < 300; ++s)
    {
        engineCore.SetRandomSeed(s * 7919);
        // Names are collected rather than indexes, so two equal names in the table would also fail
        // here.
        std::set<std::string> names;
        for (const SLadderRung& rung : payoutMeters.BuildLadder())
            names.insert(rung.opponentName);
        ASSERT_EQ(names.size(), 10u);
    }
    EXPECT_STREQ(OpponentNames[0], "KILLER");
    EXPECT_STREQ(OpponentNames[31], "TOOTHY");
}

TEST_F(PayoutMetersTest, PriceOverrideTokens)
{
    // The last token also serves the groups after it: "5" sets all three, and " 150 , 200 " gives
    // group 2 the 200. A refused token leaves the built-in 100, 0, 0, and 2147483648 is one more
    // than an int32_t holds.
    struct SCase
    {
        const char* list;
        int32_t prices[3];
    } priceCases[] = {
        {"5", {5, 5, 5}},
        {"5,,7", {5, 0, 7}}, // an empty token is 0
        {" 150 , 200 ", {150, 200, 200}},
        {"-1,abc,2147483648", {100, 0, 0}}, // out of range or not a number: unchanged
        {"12x", {100, 0, 0}},
    };
    for (const SCase& c : priceCases)
    {
        // Without a fresh object, prices from the row before would pass for the unchanged values.
        payoutMeters = CPayoutMeters();
        ApplyPriceList(c.list, 3, ApplyPriceOfPlayToken);
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(payoutMeters.PriceOfPlay(g), c.prices[g]) << c.list << " group " << g;
    }

    payoutMeters = CPayoutMeters();
    // 120 is over 100 percent and is refused for group 1, then again for group 2, which reuses the
    // last token.
    ApplyPriceList("95,120", 3, ApplyPayoutPercentageToken);
    EXPECT_FLOAT_EQ(payoutMeters.PayoutPercentage(0), 95.0f);
    EXPECT_FLOAT_EQ(payoutMeters.PayoutPercentage(1), 0.0f);
    EXPECT_FLOAT_EQ(payoutMeters.PayoutPercentage(2), 0.0f);
    // The last entry ends in the letter O, not a zero; a number followed by other text is refused
    // whole.
    for (const char* bad : {"-0.5", "100.01", "nan", "inf", "4O"})
        EXPECT_FALSE(ApplyPayoutPercentageToken(0, bad)) << bad;
    EXPECT_TRUE(ApplyPayoutPercentageToken(0, "37.5"));
    EXPECT_FLOAT_EQ(payoutMeters.PayoutPercentage(0), 37.5f);

    EXPECT_TRUE(ApplyMaximumPrizeToken(0, "2500"));
    EXPECT_EQ(payoutMeters.MaximumPrize(0), 2500);
    EXPECT_FALSE(ApplyMaximumPrizeToken(0, "-2500"));
    EXPECT_FALSE(ApplyMaximumPrizeToken(16, "1"));
    // Neither the negative amount nor the group past the table disturbed the 2500 set before.
    EXPECT_EQ(payoutMeters.MaximumPrize(0), 2500);
}
