// The ladder and the end of a game: the prize of the last opponent beaten is the one paid, once,
// whether the game ends by losing later or by beating the tenth; a game with nothing won ends in
// "GAME OVER"; a payment the platform refuses is shown and recorded; the ladder's cash bars show
// whole pounds or a dash.
#include "cabinet/PayoutMeters.h"
#include "poker/TableLadder.h"
#include "tests/screens/TableDisplay_fixture.h"

#include <array>

namespace
{

class TableLadderTest : public TableDisplayFixture
{
protected:
    void SetUp() override
    {
        TableDisplayFixture::SetUp();
        savedPay = payoutMeters.payIntoBank;
        savedMain = payoutMeters.MeterValue("Main");
        payments.clear();
        refuse = false;
        payoutMeters.payIntoBank = [](int32_t pence)
        {
            payments.push_back(pence);
            return refuse ? MoneyOutcome::SettledNotTaken : MoneyOutcome::Confirmed;
        };
        StartLadder();
    }
    void TearDown() override
    {
        payoutMeters.payIntoBank = savedPay;
        payoutMeters.SetMeter("Main", savedMain);
        TableDisplayFixture::TearDown();
    }

    static void SetPrizes(const std::array<int32_t, kTableRungs>& prizes)
    {
        for (int32_t rung = 0; rung < kTableRungs; ++rung)
            tableState.ladder[rung].prize = prizes[rung];
    }

    // The end of a hand in which the opponent lost its last chip, and the "you beat" screen after.
    static void BeatOpponent()
    {
        STableState& t = tableState;
        t.state = TABLE_AWARD;
        t.awardStep = 3;
        t.seats[SEAT_PLAYER].chips = 2 * StartingStack();
        t.seats[SEAT_OPPONENT].chips = 0;
        t.stepTimer.SetCountdown(0, 0, true);
        StepEndOfTable();
        ASSERT_EQ(t.awardStep, 4);
        EXPECT_TRUE(Image("YouBeatMessage")->IsVisible());
        Clock::AdvanceVirtualClockMs(3001);
        StepEndOfTable();
    }

    // The end of a hand in which the player lost the last chip.
    static void LoseLastChip()
    {
        STableState& t = tableState;
        t.state = TABLE_AWARD;
        t.awardStep = 3;
        t.seats[SEAT_PLAYER].chips = 0;
        t.stepTimer.SetCountdown(0, 0, true);
        StepEndOfTable();
    }

    // Runs the prize screen to its end.
    static void RunPrizeScreen()
    {
        ASSERT_EQ(tableState.state, TABLE_PRIZE_PAID);
        EXPECT_FALSE(StepPrizePaid());
        Clock::AdvanceVirtualClockMs(5001);
        EXPECT_TRUE(StepPrizePaid());
    }

    static inline std::vector<int32_t> payments;
    static inline bool refuse = false;
    std::function<MoneyOutcome(int32_t)> savedPay;
    float savedMain = 0;
};

TEST_F(TableLadderTest, StartsWithTenDifferentOpponentsAndEqualStacks)
{
    const STableState& t = tableState;
    EXPECT_EQ(t.ladderIndex, 0);
    EXPECT_EQ(t.prizeWon, 0);
    EXPECT_EQ(t.seats[SEAT_PLAYER].chips, 1600);
    EXPECT_EQ(t.seats[SEAT_OPPONENT].chips, 1600);
    for (int32_t a = 0; a < kTableRungs; ++a)
        for (int32_t b = a + 1; b < kTableRungs; ++b)
            EXPECT_STRNE(OpponentName(a), OpponentName(b));
    EXPECT_STREQ(OpponentName(10), "");
}

TEST_F(TableLadderTest, ThePrizeOfTheLastOpponentBeatenIsPaidOnce)
{
    const std::array<int32_t, kTableRungs> prizes = {0, 0, 100, 200, 300, 400, 500, 1000, 2000, 5000};
    struct
    {
        int32_t beaten;
        bool losesAfter;
        int32_t paid; // pence; 0 = "GAME OVER"
    } cases[] = {
        {0, true, 0},      // nothing beaten
        {1, true, 0},      // only a rung without a prize
        {5, true, 300},    // 0, 0, 100, 200, 300 beaten, then lost
        {10, false, 5000}, // the tenth beaten: paid at once
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.beaten);
        ClearTableState();
        PrepareTableDisplay();
        StartLadder();
        SetPrizes(prizes);
        payments.clear();
        float mainBefore = payoutMeters.MeterValue("Main");
        for (int32_t i = 0; i < c.beaten; ++i)
        {
            BeatOpponent();
            EXPECT_EQ(tableState.prizeWon, prizes[i]) << "the prize replaces the one before";
            if (i + 1 < kTableRungs)
            {
                EXPECT_EQ(tableState.state, TABLE_NEW_DECK);
                EXPECT_EQ(tableState.seats[SEAT_PLAYER].chips, StartingStack());
                EXPECT_EQ(tableState.seats[SEAT_OPPONENT].chips, StartingStack());
            }
        }
        if (c.losesAfter)
            LoseLastChip();
        if (c.paid == 0)
        {
            ASSERT_EQ(tableState.state, TABLE_GAME_OVER);
            Clock::AdvanceVirtualClockMs(1501);
            EXPECT_FALSE(StepGameOver());
            EXPECT_TRUE(Image("YouBeatMessage")->IsVisible()) << "GAME OVER";
            Clock::AdvanceVirtualClockMs(3501);
            EXPECT_TRUE(StepGameOver());
            EXPECT_TRUE(payments.empty());
            continue;
        }
        RunPrizeScreen();
        ASSERT_EQ(payments.size(), 1u);
        EXPECT_EQ(payments[0], c.paid);
        EXPECT_EQ(tableState.prizePaid, c.paid);
        EXPECT_TRUE(tableState.prizeConfirmed);
        EXPECT_EQ(tableState.prizeWon, 0);
        EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), mainBefore + static_cast<float>(c.paid));
    }
}

