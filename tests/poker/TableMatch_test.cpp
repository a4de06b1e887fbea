// Whole games through RunTable, headless on the virtual clock: scripted presses and, where a test
// needs particular decisions, a scripted opponent; arranged stacks and cards where a test needs a
// particular hand. The hand history written by the game is read back to see what happened.
#include "app/EngineCore.h"
#include "cabinet/HighScoreTable.h"
#include "poker/Blinds.h"
#include "poker/GameState.h"
#include "game/HandHistoryLines.h"
#include "poker/Opponent.h"
#include "poker/TableRules.h"
#include "tools/support/TableDriver.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

// What a scenario arranges, scripts and observes in hand 1.
struct SScenario
{
    int32_t dealerBefore = 0; // the dealer before hand 1's button passes (1: the player gets it)
    int32_t chips[2] = {1600, 1600};
    std::vector<const char*> cards; // dealt in order from deal step 0 of hand 1
    int32_t stopAfterHands = 1;     // quit once this many hands are recorded
    // the player's buttons by street, tried in order, one press per turn; none: no press
    std::vector<const char*> player[4];
    int32_t plusPresses = 0;  // "+" presses before the player's first button
    int32_t opponent[4] = {}; // the opponent's decision by street (CHECK becomes CALL facing a bet)
    int32_t amount = 200;     // of the opponent's RAISE and BET
    int32_t facingAllIn = 0;  // the opponent's decision when the player is all-in (0: the street's)
    CTableDriver::FrameCallback extra = nullptr; // more work before each step

    bool arranged = false, stacked = false;
    int32_t turns = 0;            // turns taken in hand 1
    bool potStayedZero = true;    // the pot stayed 0 in hand 1's award
    int32_t preflopPiles[2] = {}; // the bet piles when hand 1's first betting round began
    int32_t firstToAct = -1, flopToAct = -1;
    bool askedFacingAllIn = false; // a seat took a turn in hand 1 while the other was all-in
    bool chipsKept = true;         // the chips at the table stayed the arranged stacks' in hand 1
    bool revealedEarly = false;    // the opponent's cards were turned up before hand 1's showdown
};

SScenario* scenario = nullptr;

void BeforeStep(CTableDriver& d)
{
    STableState& t = tableState;
    SScenario& s = *scenario;
    if (t.state == TABLE_CUT && t.cutStep == 0)
        d.PressAnywhere();
    if (t.state == TABLE_NEXT_HAND && t.handNumber == 0 && !s.arranged)
    {
        s.arranged = true;
        t.dealer = s.dealerBefore;
        t.seats[SEAT_PLAYER].chips = s.chips[0];
        t.seats[SEAT_OPPONENT].chips = s.chips[1];
        t.matchChips = s.chips[0] + s.chips[1]; // the arranged stacks are this match's chips
    }
    if (t.state == TABLE_DEALING && t.dealStep == 0 && t.handNumber == 1 && !s.stacked)
    {
        s.stacked = true;
        d.StackDeck(s.cards);
    }
    if (!handRecordOpen && t.handNumber >= s.stopAfterHands)
        engineCore.quitRequested = true;
    if (s.extra)
        s.extra(d);
    if (t.state != TABLE_PLAYER_TURN || t.playerStep != 2)
        return;
    if (s.plusPresses > 0 && d.IsShown("+"))
    {
        --s.plusPresses;
        d.Press("+");
        return;
    }
    for (const char* name : s.player[CurrentStreet()])
        if (d.Press(name))
            return;
}

