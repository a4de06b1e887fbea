// The table's rules on the state record alone: blinds, all-ins, the player's buttons and actions,
// the opponent's effects, and the chip flow that carries committed chips through the bet piles.
#include "poker/TableRules.h"

#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Two frames of the chip flow: committed chips reach their bet piles, and from the first burn on
// the piles the pot.
void MoveChips()
{
    tableState.state = TABLE_BETTING;
    StepChipFlow();
    StepChipFlow();
}

class TableRulesTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearTableState(); }

    // A hand at ladder index 0 with the given stacks and dealer, blinds posted and moved.
    void StartHand(int32_t playerChips, int32_t opponentChips, int32_t dealer)
    {
        STableState& t = tableState;
        t.seats[SEAT_PLAYER].chips = playerChips;
        t.seats[SEAT_OPPONENT].chips = opponentChips;
        t.dealer = dealer;
        t.preflop = true;
        PostBlinds();
        MoveChips();
    }

    // After the flop: the piles collected into the pot, a new round.
    void ToFlop()
    {
        STableState& t = tableState;
        t.preflop = false;
        t.collect = true;
        MoveChips();
        for (SSeat& s : t.seats)
        {
            s.roundBet = 0;
            s.lastAction = ACTION_CHECK;
        }
        t.toCall = 0;
        t.raisesThisRound = 0;
    }

    SSeat& player = tableState.seats[SEAT_PLAYER];
    SSeat& opponent = tableState.seats[SEAT_OPPONENT];
};

TEST_F(TableRulesTest, BlindsArePostedByTheButtonAndShortStacksGoAllInAtOnce)
{
    struct SCase
    {
        int32_t player, opponent, dealer;
        int32_t playerIn, opponentIn; // chips in the piles after posting
        bool allIn;
        int32_t toCall;
    };
    const SCase cases[] = {
        {1600, 1600, 1, 200, 100, false, 100}, // first hand: the opponent holds the button, posts the small
        {1600, 1600, 0, 100, 200, false, 100},
        {100, 3100, 0, 100, 100, true, 0}, // exactly the small blind: both all-in for 100
        {3000, 200, 0, 200, 200, true, 0}, // exactly the big blind
        {150, 200, 0, 150, 150, true, 0},  // the short big blind has more than the small blind's stack
        {250, 2950, 1, 200, 100, false, 100},
    };
    for (const SCase& c : cases)
    {
        SetUp();
        StartHand(c.player, c.opponent, c.dealer);
        SCOPED_TRACE(testing::Message() << c.player << "/" << c.opponent << " dealer " << c.dealer);
        EXPECT_EQ(player.betPile, c.playerIn);
        EXPECT_EQ(opponent.betPile, c.opponentIn);
        EXPECT_EQ(player.lastAction == ACTION_ALL_IN && opponent.lastAction == ACTION_ALL_IN, c.allIn);
        EXPECT_EQ(tableState.toCall, c.toCall);
        EXPECT_EQ(ChipsAtTable(), c.player + c.opponent);
        EXPECT_GE(player.chips, 0);
        EXPECT_GE(opponent.chips, 0);
    }
}

