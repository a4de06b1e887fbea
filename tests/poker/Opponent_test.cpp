#include "app/EngineCore.h"
#include "poker/HandText.h"
#include "poker/Opponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kNonZero = -1;        // a draw that returns anything but 0
constexpr int32_t kNotWritten = -12345; // the amount when the decision leaves it alone

// One draw the decision is expected to make: Random(n) returning `result` (or any non-zero).
struct SDraw
{
    uint32_t n;
    int32_t result;
};

bool ScriptMatches(const std::vector<SDraw>& script)
{
    for (const SDraw& draw : script)
    {
        uint32_t r = engineCore.Random(draw.n);
        if (draw.result == kNonZero ? r == 0 : r != uint32_t(draw.result))
            return false;
    }
    return true;
}

// The first seed from which the shared generator makes exactly these draws.
uint32_t SeedFor(const std::vector<SDraw>& script)
{
    for (uint32_t seed = 1; seed < 50000000u; ++seed)
    {
        engineCore.SetRandomSeed(seed);
        if (ScriptMatches(script))
            return seed;
    }
    ADD_FAILURE() << "no seed for the draw script";
    return 1;
}

std::vector<CardCode> Cards(const char* text)
{
    std::vector<CardCode> cards;
    const char* p = text;
    while (*p)
    {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        CardCode card = 0;
        EXPECT_TRUE(ParseCardText(p, 2, card)) << text;
        cards.push_back(card);
        p += 2;
    }
    return cards;
}

// A situation: both hole cards and the board; chips and the rest at the start of ladder rung 0
// in payout band 2, nothing to call.
SOpponentView View(const char* opponentHole, const char* playerHole, const char* board)
{
    SOpponentView view;
    std::vector<CardCode> opponent = Cards(opponentHole), player = Cards(playerHole), shared = Cards(board);
    opponent.insert(opponent.end(), shared.begin(), shared.end());
    player.insert(player.end(), shared.begin(), shared.end());
    std::copy(opponent.begin(), opponent.end(), view.opponentCards);
    std::copy(player.begin(), player.end(), view.playerCards);
    view.opponentCount = int32_t(opponent.size());
    view.playerCount = int32_t(player.size());
    view.preflop = shared.empty();
    view.opponentChips = 1600;
    view.payoutBand = 2;
    return view;
}

struct SRow
{
    const char* name;
    const char* opponentHole;
    const char* playerHole;
    const char* board;
    std::function<void(SOpponentView&)> setup;
    std::vector<SDraw> draws;
    int32_t action;
    int32_t amount; // kNotWritten when the decision must not write it
};

void RunRows(const std::vector<SRow>& rows)
{
    for (const SRow& row : rows)
    {
        SOpponentView view = View(row.opponentHole, row.playerHole, row.board);
        row.setup(view);
        uint32_t seed = SeedFor(row.draws);
        engineCore.SetRandomSeed(seed);
        ScriptMatches(row.draws);
        uint32_t seedAfterScript = engineCore.GetRandomSeed();

        engineCore.SetRandomSeed(seed);
        int32_t amount = kNotWritten;
        int32_t action = DecideOpponentAction(view, &amount);
        EXPECT_EQ(action, row.action) << row.name;
        EXPECT_EQ(amount, row.amount) << row.name;
        EXPECT_EQ(engineCore.GetRandomSeed(), seedAfterScript) << row.name << ": not the scripted draws";
    }
}

// Players' hole cards with known scores: "Ac 8d" 60, "Qc Jd" 58, "Kc Qd" 61, "Ac Kd" 65,
// "Ac Jd" 64, "Jc 3d" 45, "Tc 5d" 44, "Tc 6d" 46, "9c 4d" 41, "9c 3d" 40, "9c 2d" 39, "7c 2d" 35,
// "6c 2h" 34, "3c 2d" 31.
auto Set(std::function<void(SOpponentView&)> f)
{
    return f;
}

} // namespace