void Observe(CTableDriver&)
{
    const STableState& t = tableState;
    SScenario& s = *scenario;
    if (t.handNumber != 1)
        return;
    if (t.state == TABLE_AWARD && t.pot != 0)
        s.potStayedZero = false;
    if (t.state == TABLE_BETTING && t.preflop && s.firstToAct < 0)
    {
        s.firstToAct = t.toAct;
        s.preflopPiles[0] = t.seats[SEAT_PLAYER].betPile;
        s.preflopPiles[1] = t.seats[SEAT_OPPONENT].betPile;
    }
    if (t.state == TABLE_BETTING && t.collect && !t.turnDealt && s.flopToAct < 0)
        s.flopToAct = t.toAct;
    if ((t.state == TABLE_PLAYER_TURN && t.seats[SEAT_OPPONENT].lastAction == ACTION_ALL_IN) ||
        (t.state == TABLE_OPPONENT_TURN && t.seats[SEAT_PLAYER].lastAction == ACTION_ALL_IN))
        s.askedFacingAllIn = true;
    if (handRecordOpen && ChipsAtTable() != s.chips[0] + s.chips[1])
        s.chipsKept = false;
    if (t.state != TABLE_SHOWDOWN && t.opponentCardsShown)
        s.revealedEarly = true;
}

int32_t ScriptedOpponent(const SOpponentView& view, int32_t* amount)
{
    int32_t street = view.preflop ? 0 : view.playerCount - 4; // 5, 6, 7 cards: flop, turn, river
    int32_t code = scenario->opponent[street < 0 ? 0 : street];
    if (view.playerLastAction == ACTION_ALL_IN && scenario->facingAllIn)
        code = scenario->facingAllIn;
    if (code == ACTION_CHECK && view.toCall != 0)
        code = ACTION_CALL;
    if (amount)
        *amount = scenario->amount;
    return code;
}

class TableMatchTest : public ::testing::Test
{
protected:
    void Play(SScenario& s, bool scriptedOpponent)
    {
        scenario = &s;
        std::filesystem::remove(HandHistoryPath()); // only this game's hands
        CTableDriver::SOptions options;
        options.maxFrames = 20000;
        if (scriptedOpponent)
            options.opponent = ScriptedOpponent;
        driver.Play(options, BeforeStep, Observe);
        scenario = nullptr;
        EXPECT_FALSE(driver.HitFrameLimit())
            << "state " << tableState.state << " award " << tableState.awardStep << " deal "
            << tableState.dealStep << " betting " << tableState.bettingStep << " hand "
            << tableState.handNumber;
        std::vector<SHistoryLine> lines;
        ASSERT_TRUE(ReadHandHistory(HandHistoryPath(), lines));
        hands.clear();
        for (const SHistoryLine& line : lines)
            if (line.isGame)
                game = line.game;
            else
                hands.push_back(line.hand);
        ASSERT_FALSE(hands.empty());
    }

    static Lines Actions(const SHandRecord& hand, int32_t street)
    {
        Lines out;
        for (const SHandAction& a : hand.actions)
            if (a.street == street)
                out.push_back(std::string(a.seat == SEAT_PLAYER ? "p " : "o ") + a.action + " " +
                              std::to_string(a.amount) + (a.automatic ? " auto" : ""));
        return out;
    }

    CScratchFolder folder;
    CTableDriver driver;
    std::vector<SHandRecord> hands;
    SGameRecord game;
};

} // namespace

TEST_F(TableMatchTest, FirstHandBlindsAndOrder)
{
    SScenario s; // the button passes from the player to the opponent, as in every game's first hand
    for (auto& street : s.player)
        street = {"CHECK", "CALL"};
    s.opponent[0] = s.opponent[1] = s.opponent[2] = s.opponent[3] = ACTION_CHECK;
    Play(s, true);
    EXPECT_EQ(hands[0].dealer, 1);
    EXPECT_EQ(s.preflopPiles[SEAT_OPPONENT], 100);
    EXPECT_EQ(s.preflopPiles[SEAT_PLAYER], 200);
    EXPECT_EQ(s.firstToAct, 1); // the small blind on the button acts first before the flop
    EXPECT_EQ(s.flopToAct, 0);  // the big blind first after it
    EXPECT_EQ(Actions(hands[0], STREET_PREFLOP), (Lines{"o SB 100", "p BB 200", "o CALL 100", "p CHECK 0"}));
}