// An all-in for less than the other seat already has in leaves a negative to-call: the other seat
// gets the difference back (from its pile before the flop, from the pot after it) instead of a turn.
TEST_F(TableRulesTest, ASeatWithMoreInThanAnAllInOpponentGetsTheUnmatchedChipsBack)
{
    // before the flop the player has 1000 in front; the opponent goes all-in for 300 in all
    StartHand(5000, 300, 1);
    opponent.lastAction = ACTION_CALL; // the opponent on the button called the big blind
    tableState.toCall = 0;
    tableState.betBoxAmount = 800;
    ApplyPlayerAction(ACTION_RAISE, false);
    MoveChips();
    ASSERT_EQ(player.betPile, 1000);
    ApplyOpponentDecision(ACTION_ALL_IN, 0, 1.5f);
    MoveChips();
    ASSERT_EQ(tableState.toCall, -700);
    EXPECT_FALSE(ReturnUnmatchedChips(SEAT_OPPONENT)); // the all-in seat itself is skipped instead
    EXPECT_TRUE(ReturnUnmatchedChips(SEAT_PLAYER));
    EXPECT_EQ(player.chips, 4700);
    EXPECT_EQ(player.betPile, 300);
    EXPECT_EQ(tableState.toCall, 0);
    EXPECT_EQ(ChipsAtTable(), 5300);
    EXPECT_FALSE(ReturnUnmatchedChips(SEAT_PLAYER)); // nothing left to give back

    // after the flop the opponent bets 500 and the player, with 400 left, goes all-in
    SetUp();
    StartHand(600, 2600, 1);
    ApplyOpponentDecision(ACTION_CALL, 0, 1.5f);
    MoveChips();
    ToFlop();
    ApplyOpponentDecision(ACTION_BET, 500, 1.5f);
    MoveChips();
    EXPECT_FALSE(ReturnUnmatchedChips(SEAT_PLAYER)); // facing a bet, not an all-in: the player decides
    ApplyPlayerAction(ACTION_ALL_IN, false);
    MoveChips();
    ASSERT_EQ(tableState.toCall, -100);
    EXPECT_TRUE(ReturnUnmatchedChips(SEAT_OPPONENT));
    EXPECT_EQ(opponent.chips, 2000);
    EXPECT_EQ(tableState.pot, 1200);
    EXPECT_EQ(tableState.toCall, 0);
    EXPECT_EQ(ChipsAtTable(), 3200);
}

TEST_F(TableRulesTest, AfterTheFlopAShortCallOrAllInLeavesNoUncalledChips)
{
    // after the flop the piles go to the pot at once, so the round's bets are compared, not the piles
    StartHand(3000, 1000, 0);
    ApplyPlayerAction(ACTION_CALL, false);
    MoveChips();
    ToFlop();
    tableState.betBoxAmount = 2000;
    tableState.betUnit = 200;
    ApplyPlayerAction(ACTION_BET, false);
    MoveChips();
    ASSERT_EQ(player.chips, 800);
    ApplyOpponentDecision(ACTION_CALL, 0, 1.5f); // 800 chips against a bet of 2000
    MoveChips();
    EXPECT_EQ(opponent.chips, 0);
    EXPECT_EQ(player.chips, 2000);
    EXPECT_EQ(tableState.pot, 2000);
    EXPECT_EQ(player.lastAction, ACTION_ALL_IN);
    EXPECT_EQ(ChipsAtTable(), 4000);
}

TEST_F(TableRulesTest, BetBoxReachesItsMaximumAndARaiseThereIsAllIn)
{
    StartHand(1700, 1500, 1); // the player posted 200; 1500 left
    opponent.lastAction = ACTION_RAISE;
    tableState.toCall = 200;
    EXPECT_EQ(BetBoxMaximum(), 1300);
    tableState.betBoxAmount = BetBoxMaximum();
    ApplyPlayerAction(ACTION_RAISE, false);
    EXPECT_EQ(player.lastAction, ACTION_ALL_IN);
    EXPECT_EQ(player.pending, 1500);
    EXPECT_EQ(tableState.toCall, 1300);
}