TEST_F(TableLadderTest, APaymentThePlatformRefusesIsShownAndRecorded)
{
    SetPrizes({0, 0, 100, 200, 300, 400, 500, 1000, 2000, 5000});
    for (int32_t i = 0; i < 3; ++i)
        BeatOpponent();
    refuse = true;
    LoseLastChip();
    ASSERT_EQ(tableState.state, TABLE_PRIZE_PAID);
    EXPECT_FALSE(StepPrizePaid());
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(tableState.prizePaid, 100);
    EXPECT_FALSE(tableState.prizeConfirmed);
    EXPECT_TRUE(Image("SplitDeckMessage")->IsVisible()) << "the prize screen says it was not paid";
    Clock::AdvanceVirtualClockMs(5001);
    EXPECT_TRUE(StepPrizePaid());
    EXPECT_FALSE(Image("SplitDeckMessage")->IsVisible());
}

TEST_F(TableLadderTest, CashBarsShowWholePoundsOrADash)
{
    SetPrizes({1500, 0, 150, 200, 300, 400, 500, 1000, 2000, 5000});
    StepLadderIntro();
    EXPECT_EQ(tableState.state, TABLE_LADDER_SHOWN);
    struct
    {
        int32_t rung;
        const char* shown;
    } bars[] = {{0, "\xA3"
                    "15"},
                {1, "-"},
                {2, "\xA3"
                    "1"},
                {9, "\xA3"
                    "50"}};
    // all bar texts share one size, the one the names are printed at: found from rung 3's name
    const char* name = OpponentName(3);
    std::vector<uint32_t> namePixels = Pixels(*Image("[name]OpponentBar", 3));
    int32_t size = 2;
    while (size < 80 && Reference("EnterName#Font", size, name) != namePixels)
        size += 2;
    ASSERT_LT(size, 80) << "the name is printed at no size of the font";
    for (const auto& bar : bars)
    {
        CImage2D* cash = Image("[cash]OpponentBar", bar.rung);
        ASSERT_NE(cash, nullptr);
        int32_t width = 0;
        std::vector<uint32_t> expected = Reference("EnterName#Font", size, bar.shown, &width);
        ASSERT_FALSE(expected.empty());
        EXPECT_LE(cash->PixelWidth(), 37) << bar.rung; // inside the field right of the divider
        if (width <= 37) // (a text too wide for the field at that size is made smaller)
        {
            EXPECT_EQ(Pixels(*cash), expected) << bar.rung;
        }
    }
    // the "-" is not what a pound sign and a 0 would give
    EXPECT_NE(Reference("EnterName#Font", size, "-"), Reference("EnterName#Font", size,
                                                                "\xA3"
                                                                "0"));
    // every name fills the height of the field left of the divider without leaving it (124 wide)
    for (int32_t rung = 0; rung < kTableRungs; ++rung)
    {
        CImage2D* bar = Image("[name]OpponentBar", rung);
        ASSERT_NE(bar, nullptr);
        EXPECT_LE(bar->PixelWidth(), 125) << OpponentName(rung);
        EXPECT_LE(bar->PixelHeight(), 25) << OpponentName(rung); // the bar is 24 high inside
        EXPECT_GE(bar->PixelHeight(), 15) << OpponentName(rung);
    }

    // five seconds on: the current rung's bars go to the corner, the table's labels show
    Clock::AdvanceVirtualClockMs(5001);
    StepLadderIntro();
    EXPECT_EQ(tableState.state, TABLE_NEW_DECK);
    EXPECT_TRUE(Image("RoundNumber")->IsVisible());
    EXPECT_TRUE(Image("Blinds")->IsVisible());
}

} // namespace