TEST_F(TableMatchTest, SmallBlindOfExactlyTheBlindPlaysAllInWithoutBetting)
{
    SScenario s;
    s.dealerBefore = 1; // the player gets the button and posts the small blind with all it has
    s.chips[0] = 100;
    s.chips[1] = 3100;
    Play(s, false);
    EXPECT_EQ(Actions(hands[0], STREET_PREFLOP), (Lines{"p ALL IN 100", "o ALL IN 100"}));
    EXPECT_EQ(hands[0].actions.size(), 2u);
    EXPECT_EQ(hands[0].board.size(), 5u);
    EXPECT_TRUE(hands[0].showdown);
    EXPECT_EQ(hands[0].pot, 200);
}

TEST_F(TableMatchTest, PreflopFoldSendsBothPilesToTheWinnersStack)
{
    SScenario s;
    s.dealerBefore = 1; // the player on the button completes the small blind, the opponent folds
    s.player[0] = {"CALL"};
    s.opponent[0] = ACTION_FOLD;
    Play(s, true);
    EXPECT_TRUE(s.potStayedZero);
    EXPECT_EQ(hands[0].winner, WINNER_PLAYER);
    EXPECT_EQ(hands[0].ended, "fold");
    EXPECT_EQ(hands[0].pot, 400);
    EXPECT_EQ(hands[0].stacksAfter[0], 1800);
    EXPECT_EQ(hands[0].stacksAfter[1], 1400);
}

TEST_F(TableMatchTest, SplitPotOf300GivesEachSeat150)
{
    SScenario s; // the player, big blind with 150 chips, is all-in at once; the board plays for both
    s.chips[0] = 150;
    s.chips[1] = 3050;
    s.cards = {"2c", "2d", "3d", "3c", "4h", "As", "Ks", "Qs", "5h", "Js", "6h", "Ts"};
    Play(s, false);
    EXPECT_EQ(hands[0].winner, WINNER_SPLIT);
    EXPECT_EQ(hands[0].pot, 300);
    EXPECT_EQ(hands[0].hands[0], "Royal Flush");
    EXPECT_EQ(hands[0].stacksAfter[0], 150);
    EXPECT_EQ(hands[0].stacksAfter[1], 3050);
}

TEST_F(TableMatchTest, ReshuffleAt19CardsKeepsTheDealer)
{
    SScenario s;
    s.stopAfterHands = 3;
    s.opponent[0] = ACTION_FOLD; // each hand ends at the opponent's first decision
    s.extra = [](CTableDriver&)
    {
        STableState& t = tableState;
        static bool done = false;
        if (t.state == TABLE_NEXT_HAND && t.handNumber == 1 && !done)
        {
            done = true;
            t.deck.used = kDeckSize - 19;
        }
    };
    Play(s, true);
    ASSERT_GE(hands.size(), 3u);
    EXPECT_TRUE(hands[0].reshuffled); // the game's first deck
    EXPECT_TRUE(hands[1].reshuffled);
    EXPECT_FALSE(hands[2].reshuffled);
    EXPECT_EQ(hands[1].dealer, hands[0].dealer);
    EXPECT_NE(hands[2].dealer, hands[1].dealer);
}

TEST_F(TableMatchTest, BettingRoundsEndWhenBothActedAndNothingIsToCall)
{
    SScenario s; // the opponent on the button
    s.player[0] = {"CHECK"};
    s.player[1] = {"CHECK"};
    s.player[2] = {"BET"};
    s.player[3] = {"BET", "CALL"};
    s.opponent[0] = ACTION_CALL;
    s.opponent[1] = ACTION_CHECK;
    s.opponent[2] = ACTION_CALL;
    s.opponent[3] = ACTION_RAISE;
    Play(s, true);
    const SHandRecord& hand = hands[0];
    EXPECT_EQ(Actions(hand, STREET_FLOP), (Lines{"p CHECK 0", "o CHECK 0"}));
    EXPECT_EQ(Actions(hand, STREET_TURN), (Lines{"p BET 200", "o CALL 200"}));
    EXPECT_EQ(Actions(hand, STREET_RIVER), (Lines{"p BET 200", "o RAISE 400", "p CALL 200"}));
    EXPECT_TRUE(hand.showdown);
    EXPECT_EQ(hand.pot, 400 + 400 + 800);
}

