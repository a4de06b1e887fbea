// Whole matches through the table's rules alone: RunTable with no screen at all (an empty
// presenter but for a scripted player's presses), no video device and no media, the cabinet's
// services stood in for by a fixed ladder and a recorder of hands, prizes and the hall of fame.
// The oracle is the chips: after every frame the stacks, the piles and the pot hold exactly two
// starting stacks of the current rung (worked out from the blinds table, not from the table), no
// amount is negative, and every recorded hand moves chips only from one seat to the other.
#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "platform/Clock.h"
#include "poker/Blinds.h"
#include "poker/GameState.h"
#include "poker/Table.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// How the scripted player presses: the first offered of its list, or nothing (the decision timer
// then presses for it).
struct SPlayer
{
    const char* name;
    std::vector<int32_t> preference; // action codes, best first; empty: never presses
};

struct SMatch
{
    const SPlayer* player = nullptr;
    std::vector<SHandRecord> hands;
    std::vector<int32_t> prizesPaid;
    int32_t band = 0;
    int64_t frames = 0;
    int64_t badFrames = 0;
    std::string firstFault;
    bool hallOfFameAsked = false;
};
SMatch* match = nullptr;

const char* const kOpponents[kTableRungs] = {"TOOTHY",  "JAWS",    "KILLER",  "NIPPER", "FANGS",
                                             "GNASHER", "CHOMPER", "SNAPPER", "BITER",  "GULPER"};
// pence for beating each rung
constexpr int32_t kPrizes[kTableRungs] = {0, 0, 100, 200, 300, 400, 500, 1000, 2000, 5000};
constexpr int64_t kFrameLimit = 2000000;

int32_t ScriptedPress()
{
    const STableState& t = tableState;
    for (int32_t code : match->player->preference)
        if (t.offeredButtons & ButtonBit(code))
            return code;
    return PRESS_NONE;
}

void CheckFrame()
{
    const STableState& t = tableState;
    ++match->frames;
    int32_t rung = t.ladderIndex < kTableRungs ? t.ladderIndex : kTableRungs - 1;
    int32_t expected = 2 * StartingStackAt(rung);
    int32_t chips = t.pot;
    bool negative = t.pot < 0;
    for (const SSeat& s : t.seats)
    {
        chips += s.chips + s.betPile;
        negative = negative || s.chips < 0 || s.betPile < 0 || s.pending < 0 || s.pending > s.chips;
    }
    if (chips != expected || negative)
    {
        if (match->badFrames++ == 0)
        {
            char fault[160];
            std::snprintf(fault, sizeof fault, "frame %lld state %d: %d chips of %d, stacks %d/%d pot %d",
                          static_cast<long long>(match->frames), t.state, chips, expected, t.seats[0].chips,
                          t.seats[1].chips, t.pot);
            match->firstFault = fault;
        }
    }
    if (match->frames >= kFrameLimit)
        engineCore.quitRequested = true;
}

void PlayMatch(SMatch& m, uint32_t seed)
{
    match = &m;
    Clock::UseVirtualClock(true);
    engineCore.quitRequested = false;
    engineCore.SetRandomSeed(seed);
    videoDevice.AbandonFrame();
    videoDevice.SetFrameRate(25);
    inputs.Flush();
    ClearGameState();

    tablePresenter = STablePresenter{};
    tablePresenter.pollPress = ScriptedPress;
    tableServices = STableServices{};
    tableServices.payoutBand = []() { return match->band; };
    tableServices.buildLadder = [](STableRung(&ladder)[kTableRungs])
    {
        for (int32_t rung = 0; rung < kTableRungs; ++rung)
            ladder[rung] = STableRung{kOpponents[rung], kPrizes[rung]};
    };
    tableServices.awardPrize = [](int32_t pence)
    {
        match->prizesPaid.push_back(pence);
        return true;
    };
    tableServices.gameNumber = []() { return 7; };
    tableServices.hallOfFameRank = [](uint32_t)
    {
        match->hallOfFameAsked = true;
        return 99;
    };
    tableServices.addToHallOfFame = [](const char*, uint32_t) -> const SHighScoreEntry* { return nullptr; };
    tableServices.recordHand = [](const SHandRecord& hand) { match->hands.push_back(hand); };
    tableHooks = STableHooks{};
    tableHooks.enterName = []()
    { std::snprintf(gameState.playerName, sizeof gameState.playerName, "RULES"); };
    tableHooks.afterFrame = CheckFrame;

    RunTable();

    tableHooks = STableHooks{};
    tablePresenter = STablePresenter{};
    tableServices = STableServices{};
    engineCore.quitRequested = false;
    Clock::UseVirtualClock(false);
    match = nullptr;
}