TEST(Opponent, PreflopScoreTable)
{
    // every unordered pair of ranks has a row, in either order
    for (int32_t a = 0; a < 13; ++a)
        for (int32_t b = 0; b < 13; ++b)
        {
            int32_t score = PreflopScore(MakeCard(0, a), MakeCard(1, b));
            EXPECT_GE(score, 31) << a << "," << b;
            EXPECT_LE(score, 85) << a << "," << b;
            EXPECT_EQ(score, PreflopScore(MakeCard(2, b), MakeCard(3, a)));
            if (a != b)
            {
                EXPECT_EQ(PreflopScore(MakeCard(1, a), MakeCard(1, b)), score + 3);
            }
        }
    struct SCase
    {
        const char* cards;
        int32_t score;
    };
    for (SCase c : {SCase{"Kd Qd", 64}, SCase{"Kd Qc", 61}, SCase{"As Ah", 85}, SCase{"2c 2d", 50},
                    SCase{"3c 2d", 31}, SCase{"2h 3h", 34}, SCase{"Ac 5d", 58}, SCase{"Td 2c", 42},
                    SCase{"Td 3c", 42}, SCase{"Ts 9s", 55}, SCase{"7c 5d", 41}, SCase{"4c 3d", 34}})
    {
        std::vector<CardCode> cards = Cards(c.cards);
        EXPECT_EQ(PreflopScore(cards[0], cards[1]), c.score) << c.cards;
    }
    EXPECT_EQ(PreflopScore(0x0D, 0x00), 0); // not a card
}

TEST(Opponent, DecisionTimeTable)
{
    EXPECT_FLOAT_EQ(DecisionTime(2, 9), 1.0f);
    EXPECT_FLOAT_EQ(DecisionTime(0, 0), 1.5f);
    EXPECT_FLOAT_EQ(DecisionTime(0, 6), 0.75f);
    EXPECT_FLOAT_EQ(DecisionTime(1, 2), 1.5f);
    EXPECT_FLOAT_EQ(DecisionTime(2, 3), 2.5f);
    EXPECT_FLOAT_EQ(DecisionTime(3, 2), 2.5f);
    EXPECT_FLOAT_EQ(DecisionTime(4, 0), 3.0f);
    EXPECT_FLOAT_EQ(DecisionTime(4, 5), 2.0f);
    EXPECT_FLOAT_EQ(DecisionTime(0, 7), DecisionTime(0, 100));
    EXPECT_FLOAT_EQ(DecisionTime(5, 0), 1.5f);
    EXPECT_FLOAT_EQ(DecisionTime(-1, 0), 1.5f);
    EXPECT_FLOAT_EQ(DecisionTime(2, -1), 1.5f);
}