TEST_F(TableMatchTest, BetBoxStopsAtItsMaximumAndARaiseThereIsAllIn)
{
    SScenario s; // 1400 behind after the big blind, nothing to call: the box tops out at 1400
    s.player[0] = {"RAISE"};
    s.plusPresses = 20;
    s.opponent[0] = ACTION_CALL;
    s.extra = [](CTableDriver& d)
    {
        const STableState& t = tableState;
        if (t.state == TABLE_PLAYER_TURN && t.playerStep == 2 && scenario->plusPresses == 0 && d.IsShown("+"))
        {
            EXPECT_EQ(t.betBoxAmount, 1400);
            EXPECT_TRUE(t.betPlusGreyed);
        }
    };
    s.opponent[1] = ACTION_FOLD;
    Play(s, true);
    EXPECT_EQ(Actions(hands[0], STREET_PREFLOP).at(3), "p ALL IN 1400");
}

// A seat all-in for less than the other seat already has in: the other seat is never asked (it
// could only fold chips that were never matched, or call for less than nothing), gets its unmatched
// chips back, and the hand runs out to the showdown. From both seats, before and after the flop;
// asked, the scripted opponent would fold and the idle player's timer would press FOLD or CALL.
TEST_F(TableMatchTest, ASeatWithMoreInThanAnAllInOpponentIsNotAskedAndGetsTheUnmatchedChipsBack)
{
    struct SCase
    {
        const char* what;
        int32_t chips[2];
        void (*script)(SScenario& s); // presses and decisions (the opponent holds the button)
        int32_t street;
        Lines actions;  // hand 1's actions on that street
        int32_t each;   // what each seat has in the pot at the end
        int32_t moreIn; // the seat that had more in than the all-in seat
        bool revealed;  // the opponent's cards turned up as soon as the hand runs out
    };
    const SCase cases[] = {
        {"preflop: the player raised to 1000, the opponent all-in for 300 in all",
         {2900, 300},
         [](SScenario& s)
         {
             s.plusPresses = 6; // the bet box grows from the big blind to 800
             s.player[0] = {"CALL", "RAISE"};
             s.extra = [](CTableDriver&)
             {
                 // first the opponent completes the small blind, then goes all-in
                 scenario->opponent[0] = tableState.raisesThisRound == 0 ? ACTION_CALL : ACTION_ALL_IN;
             };
         },
         STREET_PREFLOP,
         {"o SB 100", "p BB 200", "o CALL 100", "p RAISE 100", "o ALL IN 100"},
         300,
         SEAT_PLAYER,
         false},
        {"flop: the player bet 200, the opponent all-in for 100 and the player left alone",
         {2600, 300},
         [](SScenario& s)
         {
             s.player[1] = {"BET"}; // BET is not offered against an all-in: the timer would press FOLD
             s.opponent[1] = ACTION_ALL_IN;
         },
         STREET_FLOP,
         {"p BET 100", "o ALL IN 100"},
         300,
         SEAT_PLAYER,
         false},
        {"flop: the opponent bet 500, the player all-in for 400",
         {600, 2600},
         [](SScenario& s)
         {
             s.player[1] = {"CHECK", "ALL IN"};
             s.opponent[1] = ACTION_BET;
             s.amount = 500;
         },
         STREET_FLOP,
         {"p CHECK 0", "o BET 400", "p ALL IN 400"},
         600,
         SEAT_OPPONENT,
         true},
        {"preflop: the opponent raised to 700, the player all-in for 500",
         {500, 2700},
         [](SScenario& s)
         {
             s.player[0] = {"ALL IN"};
             s.opponent[0] = ACTION_RAISE;
             s.amount = 500;
         },
         STREET_PREFLOP,
         {"o SB 100", "p BB 200", "o RAISE 400", "p ALL IN 300"},
         500,
         SEAT_OPPONENT,
         true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SScenario s;
        s.chips[0] = c.chips[0];
        s.chips[1] = c.chips[1];
        s.opponent[0] = ACTION_CALL;
        s.facingAllIn = ACTION_FOLD;
        c.script(s);
        Play(s, true);
        const SHandRecord& hand = hands[0];
        EXPECT_EQ(Actions(hand, c.street), c.actions);
        for (const SHandAction& a : hand.actions)
            EXPECT_NE(a.action, "FOLD");
        EXPECT_FALSE(s.askedFacingAllIn);
        EXPECT_EQ(hand.ended, "showdown");
        EXPECT_EQ(hand.board.size(), 5u);
        int32_t in[2] = {};
        for (const SHandAction& a : hand.actions)
            in[a.seat] += a.amount;
        EXPECT_EQ(in[SEAT_PLAYER], c.each);
        EXPECT_EQ(in[SEAT_OPPONENT], c.each);
        EXPECT_EQ(hand.pot, 2 * c.each);
        // win or lose, the seat with more in kept everything above what the all-in seat matched
        EXPECT_GE(hand.stacksAfter[c.moreIn], c.chips[c.moreIn] - c.each);
        EXPECT_EQ(hand.stacksAfter[0] + hand.stacksAfter[1], c.chips[0] + c.chips[1]);
        EXPECT_TRUE(s.chipsKept);
        EXPECT_EQ(s.revealedEarly, c.revealed);
    }
}

TEST_F(TableMatchTest, DecisionTimerPressesForAnIdlePlayer)
{
    SScenario s; // no presses: CHECK when offered, else CALL
    s.opponent[0] = ACTION_CALL;
    s.opponent[1] = ACTION_BET;
    s.opponent[2] = s.opponent[3] = ACTION_CHECK;
    Play(s, true);
    EXPECT_EQ(Actions(hands[0], STREET_PREFLOP)[3], "p CHECK 0 auto");
    EXPECT_EQ(Actions(hands[0], STREET_FLOP), (Lines{"p CHECK 0 auto", "o BET 200", "p CALL 200 auto"}));
}

TEST_F(TableMatchTest, NobodyAtTheTableEndsTheGameAtARiver)
{
    SScenario s; // the timer presses for the player; by the flop 31 seconds have gone without a real press
    s.stopAfterHands = 2;
    for (int32_t& code : s.opponent)
        code = ACTION_CHECK;
    s.extra = [](CTableDriver&)
    {
        STableState& t = tableState;
        static bool done = false;
        if (t.state == TABLE_BETTING && t.collect && !done)
        {
            done = true;
            t.idleStopwatch.startCounter -= 31 * t.idleStopwatch.frequency;
        }
    };
    Play(s, true);
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].board.size(), 5u);
    EXPECT_EQ(game.ended, "idle");
    EXPECT_EQ(hands.back().ended, "idle");
    EXPECT_EQ(hands.back().winner, WINNER_NONE);
    EXPECT_EQ(game.prize, 0);
}