const SPlayer kCaller = {"caller", {ACTION_CHECK, ACTION_CALL, ACTION_ALL_IN}};
const SPlayer kShover = {"shover", {ACTION_ALL_IN}};
const SPlayer kFolder = {"folder", {ACTION_CHECK, ACTION_FOLD}};
const SPlayer kAway = {"away", {}};

TEST(TableRulesMatch, WholeMatchesKeepEveryChipWithNoScreenAtAll)
{
    struct SCase
    {
        const SPlayer* player;
        int32_t band;
        uint32_t seed;
    };
    const SCase cases[] = {
        {&kCaller, 0, 1}, {&kCaller, 4, 2}, {&kShover, 2, 3}, {&kShover, 4, 4},
        {&kFolder, 1, 5}, {&kCaller, 2, 6}, {&kShover, 0, 7}, {&kAway, 3, 8},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.player->name << " band " << c.band << " seed " << c.seed);
        SMatch m;
        m.player = c.player;
        m.band = c.band;
        PlayMatch(m, c.seed);
        const STableState& t = tableState;

        EXPECT_EQ(m.badFrames, 0) << m.firstFault;
        ASSERT_LT(m.frames, kFrameLimit) << "the match never ended";
        EXPECT_STRNE(t.endedBy, "quit");
        ASSERT_FALSE(m.hands.empty());
        for (const SHandRecord& h : m.hands)
        {
            SCOPED_TRACE(testing::Message() << "hand " << h.hand << " at table " << h.table);
            EXPECT_EQ(h.game, 7);
            EXPECT_EQ(h.band, c.band);
            EXPECT_STREQ(h.opponent.c_str(), kOpponents[h.table]);
            if (h.ended == "idle")
                continue; // the idle end leaves the pot where it lies
            EXPECT_EQ(h.stacksAfter[0] + h.stacksAfter[1], h.stacks[0] + h.stacks[1]);
            int32_t won = h.stacksAfter[0] - h.stacks[0];
            if (h.winner == WINNER_PLAYER)
            {
                EXPECT_GE(won, 0);
            }
            else if (h.winner == WINNER_OPPONENT)
            {
                EXPECT_LE(won, 0);
            }
        }

        // the prize is the one of the last rung beaten, paid once, and only by a game that won one
        int32_t expectedPrize = t.ladderIndex > 0 ? kPrizes[t.ladderIndex - 1] : 0;
        if (std::string(t.endedBy) == "idle")
            expectedPrize = 0;
        EXPECT_EQ(t.prizePaid, expectedPrize);
        if (expectedPrize > 0)
        {
            EXPECT_EQ(m.prizesPaid, std::vector<int32_t>{expectedPrize});
        }
        else
        {
            EXPECT_TRUE(m.prizesPaid.empty());
        }
        EXPECT_EQ(m.hallOfFameAsked, t.score > 0);
    }
}

// A player who never presses: the decision timer presses for it (CHECK, CALL or FOLD), and as an
// automatic press is not a real one, the game ends idle at a river, 30 seconds after its start.
TEST(TableRulesMatch, AnAbsentPlayerIsPlayedForByTheTimerUntilTheIdleEnd)
{
    SMatch m;
    m.player = &kAway;
    m.band = 2;
    PlayMatch(m, 11);
    EXPECT_STREQ(tableState.endedBy, "idle");
    EXPECT_EQ(m.badFrames, 0) << m.firstFault;
    ASSERT_FALSE(m.hands.empty());
    EXPECT_EQ(m.hands.back().ended, "idle");
    for (const SHandRecord& h : m.hands)
        for (const SHandAction& a : h.actions)
            if (a.seat == SEAT_PLAYER && a.action != "SB" && a.action != "BB" && a.action != "ALL IN")
            {
                EXPECT_TRUE(a.automatic) << a.action;
            }
    EXPECT_TRUE(m.prizesPaid.empty());
}

} // namespace