TEST(Opponent, PreflopDecisions)
{
    auto band = [](int32_t b)
    {
        return Set(
            [b](SOpponentView& v)
            {
                v.payoutBand = b;
                v.playerLastAction = ACTION_ALL_IN;
                v.toCall = 1400;
            });
    };
    std::vector<SRow> rows = {
        {"already all in",
         "As Ah",
         "Kc Kd",
         "",
         Set([](SOpponentView& v) { v.opponentLastAction = ACTION_ALL_IN; }),
         {},
         -1,
         kNotWritten},
        {"third all-in, better cards",
         "Ac 8d",
         "Qc Jd",
         "",
         Set(
             [band](SOpponentView& v)
             {
                 band(4)(v);
                 v.playerAllInCount = 2;
             }),
         {},
         ACTION_ALL_IN,
         kNotWritten},
        {"band 0, aces call anything", "As Ah", "Kc Kd", "", band(0), {}, ACTION_ALL_IN, kNotWritten},
        {"band 1, weak cards, draw lost",
         "3c 2d",
         "As Ah",
         "",
         band(1),
         {{2, kNonZero}},
         ACTION_ALL_IN,
         kNotWritten},
        {"band 1, weak cards, draw won, worse",
         "3c 2d",
         "As Ah",
         "",
         band(1),
         {{2, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"band 0, draw won, not worse", "7c 2d", "6c 2h", "", band(0), {{2, 0}}, ACTION_ALL_IN, kNotWritten},
        {"band 2, above 40", "9c 4d", "As Ah", "", band(2), {}, ACTION_ALL_IN, kNotWritten},
        {"band 2, 40, draw won, worse", "9c 3d", "As Ah", "", band(2), {{2, 0}}, ACTION_FOLD, kNotWritten},
        {"band 2, 40, draw lost", "9c 3d", "As Ah", "", band(2), {{2, kNonZero}}, ACTION_ALL_IN, kNotWritten},
        {"band 2, 40, draw won, better", "9c 3d", "9h 2s", "", band(2), {{2, 0}}, ACTION_ALL_IN, kNotWritten},
        {"band 3, draw lost", "As Ah", "3c 2d", "", band(3), {{3, kNonZero}}, ACTION_FOLD, kNotWritten},
        {"band 3, below 40", "9c 2d", "3c 2h", "", band(3), {{3, 0}}, ACTION_FOLD, kNotWritten},
        {"band 3, better", "Ac 8d", "Qc Jd", "", band(3), {{3, 0}}, ACTION_ALL_IN, kNotWritten},
        {"band 4, 60, draw won, better", "Ac 8d", "Qc Jd", "", band(4), {{2, 0}}, ACTION_ALL_IN, kNotWritten},
        {"band 4, 60, draw lost", "Ac 8d", "Qc Jd", "", band(4), {{2, 1}}, ACTION_FOLD, kNotWritten},
        {"band 4, 60, draw won, worse", "Ac 8d", "Kc Qd", "", band(4), {{2, 0}}, ACTION_FOLD, kNotWritten},
        {"short stack",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.opponentChips = 100;
                 v.toCall = 200;
             }),
         {},
         ACTION_ALL_IN,
         kNotWritten},

        // the opponent holds the button: its raise unit is the small blind
        {"button, first raise",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.toCall = 100;
             }),
         {{4, 0}},
         ACTION_RAISE,
         100},
        {"button, first raise, too few chips",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.toCall = 100;
                 v.opponentChips = 150;
             }),
         {{4, 0}},
         ACTION_CALL,
         kNotWritten},
        {"button, draw lost",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.toCall = 100;
             }),
         {{4, kNonZero}},
         ACTION_CALL,
         kNotWritten},
        {"button, raised round, player raised",
         "Ac Kd",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.raisesThisRound = 1;
                 v.playerLastAction = ACTION_RAISE;
                 v.toCall = 200;
             }),
         {},
         ACTION_CALL,
         kNotWritten},
        {"button, player bet, 65",
         "Ac Kd",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.raisesThisRound = 1;
                 v.playerLastAction = ACTION_BET;
                 v.toCall = 200;
             }),
         {{4, 0}},
         ACTION_RAISE,
         100},
        {"button, player bet, 65, draw lost",
         "Ac Kd",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.raisesThisRound = 1;
                 v.playerLastAction = ACTION_BET;
                 v.toCall = 200;
             }),
         {{4, kNonZero}},
         ACTION_CALL,
         kNotWritten},
        {"button, player bet, 64",
         "Ac Jd",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.dealer = 1;
                 v.raisesThisRound = 1;
                 v.playerLastAction = ACTION_BET;
                 v.toCall = 200;
             }),
         {},
         ACTION_CALL,
         kNotWritten},

        // the player holds the button: the opponent raises by the big blind
        {"player raised, round raised",
         "As Ah",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_RAISE;
                 v.raisesThisRound = 1;
                 v.toCall = 200;
             }),
         {},
         ACTION_CALL,
         kNotWritten},
        {"player raised, draw lost",
         "As Ah",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_RAISE;
                 v.toCall = 200;
             }),
         {{2, kNonZero}},
         ACTION_CALL,
         kNotWritten},
        {"player raised, 44",
         "Tc 5d",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_RAISE;
                 v.toCall = 200;
             }),
         {{2, 0}},
         ACTION_CALL,
         kNotWritten},
        {"player raised, 45",
         "Jc 3d",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_RAISE;
                 v.toCall = 200;
             }),
         {{2, 0}},
         ACTION_RAISE,
         200},
        {"player raised, 45, chips just the raise",
         "Jc 3d",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_RAISE;
                 v.toCall = 200;
                 v.opponentChips = 400;
             }),
         {{2, 0}},
         ACTION_CALL,
         kNotWritten},
        {"player called, 46",
         "Tc 6d",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_CALL;
                 v.raisesThisRound = 1;
             }),
         {},
         ACTION_RAISE,
         200},
        {"player called, 45",
         "Jc 3d",
         "3c 2d",
         "",
         Set([](SOpponentView& v) { v.playerLastAction = ACTION_CALL; }),
         {},
         ACTION_CHECK,
         kNotWritten},
        {"player called, two raises",
         "Tc 6d",
         "3c 2d",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_CALL;
                 v.raisesThisRound = 2;
                 v.toCall = 100;
             }),
         {},
         ACTION_FOLD,
         kNotWritten},
        {"player bet",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_BET;
                 v.toCall = 200;
             }),
         {},
         ACTION_CALL,
         kNotWritten},
        {"player bet all our chips, draw won",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_BET;
                 v.toCall = 200;
                 v.opponentChips = 200;
             }),
         {{2, 0}},
         ACTION_ALL_IN,
         kNotWritten},
        {"player bet all our chips, draw lost",
         "3c 2d",
         "As Ah",
         "",
         Set(
             [](SOpponentView& v)
             {
                 v.playerLastAction = ACTION_BET;
                 v.toCall = 200;
                 v.opponentChips = 200;
             }),
         {{2, kNonZero}},
         ACTION_FOLD,
         kNotWritten},
        {"player folded",
         "As Ah",
         "3c 2d",
         "",
         Set([](SOpponentView& v) { v.playerLastAction = ACTION_FOLD; }),
         {},
         0,
         kNotWritten},
        {"player checked",
         "As Ah",
         "3c 2d",
         "",
         Set([](SOpponentView& v) { v.playerLastAction = ACTION_CHECK; }),
         {},
         ACTION_CHECK,
         kNotWritten},
        {"nothing yet, to call",
         "As Ah",
         "3c 2d",
         "",
         Set([](SOpponentView& v) { v.toCall = 100; }),
         {},
         ACTION_FOLD,
         kNotWritten},
    };
    RunRows(rows);
}