// Games in a row in one run: how a game ended (the player broke, or walked away with chips) must
// not change what the next game scores. Each second game below is the same idle game: the player
// never presses, loses the big blind and is idle by the river; its score is its opening stack.
TEST_F(TableMatchTest, AGameScoresTheSameWhateverThePreviousGameLeft)
{
    static bool idleShifted = false;
    auto idleGame = []
    {
        SScenario s;
        s.stopAfterHands = 99;
        for (int32_t& code : s.opponent)
            code = ACTION_CHECK;
        idleShifted = false;
        s.extra = [](CTableDriver&)
        {
            STableState& t = tableState;
            if (t.state == TABLE_BETTING && t.collect && !idleShifted)
            {
                idleShifted = true;
                t.idleStopwatch.startCounter -= 31 * t.idleStopwatch.frequency;
            }
        };
        return s;
    };
    auto brokeGame = []
    {
        SScenario s; // played to the showdown, then the player's chips go to the opponent
        s.stopAfterHands = 99;
        for (auto& street : s.player)
            street = {"CHECK", "CALL"};
        for (int32_t& code : s.opponent)
            code = ACTION_CHECK;
        s.extra = [](CTableDriver&)
        {
            SSeat* seats = tableState.seats;
            if (tableState.state == TABLE_AWARD && tableState.awardStep == 3 && seats[SEAT_PLAYER].chips > 0)
            {
                seats[SEAT_OPPONENT].chips += seats[SEAT_PLAYER].chips;
                seats[SEAT_PLAYER].chips = 0;
            }
        };
        return s;
    };
    struct SCase
    {
        const char* first;
        SScenario (*make)();
        const char* ended;
    } cases[] = {{"broke", +brokeGame, "lost"}, {"walked away", +idleGame, "idle"}};
    std::vector<int32_t> secondScores;
    for (const SCase& c : cases)
    {
        SScenario first = c.make();
        Play(first, true);
        EXPECT_EQ(game.ended, c.ended) << c.first;
        SScenario second = idleGame();
        highScoreTable = CHighScoreTable(); // empty: every score enters
        Play(second, true);
        ASSERT_EQ(game.ended, "idle") << c.first;
        EXPECT_EQ(game.score, tableState.score) << c.first;
        secondScores.push_back(game.score);
        // the hall of fame's new entry is this game's
        const SHighScoreEntry* entry = gameState.newHallOfFameEntry;
        ASSERT_NE(entry, nullptr) << c.first;
        EXPECT_EQ(entry->score, static_cast<uint32_t>(game.score)) << c.first;
    }
    EXPECT_EQ(secondScores[0], StartingStackAt(0)) << "after a game the player lost";
    EXPECT_EQ(secondScores[1], StartingStackAt(0)) << "after a game the player walked away from";
}