TEST_F(TableRulesTest, OfferedButtonsAndTheAutomaticPress)
{
    auto bits = [](std::initializer_list<int32_t> codes)
    {
        uint32_t b = 0;
        for (int32_t c : codes)
            b |= ButtonBit(c);
        return b;
    };
    // before the flop, the player on the button (small blind), nothing raised
    StartHand(1600, 1600, 0);
    EXPECT_EQ(OfferedButtons(), bits({ACTION_FOLD, ACTION_CALL, ACTION_RAISE, ACTION_ALL_IN}));
    EXPECT_EQ(AutomaticButton(OfferedButtons()), ACTION_CALL);

    // before the flop, the opponent on the button called
    SetUp();
    StartHand(1600, 1600, 1);
    opponent.lastAction = ACTION_CALL;
    tableState.toCall = 0;
    EXPECT_EQ(OfferedButtons(), bits({ACTION_CHECK, ACTION_BET, ACTION_RAISE, ACTION_ALL_IN}));
    EXPECT_EQ(AutomaticButton(OfferedButtons()), ACTION_CHECK);

    // after the flop with nothing to call and fewer chips than the big blind
    SetUp();
    StartHand(350, 1600, 0);
    ApplyPlayerAction(ACTION_CALL, false);
    MoveChips();
    ToFlop();
    ASSERT_EQ(player.chips, 150);
    EXPECT_EQ(OfferedButtons(), bits({ACTION_ALL_IN, ACTION_FOLD}));
    EXPECT_EQ(AutomaticButton(OfferedButtons()), ACTION_FOLD);

    // after the flop facing a bet
    opponent.chips = 1000;
    player.chips = 1200;
    tableState.toCall = 200;
    EXPECT_EQ(OfferedButtons(), bits({ACTION_CALL, ACTION_RAISE, ACTION_ALL_IN, ACTION_FOLD}));
}

TEST_F(TableRulesTest, ForcedAllInMatchesTheShortSeatsTotal)
{
    // the player holds the button; the opponent has 50 left after its big blind: too short to play on
    StartHand(1600, 250, 0);
    EXPECT_FALSE(PlayerForcedAllIn());
    EXPECT_TRUE(OpponentForcedAllIn());
    MoveChips();
    EXPECT_EQ(opponent.chips, 0);
    EXPECT_EQ(opponent.betPile, 250);
    EXPECT_EQ(player.betPile, 250); // the small blind and 150 more: no more than the opponent has in all
    EXPECT_STREQ(opponent.speech, "ALL IN!");
    EXPECT_EQ(ChipsAtTable(), 1850);
}

TEST_F(TableRulesTest, AllInSeatSkippedInTheRoundGetsNothingUncalled)
{
    StartHand(3000, 1000, 0);
    ApplyPlayerAction(ACTION_CALL, false);
    MoveChips();
    ToFlop();
    ApplyOpponentDecision(ACTION_ALL_IN, 0, 1.5f);
    MoveChips();
    tableState.betBoxAmount = 600;
    ApplyPlayerAction(ACTION_RAISE, false); // 800 to call, raised by 600 against nothing left
    MoveChips();
    SettleSkippedSeat(SEAT_OPPONENT);
    EXPECT_EQ(player.chips, 2000);
    EXPECT_EQ(tableState.pot, 2000);
    EXPECT_EQ(tableState.toCall, 0);
}

// Committed chips reach the bet piles in the frame after the action; before the flop the piles
// grow, from the first burn on a pile stands one frame and then goes into the pot, telling the
// display where it went. The chips at the table stay the same at every frame, and the score
// takes only the rises of the player's stack.
TEST_F(TableRulesTest, ChipFlowMovesCommittedChipsThroughThePilesAndKeepsEveryChip)
{
    STableState& t = tableState;
    t.state = TABLE_BETTING;
    player.chips = opponent.chips = 1600;
    t.dealer = 1;
    t.preflop = true;
    PostBlinds(); // the opponent on the button posts the small blind
    EXPECT_EQ(player.chips, 1600) << "an action only commits chips";
    auto frame = [&t]()
    {
        StepChipFlow();
        EXPECT_EQ(ChipsAtTable(), 3200);
        for (const SSeat& s : t.seats)
            EXPECT_TRUE(s.chips >= 0 && s.pending >= 0 && s.betPile >= 0 && s.pending <= s.chips);
    };
    frame();
    EXPECT_EQ(t.score, 1600) << "the opening stack is the first rise";
    EXPECT_EQ(player.chips, 1400);
    EXPECT_EQ(player.betPile, 200);
    EXPECT_EQ(opponent.betPile, 100);
    EXPECT_TRUE(player.betPileShown && opponent.betPileShown);

    ApplyOpponentDecision(ACTION_RAISE, 200, 1.5f); // 100 to call and 200 more
    frame();
    EXPECT_EQ(opponent.betPile, 400);
    EXPECT_EQ(opponent.inFront, 400);
    frame();
    EXPECT_EQ(t.pot, 0) << "nothing is collected before the flop";
    EXPECT_EQ(opponent.pileGoneTo, -1);

    // the first burn: both piles go to the pot in one frame
    t.preflop = false;
    t.collect = true;
    frame();
    EXPECT_EQ(t.pot, 600);
    for (const SSeat& s : t.seats)
    {
        EXPECT_FALSE(s.betPileShown);
        EXPECT_EQ(s.inFront, 0);
        EXPECT_EQ(s.pileGoneTo, kPileToPot);
    }

    // after the flop a bet stands in front of its seat for one frame, then joins the pot
    player.pileGoneTo = opponent.pileGoneTo = -1;
    CommitChips(SEAT_PLAYER, 300, "BET", false);
    frame();
    EXPECT_EQ(player.betPile, 300);
    EXPECT_EQ(t.pot, 600);
    frame();
    EXPECT_EQ(t.pot, 900);
    EXPECT_EQ(player.chips, 1100);
    EXPECT_EQ(t.score, 1600) << "falls of the stack take nothing from the score";

    // the pot won: the rise counts
    player.chips += t.pot;
    t.pot = 0;
    frame();
    EXPECT_EQ(t.score, 2500);
}