TEST(Opponent, DecisionsAfterTheFlop)
{
    // hands on the flop "2c 7d 9h": "Ac Kd" and "Qc Jd" high card, "9c 4d" a pair, "9c 7c" two
    // pairs; "8s Tc" on "6c 7d 9h" a straight; "Ah Kh" on "2h 7h 9h" a flush
    auto allIn = [](int32_t ladder, int32_t toCall)
    {
        return Set(
            [=](SOpponentView& v)
            {
                v.playerLastAction = ACTION_ALL_IN;
                v.ladderIndex = ladder;
                v.toCall = toCall;
            });
    };
    auto facing = [](int32_t band, int32_t toCall, int32_t pot)
    {
        return Set(
            [=](SOpponentView& v)
            {
                v.payoutBand = band;
                v.toCall = toCall;
                v.pot = pot;
            });
    };
    const int32_t nz = kNonZero;
    std::vector<SRow> rows = {
        {"fourth all-in, ahead",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         Set(
             [allIn](SOpponentView& v)
             {
                 allIn(5, 400)(v);
                 v.playerAllInCount = 3;
             }),
         {},
         ACTION_ALL_IN,
         kNotWritten},
        {"fourth all-in, same category",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         Set(
             [allIn](SOpponentView& v)
             {
                 allIn(0, 400)(v);
                 v.playerAllInCount = 3;
             }),
         {},
         ACTION_FOLD,
         kNotWritten},
        {"all-in, pair, draw won",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         allIn(0, 400),
         {{2, 0}},
         ACTION_ALL_IN,
         kNotWritten},
        {"all-in, pair, draw lost",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         allIn(0, 400),
         {{2, nz}},
         ACTION_FOLD,
         kNotWritten},
        {"all-in, pair, draw lost, nothing to call",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         allIn(3, 0),
         {{2, nz}},
         ACTION_CHECK,
         kNotWritten},
        {"all-in, straight",
         "8s Tc",
         "Ac Kd",
         "6c 7d 9h",
         allIn(3, 400),
         {{2, nz}},
         ACTION_ALL_IN,
         kNotWritten},
        {"all-in, high card", "Ac Kd", "Qc Jd", "2c 7d 9h", allIn(0, 400), {}, ACTION_FOLD, kNotWritten},
        {"all-in, upper ladder, pair",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         allIn(4, 400),
         {},
         ACTION_FOLD,
         kNotWritten},
        {"all-in, upper ladder, two pairs",
         "9c 7c",
         "Ac Kd",
         "2c 7d 9h",
         allIn(4, 400),
         {{2, 0}},
         ACTION_ALL_IN,
         kNotWritten},
        {"all-in, upper ladder, straight",
         "8s Tc",
         "Ac Kd",
         "6c 7d 9h",
         allIn(4, 400),
         {{2, nz}},
         ACTION_FOLD,
         kNotWritten},
        {"all-in, upper ladder, flush",
         "Ah Kh",
         "Ac Kd",
         "2h 7h 9h",
         allIn(9, 400),
         {{2, nz}},
         ACTION_ALL_IN,
         kNotWritten},

        {"free check", "3c 4d", "Ac Kd", "2c 7d 9h", facing(2, 0, 400), {{2, 0}}, ACTION_CHECK, kNotWritten},
        {"bet the big blind",
         "3c 4d",
         "Ac Kd",
         "2c 7d 9h",
         facing(2, 0, 400),
         {{2, nz}, {2, 0}},
         ACTION_BET,
         200},
        {"bet the big blind, upper ladder",
         "3c 4d",
         "Ac Kd",
         "2c 7d 9h",
         Set(
             [](SOpponentView& v)
             {
                 v.ladderIndex = 5;
                 v.opponentChips = 6400;
             }),
         {{2, nz}, {2, 0}},
         ACTION_BET,
         800},
        {"raise",
         "3c 4d",
         "Ac Kd",
         "2c 7d 9h",
         facing(2, 400, 1200),
         {{2, nz}, {2, nz}, {3, 0}},
         ACTION_RAISE,
         200},
        {"no chips: nothing but checks",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         Set([](SOpponentView& v) { v.opponentChips = 0; }),
         {{2, 0}, {2, 0}, {3, 0}, {2, 0}},
         ACTION_CHECK,
         kNotWritten},
        {"just the big blind left",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         Set([](SOpponentView& v) { v.opponentChips = 200; }),
         {{2, nz}, {2, 0}, {3, 0}, {2, 0}},
         ACTION_CHECK,
         kNotWritten},

        {"band 0, small pot, behind",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(0, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"band 0, big pot: second draw",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(0, 400, 1200),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {25, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"band 1, no fold draw, calls",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(1, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {100, 35}},
         ACTION_CALL,
         kNotWritten},
        {"band 1, no fold draw, folds",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(1, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {100, 36}},
         ACTION_FOLD,
         kNotWritten},
        {"band 2, first fold draw",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(2, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {2, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"band 2, second fold draw",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(2, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {2, nz}, {4, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"band 2, both fold draws lost",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(2, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {2, nz}, {4, nz}, {100, 0}},
         ACTION_CALL,
         kNotWritten},
        {"band 3, fold draw",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(3, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, 0}, {4, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"band 4, fold draw lost",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(4, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {4, nz}, {100, 50}},
         ACTION_FOLD,
         kNotWritten},
        {"winning but not ahead still folds",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         facing(0, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}},
         ACTION_FOLD,
         kNotWritten},
        {"ahead: no fold draws",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         facing(0, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {3, nz}, {3, nz}},
         ACTION_CALL,
         kNotWritten},

        {"pair pushes",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         facing(2, 0, 400),
         {{2, nz}, {2, nz}, {3, nz}, {3, 0}},
         ACTION_ALL_IN,
         kNotWritten},
        {"straight pushes",
         "8s Tc",
         "Ac Kd",
         "6c 7d 9h",
         facing(2, 0, 400),
         {{2, nz}, {2, nz}, {3, nz}, {3, nz}},
         ACTION_ALL_IN,
         kNotWritten},
        {"upper ladder: a pair is not enough",
         "9c 4d",
         "Ac Kd",
         "2c 7d 9h",
         Set(
             [](SOpponentView& v)
             {
                 v.ladderIndex = 4;
                 v.opponentChips = 6400;
             }),
         {{2, nz}, {2, nz}, {3, nz}, {2, nz}},
         ACTION_CHECK,
         kNotWritten},
        {"winning, to call, raise",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         facing(0, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {3, 0}},
         ACTION_RAISE,
         200},
        {"winning, to call, chips just the raise",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         Set(
             [facing](SOpponentView& v)
             {
                 facing(0, 400, 800)(v);
                 v.opponentChips = 600;
             }),
         {{2, nz}, {2, nz}, {3, 0}, {10, nz}, {25, nz}, {3, 0}},
         ACTION_CALL,
         kNotWritten},
        {"winning, to call, call",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         facing(0, 400, 800),
         {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {3, nz}},
         ACTION_CALL,
         kNotWritten},
        {"losing, nothing to call",
         "Ac Kd",
         "9c 4d",
         "2c 7d 9h",
         facing(0, 0, 400),
         {{2, nz}, {2, nz}, {3, nz}},
         ACTION_CHECK,
         kNotWritten},
        {"winning, nothing to call, bet",
         "Ac Kd",
         "Qc Jd",
         "2c 7d 9h",
         facing(0, 0, 400),
         {{2, nz}, {2, nz}, {3, nz}, {2, 0}},
         ACTION_BET,
         200},

        // the turn and the river count: a pair made by the turn (six cards), a flush by the river
        {"pair on the turn pushes",
         "Kc 3d",
         "Qc Jd",
         "2c 7d 9h Ks",
         facing(2, 0, 400),
         {{2, nz}, {2, nz}, {3, nz}, {3, 0}},
         ACTION_ALL_IN,
         kNotWritten},
        {"flush on the river pushes",
         "Ah 3h",
         "Qc Jd",
         "2h 7h 9c Ks 5h",
         Set(
             [facing](SOpponentView& v)
             {
                 facing(2, 0, 400)(v);
                 v.ladderIndex = 4;
                 v.opponentChips = 6400;
             }),
         {{2, nz}, {2, nz}, {3, nz}, {3, nz}},
         ACTION_ALL_IN,
         kNotWritten},
    };
    RunRows(rows);
}

// With nothing to call and the better hand the opponent never folds, whatever it draws.
TEST(Opponent, NeverFoldsAheadWithNothingToCall)
{
    const char* hands[][3] = {
        {"Ac Kd", "Qc Jd", "2c 7d 9h"},
        {"9c 4d", "Ac Kd", "2c 7d 9h 3s"},
        {"Ah Kh", "Ac Kd", "2h 7h 9h 3c 4d"},
    };
    for (auto& hand : hands)
        for (int32_t band = 0; band <= 4; ++band)
            for (int32_t playerAction : {ACTION_NONE, ACTION_CHECK, ACTION_ALL_IN})
                for (uint32_t seed = 1; seed <= 200; ++seed)
                {
                    SOpponentView view = View(hand[0], hand[1], hand[2]);
                    view.payoutBand = band;
                    view.playerLastAction = playerAction;
                    view.ladderIndex = int32_t(seed % 10);
                    engineCore.SetRandomSeed(seed);
                    int32_t action = DecideOpponentAction(view, nullptr);
                    ASSERT_NE(action, ACTION_FOLD) << hand[0] << " band " << band << " seed " << seed;
                    ASSERT_GE(action, ACTION_RAISE);
                }
}