// Where the player's first turn puts its buttons (centres, design pixels): stacked upward from
// (742, 501) in the order FOLD, CHECK, CALL, BET, RAISE, ALL IN, each its height plus 6 above the
// one below; "+" 62 left of the bet box at x 654, which sits on the RAISE line and 25 lower as BET
// or CALL is offered with it.
TEST_F(TableMatchTest, TheFirstTurnStacksItsButtonsAndPutsTheBetBoxBesideRaise)
{
    struct SCase
    {
        int32_t dealerBefore;                 // 1: the player holds the button in hand 1
        std::vector<const char*> bottomToTop; // the offered buttons
    } cases[] = {{0, {"CHECK", "BET", "RAISE", "ALL IN"}}, {1, {"FOLD", "CALL", "RAISE", "ALL IN"}}};
    static STableState seen;
    for (const SCase& c : cases)
    {
        SScenario s;
        s.dealerBefore = c.dealerBefore;
        for (int32_t street = 0; street < 4; ++street)
        {
            s.opponent[street] = ACTION_CHECK;
            s.player[street] = {"FOLD", "CHECK"};
        }
        seen = STableState();
        s.extra = [](CTableDriver&)
        {
            const STableState& t = tableState;
            if (t.state == TABLE_PLAYER_TURN && t.playerStep == 2 && !seen.betPlus.shown)
                seen = t;
        };
        Play(s, true);
        ASSERT_TRUE(seen.betPlus.shown) << "dealer " << c.dealerBefore;
        float y = 501, raiseY = 0;
        uint32_t shown = 0;
        for (const char* name : c.bottomToTop)
        {
            const SButtonPlace& place = seen.buttons[CTableDriver::CodeOf(name) - ACTION_RAISE];
            ASSERT_TRUE(place.shown) << name;
            shown |= 1u << (CTableDriver::CodeOf(name) - ACTION_RAISE);
            EXPECT_FLOAT_EQ(place.left + place.width / 2, 742) << name;
            EXPECT_FLOAT_EQ(place.top + place.height / 2, y) << name;
            if (std::string(name) == "RAISE")
                raiseY = y;
            y -= place.height + 6;
        }
        for (int32_t i = 0; i < kActionButtonCount; ++i)
            EXPECT_EQ(seen.buttons[i].shown, (shown >> i & 1) != 0) << "button " << i;
        EXPECT_FLOAT_EQ(seen.betPlus.left + seen.betPlus.width / 2, 654 - 62);
        EXPECT_FLOAT_EQ(seen.betPlus.top + seen.betPlus.height / 2, raiseY + 25);
    }
}
