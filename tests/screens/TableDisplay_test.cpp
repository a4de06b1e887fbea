// The table presentation's frame update: labels printed only when their value changes, the card
// count and pot shown within their limits, the decision timer bar, and the bet piles' pictures that
// follow the chips the rules move, with and without the table's objects.
#include "tests/screens/TableDisplay_fixture.h"

#include "poker/TableRules.h"

#include <cstdio>

namespace
{

class TableDisplayTest : public TableDisplayFixture
{
protected:
    void SetUp() override
    {
        TableDisplayFixture::SetUp();
        StartTable();
    }

    // A table in a betting round, both seats at 1600, the pot picture shown.
    static void StartTable()
    {
        STableState& t = tableState;
        t.state = TABLE_BETTING;
        t.seats[SEAT_PLAYER].chips = 1600;
        t.seats[SEAT_OPPONENT].chips = 1600;
        ShowTableImage("Pot");
    }

    // One frame of the decision timer: the rules' step, then the bar.
    static void TimerFrame()
    {
        StepDecisionTimer();
        UpdateTableDisplay();
    }

    // Frames until both piles have come to rest (or two seconds of frames have gone).
    static void SettlePiles()
    {
        for (int32_t frame = 0; frame < 50 && IsAnyBetPileMoving(); ++frame)
            Frame();
    }
};

TEST_F(TableDisplayTest, LabelsArePrintedOnlyWhenTheirValueChanges)
{
    STableState& t = tableState;
    t.pot = 400;
    t.deck.used = 30;
    const char* const rows[] = {"PlayerChips", "OpponentChips", "PotValue",
                                "CardCount",   "RoundNumber",   "Blinds"};
    Frame();
    std::vector<std::string> first;
    for (const char* row : rows)
    {
        first.push_back(PictureName(row));
        EXPECT_NE(first.back().find("Stock#"), std::string::npos) << row;
    }

    // frames in which nothing changed print nothing
    for (int32_t frame = 0; frame < 5; ++frame)
        Frame();
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(PictureName(rows[i]), first[i]) << rows[i];

    // one value changes: only its label is printed again
    t.seats[SEAT_PLAYER].chips = 1800;
    Frame();
    EXPECT_NE(PictureName("PlayerChips"), first[0]);
    for (size_t i = 1; i < first.size(); ++i)
        EXPECT_EQ(PictureName(rows[i]), first[i]) << rows[i];
}

// Where a label's picture lands on the screen, design pixels.
struct SBox
{
    float left, top, right, bottom;
};
SBox Box(const CImage2D& image)
{
    float width = static_cast<float>(image.Width()) * image.ScaleX();
    float height = static_cast<float>(image.Height()) * image.ScaleY();
    float left = image.AnchorX() == ANCHOR_LEFT    ? image.X()
                 : image.AnchorX() == ANCHOR_RIGHT ? image.X() - width
                                                   : image.X() - width / 2;
    float top = image.AnchorY() == ANCHOR_TOP      ? image.Y()
                : image.AnchorY() == ANCHOR_BOTTOM ? image.Y() - height
                                                   : image.Y() - height / 2;
    return {left, top, left + width, top + height};
}

// The labels at the screen's edges: the table label ends left of the opponent's bubbles, the
// blinds label (anchored by its right edge at 815) inside the screen, and at the bottom the
// player's name and stack under the hand name and above the screen's edge.
TEST_F(TableDisplayTest, EdgeLabelsStayOnTheScreenAndClearOfEachOther)
{
    STableState& t = tableState;
    // the bubbles' pictures (the null device loads none): 220 x 150 round their places
    for (const char* row : {"SpeechBubble", "ThinkBubble"})
        ASSERT_TRUE(Image(row)->MakeBlank(220, 150));
    // as the scene set-up anchors them
    Image("RoundNumber")->SetAnchor(ANCHOR_LEFT, Image("RoundNumber")->AnchorY());
    Image("Blinds")->SetAnchor(ANCHOR_RIGHT, Image("Blinds")->AnchorY());
    for (int32_t index : {0, 2, 6, 9})
    {
        t.ladderIndex = index;
        Frame();
        SBox table = Box(*Image("RoundNumber")), blinds = Box(*Image("Blinds"));
        EXPECT_GE(table.left, 0) << index;
        EXPECT_GT(table.right, 150) << index; // still a title
        for (const char* row : {"SpeechBubble", "ThinkBubble"})
            EXPECT_LE(table.right, Box(*Image(row)).left) << index << " " << row;
        EXPECT_LE(blinds.right, 800) << index;
        EXPECT_GE(blinds.left, 0) << index;
    }

    // the bottom row, with the longest hand name and a wide name
    SSeat& p = t.seats[SEAT_PLAYER];
    const CardCode cards[5] = {0x02, 0x12, 0x22, 0x0B, 0x1C}; // three Threes, a Queen and a King
    for (int32_t i = 0; i < 5; ++i)
        p.cards[i] = cards[i];
    p.count = 5;
    p.chips = 12800;
    std::snprintf(t.playerName, sizeof t.playerName, "WWWWWWWW");
    Image("PlayerName")->Show();
    ShowHandNames();
    Frame();
    ASSERT_TRUE(Image("PlayerHandWin")->IsVisible());
    SBox hand = Box(*Image("PlayerHandWin"));
    EXPECT_GT(hand.bottom - hand.top, 40); // the hand name keeps its size
    for (const char* row : {"PlayerName", "PlayerChips"})
    {
        SBox label = Box(*Image(row));
        EXPECT_LE(label.bottom, 600) << row;
        EXPECT_GE(label.top, hand.bottom) << row;
        EXPECT_GT(label.bottom - label.top, 20) << row; // still readable
    }
}

TEST_F(TableDisplayTest, CardCountAndPotValueShowOnlyWithinTheirLimits)
{
    STableState& t = tableState;
    struct
    {
        int32_t remaining;
        bool shown;
    } counts[] = {{52, false}, {31, false}, {30, true}, {1, true}, {0, false}};
    for (const auto& c : counts)
    {
        t.deck.used = kDeckSize - c.remaining;
        Frame();
        EXPECT_EQ(Image("CardCount")->IsVisible(), c.shown) << c.remaining;
    }

    t.pot = 0;
    Frame();
    EXPECT_FALSE(Image("PotValue")->IsVisible()) << "a pot of 0 on a shown pot";
    t.pot = 250;
    Frame();
    EXPECT_TRUE(Image("PotValue")->IsVisible());
    HideTableImage("Pot");
    Frame();
    EXPECT_FALSE(Image("PotValue")->IsVisible()) << "the pot picture is hidden";
}

// With 5 seconds to decide, the bar fills in 25 steps of 0.2 seconds, blinks for the last 4, and
// when the steps are used up the decision has run out. The timer runs without its objects too.
TEST_F(TableDisplayTest, TimerBarFillsInTwentyFiveStepsAndBlinksForTheLastFour)
{
    for (bool withMedia : {true, false})
    {
        SCOPED_TRACE(withMedia ? "with media" : "without media");
        if (!withMedia)
            DropMedia();
        SSeat& p = tableState.seats[SEAT_PLAYER];
        p.decisionTimeLimit = 5;
        p.timerRunning = true;
        TimerFrame();
        CImage2D* bar = Image("TimerBar");
        int32_t width = bar ? bar->Width() : 0;
        if (bar)
        {
            EXPECT_TRUE(bar->IsVisible());
            EXPECT_EQ(bar->Inset(2), width) << "empty at the start";
        }
        for (int32_t step = 1; step <= 25; ++step)
        {
            Clock::AdvanceVirtualClockMs(199);
            TimerFrame();
            if (bar)
            {
                EXPECT_EQ(bar->Inset(2), width - width * (step - 1) / 25)
                    << "not before 0.2 s, step " << step;
            }
            Clock::AdvanceVirtualClockMs(2);
            TimerFrame();
            ASSERT_TRUE(p.timerRunning) << step;
            if (!bar)
                continue;
            EXPECT_EQ(bar->Inset(2), width - width * step / 25) << step;
            EXPECT_EQ(bar->BlinkPeriod() != 0, step >= 22) << step;
        }
        Clock::AdvanceVirtualClockMs(201);
        TimerFrame();
        EXPECT_FALSE(p.timerRunning) << "the decision has run out";
        if (bar)
        {
            EXPECT_FALSE(bar->IsVisible());
            EXPECT_FALSE(Image("TimerBarBorder")->IsVisible());
            EXPECT_EQ(bar->BlinkPeriod(), 0);
        }
    }
}

TEST_F(TableDisplayTest, APressHidesTheTimerBar)
{
    SSeat& p = tableState.seats[SEAT_PLAYER];
    p.decisionTimeLimit = 5;
    p.timerRunning = true;
    TimerFrame();
    ASSERT_TRUE(Image("TimerBar")->IsVisible());
    p.timerRunning = false;
    TimerFrame();
    EXPECT_FALSE(Image("TimerBar")->IsVisible());
    EXPECT_FALSE(Image("TimerBarBorder")->IsVisible());
}

// The bet piles' pictures follow the chips the rules move: a new pile appears, a growing one is
// printed afresh, a pile sent to the pot flies there and the pot appears when it lands. Without
// the table's objects nothing is ever in flight, so the table never waits for a picture.
TEST_F(TableDisplayTest, BetPilePicturesFollowTheChips)
{
    for (bool withMedia : {true, false})
    {
        SCOPED_TRACE(withMedia ? "with media" : "without media");
        if (withMedia)
            LoadMedia();
        else
            DropMedia();
        ClearTableState();
        PrepareTableDisplay();
        StartTable();
        STableState& t = tableState;
        SSeat& p = t.seats[SEAT_PLAYER];
        SSeat& o = t.seats[SEAT_OPPONENT];
        auto frame = []()
        {
            StepChipFlow();
            Frame();
        };
        t.preflop = true;
        p.pending = 100;
        o.pending = 200;
        frame();
        std::string pilePicture = PictureName("PlayerBetChips");
        if (withMedia)
        {
            EXPECT_TRUE(Image("PlayerBetChips")->IsVisible());
            EXPECT_TRUE(Image("OpponentBetChips")->IsVisible());
        }
        p.pending = 300; // a raise grows the pile
        frame();
        if (withMedia)
        {
            EXPECT_NE(PictureName("PlayerBetChips"), pilePicture) << "the grown pile is printed afresh";
        }
        SettlePiles();

        // the first burn: the chips are in the pot at once, the pictures fly after them
        t.preflop = false;
        t.collect = true;
        frame();
        EXPECT_EQ(t.pot, 600);
        EXPECT_EQ(IsAnyBetPileMoving(), withMedia);
        if (withMedia)
        {
            EXPECT_TRUE(Image("PlayerBetChips")->IsVisible());
        }
        SettlePiles();
        EXPECT_FALSE(IsAnyBetPileMoving());
        EXPECT_EQ(p.pileGoneTo, -1) << "the display took where the pile went";
        if (withMedia)
        {
            EXPECT_FALSE(Image("PlayerBetChips")->IsVisible());
            EXPECT_TRUE(Image("Pot")->IsVisible());
            Frame();
            EXPECT_TRUE(Image("PotValue")->IsVisible());
        }

        // a bet made while the last pile is still in flight gets its own pile at once
        o.pending = 400;
        frame();
        frame();
        o.pending = 200;
        frame();
        EXPECT_FALSE(withMedia && !Image("OpponentBetChips")->IsVisible());
        SettlePiles();
        frame();
        SettlePiles();
        EXPECT_EQ(t.pot, 1200);
        EXPECT_FALSE(IsAnyBetPileMoving());
    }
}

// A hand folded before the flop: the chips are on the winner's stack at once, the two pile
// pictures fly there and go.
TEST_F(TableDisplayTest, PilesSentToAStackFlyThereAndGo)
{
    STableState& t = tableState;
    t.preflop = true;
    t.seats[SEAT_PLAYER].pending = 100;
    t.seats[SEAT_OPPONENT].pending = 200;
    StepChipFlow();
    Frame();
    SettlePiles();
    SendBetPilesToSeat(SEAT_PLAYER);
    EXPECT_EQ(t.seats[SEAT_PLAYER].chips, 1800);
    EXPECT_EQ(t.seats[SEAT_OPPONENT].chips, 1400);
    Frame();
    EXPECT_TRUE(IsAnyBetPileMoving());
    SettlePiles();
    EXPECT_FALSE(Image("PlayerBetChips")->IsVisible());
    EXPECT_FALSE(Image("OpponentBetChips")->IsVisible());
    EXPECT_EQ(t.pot, 0);
}

} // namespace
