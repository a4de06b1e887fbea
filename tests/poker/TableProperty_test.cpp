// Many whole games with random presses and the real opponent, in every payout band: after every
// frame no chip has been made or lost, no stack is negative and the state is in range; every game
// ends within a bounded number of frames; the hand history agrees with itself and with the table;
// and no hand ends with a fold by the seat that had more chips in.
#include "app/EngineCore.h"
#include "cabinet/Journal.h"
#include "screens/SceneSetUp.h"
#include "poker/Blinds.h"
#include "game/HandHistoryLines.h"
#include "poker/Opponent.h"
#include "poker/TableRules.h"
#include "tools/support/TableDriver.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

const char* const kPressable[] = {"RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET", "+"};

// How a simulated player presses: the weight of each button of kPressable, and how often it
// presses at all in a frame of its turn (else the decision timer presses for it).
struct SPolicy
{
    int32_t weights[7];
    int32_t pressOneIn;
};
const SPolicy kPolicies[] = {
    {{1, 1, 1, 1, 1, 1, 1}, 10},  // anything
    {{2, 6, 1, 0, 6, 2, 3}, 10},  // careful: no all-in, rare folds
    {{1, 1, 1, 1, 1, 1, 1}, 150}, // mostly away: the timer presses
};

struct SRun
{
    std::mt19937 random;
    const SPolicy* policy = &kPolicies[0];
    int64_t badFrames = 0; // frames that broke an invariant
    std::string firstFault;
};
SRun* run = nullptr;

int32_t Chance(int32_t oneIn)
{
    return std::uniform_int_distribution<int32_t>(0, oneIn - 1)(run->random) == 0;
}

void RandomPresses(CTableDriver& d)
{
    const STableState& t = tableState;
    if (t.state == TABLE_CUT && Chance(8))
        d.PressAnywhere();
    else if (t.state == TABLE_PLAYER_TURN && Chance(run->policy->pressOneIn))
    {
        const int32_t* w = run->policy->weights;
        std::discrete_distribution<int32_t> pick(w, w + 7);
        d.Press(kPressable[pick(run->random)]);
    }
    else if (Chance(200))
        d.PressAnywhere(); // a press that hits nothing
}

// An opponent that folds to anything a third of the time, so that games climb the ladder and pay.
int32_t WeakOpponent(const SOpponentView& view, int32_t* amount)
{
    if (view.opponentLastAction != ACTION_ALL_IN && Chance(3))
        return ACTION_FOLD;
    return DecideOpponentAction(view, amount);
}

void Fault(CTableDriver& d, const char* what)
{
    if (run->badFrames++ == 0)
        run->firstFault = std::string(what) + " at frame " + std::to_string(d.Frames()) + " in state " +
                          std::to_string(tableState.state);
}

void CheckFrame(CTableDriver& d)
{
    const STableState& t = tableState;
    int32_t sum = t.pot;
    for (const SSeat& s : t.seats)
    {
        sum += s.chips + s.pending + s.betPile;
        if (s.chips < 0 || s.pending < 0 || s.betPile < 0)
            Fault(d, "negative chips");
    }
    if (t.pot < 0)
        Fault(d, "negative pot");
    if (t.state >= TABLE_NEXT_HAND && sum != 2 * StartingStackAt(t.ladderIndex))
        Fault(d, "chips made or lost");
    if (t.state < TABLE_LADDER_INTRO || t.state > TABLE_SHOWDOWN || t.bettingStep < 0 || t.bettingStep > 3 ||
        t.playerStep < 0 || t.playerStep > 3 || t.awardStep < 0 || t.awardStep > 4 || t.showdownStep < 0 ||
        t.showdownStep > 3 || t.opponentStep < 0 || t.opponentStep > 1 || t.ladderIndex < 0 ||
        t.ladderIndex > kTableRungs)
        Fault(d, "state out of range");
}

int32_t Sum(const SHandRecord& hand, int32_t seat)
{
    int32_t sum = 0;
    for (const SHandAction& a : hand.actions)
        if (a.seat == seat)
            sum += a.amount;
    return sum;
}