// A hand over before the flop: the piles go to the winner's stack; a pile left standing at the end
// of a hand goes back to its owner.
TEST_F(TableRulesTest, PilesLeftAtTheEndOfAHandGoToTheWinnerOrBackToTheirOwner)
{
    StartHand(1600, 1600, 1);
    SendBetPilesToSeat(SEAT_OPPONENT);
    EXPECT_EQ(opponent.chips, 1800);
    EXPECT_EQ(player.chips, 1400);
    EXPECT_EQ(player.pileGoneTo, SEAT_OPPONENT);
    EXPECT_EQ(opponent.pileGoneTo, SEAT_OPPONENT);
    EXPECT_EQ(player.betPile + opponent.betPile, 0);

    SetUp();
    StartHand(1600, 1600, 1);
    ClearBetPiles();
    EXPECT_EQ(player.chips, 1600);
    EXPECT_EQ(opponent.chips, 1600);
    EXPECT_FALSE(player.betPileShown || opponent.betPileShown);
    EXPECT_EQ(ChipsAtTable(), 3200);
}

// The decision timer: 25 steps of a 25th of the decision time each once the player's timer runs;
// when they are used up the timer stops, which makes the turn press for the player. A press in
// time stops it at once.
TEST_F(TableRulesTest, DecisionTimerRunsOutAfterItsTwentyFiveSteps)
{
    Clock::UseVirtualClock(true);
    STableState& t = tableState;
    player.decisionTimeLimit = 5; // 0.2 s a step
    player.timerRunning = true;
    StepDecisionTimer();
    EXPECT_TRUE(t.decisionTimerOn);
    for (int32_t step = 1; step <= kDecisionSteps; ++step)
    {
        Clock::AdvanceVirtualClockMs(199);
        StepDecisionTimer();
        EXPECT_EQ(t.decisionSteps, step - 1) << "not before 0.2 s";
        Clock::AdvanceVirtualClockMs(2);
        StepDecisionTimer();
        EXPECT_EQ(t.decisionSteps, step);
        ASSERT_TRUE(player.timerRunning);
    }
    Clock::AdvanceVirtualClockMs(201);
    StepDecisionTimer();
    EXPECT_FALSE(player.timerRunning) << "the decision has run out";
    EXPECT_FALSE(t.decisionTimerOn);

    // a press in time
    player.timerRunning = true;
    StepDecisionTimer();
    Clock::AdvanceVirtualClockMs(1000);
    StepDecisionTimer();
    player.timerRunning = false;
    StepDecisionTimer();
    EXPECT_FALSE(t.decisionTimerOn);
    Clock::UseVirtualClock(false);
}

} // namespace