// The history of one game against itself and the table's end.
void CheckHistory(const std::vector<SHistoryLine>& lines, int32_t game)
{
    std::vector<const SHandRecord*> hands;
    const SGameRecord* closing = nullptr;
    for (const SHistoryLine& line : lines)
        if (line.isGame && line.game.game == game)
            closing = &line.game;
        else if (!line.isGame && line.hand.game == game)
            hands.push_back(&line.hand);
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->tablesBeaten, tableState.ladderIndex);
    EXPECT_EQ(closing->score, tableState.score);
    EXPECT_EQ(closing->ended, tableState.endedBy);
    EXPECT_EQ(closing->prize, tableState.prizePaid);
    for (size_t i = 0; i < hands.size(); ++i)
    {
        const SHandRecord& h = *hands[i];
        SCOPED_TRACE(testing::Message() << "game " << game << " hand " << h.hand);
        EXPECT_EQ(h.hand, static_cast<int32_t>(i + 1));
        EXPECT_EQ(h.pot, Sum(h, 0) + Sum(h, 1));
        for (int32_t seat : {0, 1})
            EXPECT_EQ(h.stacksAfter[seat], h.stacks[seat] - Sum(h, seat) + ChipsWon(h, seat));
        // a fold gives up only matched chips: a seat with more in than the other is never asked
        if (h.ended == "fold" && (h.winner == WINNER_PLAYER || h.winner == WINNER_OPPONENT))
        {
            EXPECT_LE(Sum(h, 1 - h.winner), Sum(h, h.winner));
        }
        EXPECT_EQ(h.cards[0].size(), h.cards[1].size());
        EXPECT_TRUE(h.board.empty() || h.board.size() >= 3);
        EXPECT_EQ(h.burn.size(), h.board.empty() ? h.burn.size() : h.board.size() - 2);
        if (i + 1 < hands.size() && hands[i + 1]->table == h.table)
        {
            EXPECT_EQ(hands[i + 1]->stacks[0], h.stacksAfter[0]);
            EXPECT_EQ(hands[i + 1]->stacks[1], h.stacksAfter[1]);
        }
    }
    if (!hands.empty() && closing->ended == "lost")
    {
        EXPECT_EQ(hands.back()->stacksAfter[0], 0);
    }
}

} // namespace

namespace
{

struct STotals
{
    int32_t tablesBeaten = 0, hands = 0, prizes = 0;
};

// Plays the games of seeds first..last, checking every frame and each game's history.
void PlayRandomGames(uint32_t first, uint32_t last, STotals& totals)
{
    const float meters[] = {2500, 1500, 500, -1000, -3000}; // payout bands 0 to 4
    for (uint32_t seed = first; seed <= last; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        SRun state;
        state.random.seed(seed);
        state.policy = &kPolicies[seed % 3];
        run = &state;
        journal.CountGameStart(0);
        CTableDriver driver;
        CTableDriver::SOptions options;
        options.seed = seed;
        options.mainMeter = meters[seed % 5];
        options.maxFrames = 500000;
        if (seed % 4 == 3)
            options.opponent = WeakOpponent;
        driver.Play(options, RandomPresses, CheckFrame);
        run = nullptr;
        EXPECT_FALSE(driver.HitFrameLimit());
        EXPECT_EQ(state.badFrames, 0) << state.firstFault;
        EXPECT_EQ(std::string(engineCore.LastLogLine()).find("[ Table ]"), std::string::npos)
            << engineCore.LastLogLine();

        std::vector<SHistoryLine> lines;
        int32_t skipped = 0;
        ASSERT_TRUE(ReadHandHistory(HandHistoryPath(), lines, &skipped));
        EXPECT_EQ(skipped, 0);
        CheckHistory(lines, journal.Total("Total Game Plays"));
        totals.tablesBeaten += tableState.ladderIndex;
        totals.prizes += tableState.prizePaid > 0;
        totals.hands += tableState.handNumber;
    }
}

} // namespace

TEST(TableProperty, RandomGamesKeepEveryChipAndTheirHistory)
{
    CScratchFolder folder;
    STotals totals;
    PlayRandomGames(1, 45, totals);
    // the games were real: many hands, opponents beaten, prizes paid
    EXPECT_GT(totals.hands, 100);
    EXPECT_GT(totals.tablesBeaten, 0);
    EXPECT_GT(totals.prizes, 0);
}

// The same on the table scene with all its objects (the null device: nothing drawn), where chips
// fly between stacks, piles and pot over several frames.
TEST(TableProperty, RandomGamesOnTheTableSceneKeepEveryChip)
{
    CScratchFolder folder;
    ASSERT_TRUE(ScreenCapture::OpenDevice(800, 600, false));
    if (!ScreenCapture::UseBuiltMedia())
    {
        ScreenCapture::CloseDevice();
        GTEST_SKIP() << "media set not built";
    }
    ASSERT_TRUE(SetUpTableScene());
    std::filesystem::remove(HandHistoryPath()); // the build's media folder is the current folder
    STotals totals;
    PlayRandomGames(1, 3, totals);
    std::filesystem::remove(HandHistoryPath());
    TearDownTableScene();
    ScreenCapture::CloseDevice();
    EXPECT_GT(totals.hands, 10);
}
