/*
 * Checks the computer opponent's decisions, its hole-card scores and its thinking times against
 * fixed tables. Decisions draw from the engine's shared random generator, so each table row lists
 * the draws it expects, and a search finds a seed that yields them. The decision then runs from
 * that seed, and its action, its amount and the generator's final state are compared with the row.
 * Since the generator is shared state, it must be seeded again right before each decision. A last
 * test drops the scripts and sweeps many seeds for a rule that must hold whatever is drawn.
 */
#include "app/EngineCore.h"
#include "poker/HandText.h"
#include "poker/Opponent.h"

#include <gtest/gtest.h>

#include <cstring>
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

// Draws from the shared generator as it goes and stops at the first mismatch. After a true result
// the generator has therefore advanced by exactly the script's draws, which RunRows uses to learn
// the final state. An empty script matches without drawing.
bool ScriptMatches(const std::vector<SDraw>& script)
{
    for (const SDraw& draw : script)
    {
        uint32_t r = engineCore.Random(draw.n);
        // The conditional picks the mismatch test: for {2, nz} a draw of 0 fails and 1 passes,
        // while {100, 35} passes on 35 alone.
        if (draw.result == kNonZero ? r == 0 : r != uint32_t(draw.result))
            return false;
    }
    return true;
}

// The first seed from which the shared generator makes exactly these draws.
uint32_t SeedFor(const std::vector<SDraw>& script)
{
    // Longer scripts need more tries. For {2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {100, 35}
    // the chance is 1/2 x 1/2 x 2/3 x 9/10 x 24/25 x 1/100, about one seed in 700 if the draws are
    // even. The bound ends the search for a script that cannot occur, such as a result not below
    // its n.
    for (uint32_t seed = 1; seed < 50000000u; ++seed)
    {
        // Each candidate must start afresh, because the failed attempt before it has already moved
        // the generator on.
        engineCore.SetRandomSeed(seed);
        if (ScriptMatches(script))
            return seed;
    }
    // The failure is recorded without stopping the test, so the caller still gets a usable seed
    // and the remaining rows run.
    ADD_FAILURE() << "no seed for the draw script";
    return 1;
}

// Reads two characters per card with any number of spaces between them. "2c 7d 9h" gives three
// cards, and an empty text gives none, which is how a row says that the flop has not come.
std::vector<CardCode> Cards(const char* text)
{
    std::vector<CardCode> cards;
    const char* p = text;
    while (*p)
    {
        while (*p == ' ')
            ++p;
        // Trailing spaces lead to the end of the text here, where there is no card left to parse.
        if (!*p)
            break;
        CardCode card = 0;
        // The length is passed because a card's text is followed by a space or the next card, not
        // by a terminator.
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
    // Each side's list is its own two cards followed by the shared ones, so the hole cards stay at
    // indices 0 and 1.
    opponent.insert(opponent.end(), shared.begin(), shared.end());
    player.insert(player.end(), shared.begin(), shared.end());
    std::copy(opponent.begin(), opponent.end(), view.opponentCards);
    std::copy(player.begin(), player.end(), view.playerCards);
    // The counts tell how much of each array is filled: 2 before the flop, then 5, 6 or 7 as the
    // board grows.
    view.opponentCount = int32_t(opponent.size());
    view.playerCount = int32_t(player.size());
    // Derived from the board, so a row cannot give a stage that disagrees with its cards.
    view.preflop = shared.empty();
    view.opponentChips = 1600;
    view.payoutBand = 2;
    return view;
}

// One situation and what the opponent must do in it. Columns after the cards: payout band,
// ladder index, dealer (1 = the opponent holds the button), the player's last action, the
// player's voluntary all-ins, raises this round, the opponent's chips, to call, pot.
struct SRow
{
    const char* name;
    const char* opponentHole;
    const char* playerHole;
    const char* board; // "" before the flop
    // Several rows sit right on a limit. In "player raised, 45, chips = raise" the opponent has
    // 400, the call takes 200 and the raise another 200, so nothing would be left and it calls;
    // with 1600 it raises. The ladder index scales the amounts: from the button before the flop
    // the raise is 100 at index 0 and 200 at index 1.
    int32_t band, ladder, dealer, playerLast, allIns, raises, chips, toCall, pot;
    std::vector<SDraw> draws; // every draw the decision makes, in order
    int32_t action;
    int32_t amount; // kNotWritten when the decision must not write it
};

// Each row goes through the generator in passes from one seed: the search finds it, a replay of
// the script records where the generator ends, and the decision itself must end at the same place.
void RunRows(const std::vector<SRow>& rows)
{
    for (const SRow& row : rows)
    {
        SOpponentView view = View(row.opponentHole, row.playerHole, row.board);
        // The row's figures replace the band and chips set by View; the cards, their counts and
        // the preflop flag stay as built from the texts.
        view.payoutBand = row.band;
        view.ladderIndex = row.ladder;
        view.dealer = row.dealer;
        view.playerLastAction = row.playerLast;
        view.playerAllInCount = row.allIns;
        view.raisesThisRound = row.raises;
        view.opponentChips = row.chips;
        view.toCall = row.toCall;
        view.pot = row.pot;
        uint32_t seed = SeedFor(row.draws);
        engineCore.SetRandomSeed(seed);
        // Run for its effect on the generator, so the result is not needed: the seed was chosen
        // because the script matches.
        ScriptMatches(row.draws);
        uint32_t seedAfterScript = engineCore.GetRandomSeed();

        // The replay has used up the draws, so the generator goes back to the start for the
        // decision.
        engineCore.SetRandomSeed(seed);
        // A value no row expects as a real amount. If it is still there afterwards, the decision
        // left the output alone, as it must for a call, check, fold or all-in.
        int32_t amount = kNotWritten;
        int32_t action = DecideOpponentAction(view, &amount);
        EXPECT_EQ(action, row.action) << row.name;
        EXPECT_EQ(amount, row.amount) << row.name;
        // The right action alone could come from the wrong path. A draw too many or too few leaves
        // another generator state, so this also catches changes in how often the decision draws.
        EXPECT_EQ(engineCore.GetRandomSeed(), seedAfterScript) << row.name << ": not the scripted draws";
    }
}

constexpr int32_t nz = kNonZero;
constexpr int32_t NONE = ACTION_NONE, RAISE = ACTION_RAISE, CHECK = ACTION_CHECK, FOLD = ACTION_FOLD,
                  ALL_IN = ACTION_ALL_IN, CALL = ACTION_CALL, BET = ACTION_BET;
constexpr int32_t kNo = kNotWritten;

} // namespace

// Covers all 169 ordered rank pairs for range, symmetry and the suited bonus, then fixes single
// scores. The range limits are themselves in the list: 31 for "3c 2d" and 85 for "As Ah".
TEST(Opponent, PreflopScoreTable)
{
    // every unordered pair of ranks has a row, in either order
    for (int32_t a = 0; a < 13; ++a)
        for (int32_t b = 0; b < 13; ++b)
        {
            // Different suits keep the score unsuited and make a pair possible when both ranks are
            // equal.
            int32_t score = PreflopScore(MakeCard(0, a), MakeCard(1, b));
            EXPECT_GE(score, 31) << a << "," << b;
            EXPECT_LE(score, 85) << a << "," << b;
            EXPECT_EQ(score, PreflopScore(MakeCard(2, b), MakeCard(3, a)));
            // Two equal ranks in one suit would be the same card twice, so pairs have no suited
            // score.
            if (a != b)
            {
                // Sharing a suit adds 3 whatever the ranks: "Kd Qc" scores 61 and "Kd Qd" 64.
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

// Samples each first argument from 0 to 4, then the edges of both arguments.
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
    // Second arguments from 7 upwards share one time, so a large value is held at the last entry.
    EXPECT_FLOAT_EQ(DecisionTime(0, 7), DecisionTime(0, 100));
    // A first argument outside 0 to 4, or a negative second one, gives 1.5 instead of reading
    // beyond the table. The (2, -1) case shows it is a fallback and not the nearest entry of that
    // row.
    EXPECT_FLOAT_EQ(DecisionTime(5, 0), 1.5f);
    EXPECT_FLOAT_EQ(DecisionTime(-1, 0), 1.5f);
    EXPECT_FLOAT_EQ(DecisionTime(2, -1), 1.5f);
}

// Hole-card scores used below: "As Ah" 85, "Ac Kd" 65, "Ac Jd" 64, "Kc Qd" 61, "Ac 8d" 60,
// "Qc Jd" 58, "Tc 6d" 46, "Jc 3d" 45, "Tc 5d" 44, "9c 4d" 41, "9c 3d" 40, "9c 2d" 39, "7c 2d" 35,
// "6c 2h" 34, "3c 2d" 31.
TEST(Opponent, PreflopDecisions)
{
    // An opponent already all in has nothing to decide. It must return -1 before drawing, so the
    // seed stays 5, and without writing an amount, so a null pointer is accepted.
    SOpponentView allIn = View("As Ah", "Kc Kd", "");
    allIn.opponentLastAction = ACTION_ALL_IN;
    engineCore.SetRandomSeed(5);
    EXPECT_EQ(DecideOpponentAction(allIn, nullptr), -1);
    EXPECT_EQ(engineCore.GetRandomSeed(), 5u);

    // clang-format off
    std::vector<SRow> rows = {
        // facing the player's all-in
        {"third all-in, better cards", "Ac 8d", "Qc Jd", "", 4, 0, 0, ALL_IN, 2, 0, 1600, 1400, 0, {}, ALL_IN, kNo},
        {"band 0, aces call anything", "As Ah", "Kc Kd", "", 0, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {}, ALL_IN, kNo},
        {"band 1, weak, draw lost", "3c 2d", "As Ah", "", 1, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, nz}}, ALL_IN, kNo},
        {"band 1, weak, draw won, worse", "3c 2d", "As Ah", "", 1, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 0}}, FOLD, kNo},
        {"band 0, draw won, not worse", "7c 2d", "6c 2h", "", 0, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 0}}, ALL_IN, kNo},
        {"band 2, above 40", "9c 4d", "As Ah", "", 2, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {}, ALL_IN, kNo},
        {"band 2, 40, draw won, worse", "9c 3d", "As Ah", "", 2, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 0}}, FOLD, kNo},
        {"band 2, 40, draw lost", "9c 3d", "As Ah", "", 2, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, nz}}, ALL_IN, kNo},
        {"band 2, 40, draw won, better", "9c 3d", "9h 2s", "", 2, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 0}}, ALL_IN, kNo},
        {"band 3, draw lost", "As Ah", "3c 2d", "", 3, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{3, nz}}, FOLD, kNo},
        {"band 3, below 40", "9c 2d", "3c 2h", "", 3, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{3, 0}}, FOLD, kNo},
        {"band 3, better", "Ac 8d", "Qc Jd", "", 3, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{3, 0}}, ALL_IN, kNo},
        {"band 4, 60, draw won, better", "Ac 8d", "Qc Jd", "", 4, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 0}}, ALL_IN, kNo},
        {"band 4, 60, draw lost", "Ac 8d", "Qc Jd", "", 4, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 1}}, FOLD, kNo},
        {"band 4, 60, draw won, worse", "Ac 8d", "Kc Qd", "", 4, 0, 0, ALL_IN, 0, 0, 1600, 1400, 0, {{2, 0}}, FOLD, kNo},
        {"short stack", "3c 2d", "As Ah", "", 2, 0, 0, NONE, 0, 0, 100, 200, 0, {}, ALL_IN, kNo},

        // the opponent holds the button: it raises by the small blind
        {"button, first raise", "3c 2d", "As Ah", "", 2, 0, 1, NONE, 0, 0, 1600, 100, 0, {{4, 0}}, RAISE, 100},
        {"button, raise, too few chips", "3c 2d", "As Ah", "", 2, 0, 1, NONE, 0, 0, 150, 100, 0, {{4, 0}}, CALL, kNo},
        {"button, draw lost", "3c 2d", "As Ah", "", 2, 0, 1, NONE, 0, 0, 1600, 100, 0, {{4, nz}}, CALL, kNo},
        {"button, player raised", "Ac Kd", "As Ah", "", 2, 0, 1, RAISE, 0, 1, 1600, 200, 0, {}, CALL, kNo},
        {"button, player bet, 65", "Ac Kd", "As Ah", "", 2, 0, 1, BET, 0, 1, 1600, 200, 0, {{4, 0}}, RAISE, 100},
        {"button, player bet, 65, lost", "Ac Kd", "As Ah", "", 2, 0, 1, BET, 0, 1, 1600, 200, 0, {{4, nz}}, CALL, kNo},
        {"button, player bet, 64", "Ac Jd", "As Ah", "", 2, 0, 1, BET, 0, 1, 1600, 200, 0, {}, CALL, kNo},
        {"button, second rung unit", "3c 2d", "As Ah", "", 2, 1, 1, NONE, 0, 0, 3200, 200, 0, {{4, 0}}, RAISE, 200},

        // the player holds the button: the opponent raises by the big blind
        {"player raised, round raised", "As Ah", "3c 2d", "", 2, 0, 0, RAISE, 0, 1, 1600, 200, 0, {}, CALL, kNo},
        {"player raised, draw lost", "As Ah", "3c 2d", "", 2, 0, 0, RAISE, 0, 0, 1600, 200, 0, {{2, nz}}, CALL, kNo},
        {"player raised, 44", "Tc 5d", "3c 2d", "", 2, 0, 0, RAISE, 0, 0, 1600, 200, 0, {{2, 0}}, CALL, kNo},
        {"player raised, 45", "Jc 3d", "3c 2d", "", 2, 0, 0, RAISE, 0, 0, 1600, 200, 0, {{2, 0}}, RAISE, 200},
        {"player raised, 45, chips = raise", "Jc 3d", "3c 2d", "", 2, 0, 0, RAISE, 0, 0, 400, 200, 0, {{2, 0}}, CALL, kNo},
        {"player called, 46", "Tc 6d", "3c 2d", "", 2, 0, 0, CALL, 0, 1, 1600, 0, 0, {}, RAISE, 200},
        {"player called, 45", "Jc 3d", "3c 2d", "", 2, 0, 0, CALL, 0, 0, 1600, 0, 0, {}, CHECK, kNo},
        {"player called, two raises", "Tc 6d", "3c 2d", "", 2, 0, 0, CALL, 0, 2, 1600, 100, 0, {}, FOLD, kNo},
        {"player bet", "3c 2d", "As Ah", "", 2, 0, 0, BET, 0, 0, 1600, 200, 0, {}, CALL, kNo},
        {"player bet all our chips, won", "3c 2d", "As Ah", "", 2, 0, 0, BET, 0, 0, 200, 200, 0, {{2, 0}}, ALL_IN, kNo},
        {"player bet all our chips, lost", "3c 2d", "As Ah", "", 2, 0, 0, BET, 0, 0, 200, 200, 0, {{2, nz}}, FOLD, kNo},
        {"player folded", "As Ah", "3c 2d", "", 2, 0, 0, FOLD, 0, 0, 1600, 0, 0, {}, 0, kNo},
        {"player checked", "As Ah", "3c 2d", "", 2, 0, 0, CHECK, 0, 0, 1600, 0, 0, {}, CHECK, kNo},
        {"nothing yet, to call", "As Ah", "3c 2d", "", 2, 0, 0, NONE, 0, 0, 1600, 100, 0, {}, FOLD, kNo},
    };
    // clang-format on
    RunRows(rows);
}

// Hands on the flop "2c 7d 9h": "Ac Kd" and "Qc Jd" high card, "9c 4d" a pair, "9c 7c" two pairs;
// "8s Tc" on "6c 7d 9h" a straight; "Ah Kh" on "2h 7h 9h" a flush.
TEST(Opponent, DecisionsAfterTheFlop)
{
    // Most scripts below begin {2, nz}, {2, nz}, {3, nz}, which turns down the early check, bet
    // and raise so that the later rules are reached. The band 1 pair fixes a limit: a last draw of
    // 35 out of 100 calls and 36 folds. In "winning, chips = raise" the 600 chips equal the 400 to
    // call plus the 200 raise, so it calls.
    const char* flop = "2c 7d 9h";
    // clang-format off
    std::vector<SRow> rows = {
        // facing the player's all-in
        {"fourth all-in, ahead", "9c 4d", "Ac Kd", flop, 2, 5, 0, ALL_IN, 3, 0, 6400, 400, 0, {}, ALL_IN, kNo},
        {"fourth all-in, same category", "Ac Kd", "Qc Jd", flop, 2, 0, 0, ALL_IN, 3, 0, 1600, 400, 0, {}, FOLD, kNo},
        {"all-in, pair, draw won", "9c 4d", "Ac Kd", flop, 2, 0, 0, ALL_IN, 0, 0, 1600, 400, 0, {{2, 0}}, ALL_IN, kNo},
        {"all-in, pair, draw lost", "9c 4d", "Ac Kd", flop, 2, 0, 0, ALL_IN, 0, 0, 1600, 400, 0, {{2, nz}}, FOLD, kNo},
        {"all-in, pair, lost, no call", "9c 4d", "Ac Kd", flop, 2, 3, 0, ALL_IN, 0, 0, 1600, 0, 0, {{2, nz}}, CHECK, kNo},
        {"all-in, straight", "8s Tc", "Ac Kd", "6c 7d 9h", 2, 3, 0, ALL_IN, 0, 0, 1600, 400, 0, {{2, nz}}, ALL_IN, kNo},
        {"all-in, high card", "Ac Kd", "Qc Jd", flop, 2, 0, 0, ALL_IN, 0, 0, 1600, 400, 0, {}, FOLD, kNo},
        {"all-in, upper ladder, pair", "9c 4d", "Ac Kd", flop, 2, 4, 0, ALL_IN, 0, 0, 6400, 400, 0, {}, FOLD, kNo},
        {"all-in, upper, two pairs", "9c 7c", "Ac Kd", flop, 2, 4, 0, ALL_IN, 0, 0, 6400, 400, 0, {{2, 0}}, ALL_IN, kNo},
        {"all-in, upper, straight", "8s Tc", "Ac Kd", "6c 7d 9h", 2, 4, 0, ALL_IN, 0, 0, 6400, 400, 0, {{2, nz}}, FOLD, kNo},
        {"all-in, upper, flush", "Ah Kh", "Ac Kd", "2h 7h 9h", 2, 9, 0, ALL_IN, 0, 0, 6400, 400, 0, {{2, nz}}, ALL_IN, kNo},

        // the first three draws: check, bet, raise
        {"free check", "3c 4d", "Ac Kd", flop, 2, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, 0}}, CHECK, kNo},
        {"bet the big blind", "3c 4d", "Ac Kd", flop, 2, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, nz}, {2, 0}}, BET, 200},
        {"bet, upper ladder", "3c 4d", "Ac Kd", flop, 2, 5, 0, NONE, 0, 0, 6400, 0, 400, {{2, nz}, {2, 0}}, BET, 800},
        {"raise", "3c 4d", "Ac Kd", flop, 2, 0, 0, NONE, 0, 0, 1600, 400, 1200, {{2, nz}, {2, nz}, {3, 0}}, RAISE, 200},
        {"no chips: checks", "Ac Kd", "Qc Jd", flop, 2, 0, 0, NONE, 0, 0, 0, 0, 400, {{2, 0}, {2, 0}, {3, 0}, {2, 0}}, CHECK, kNo},
        {"big blind left: checks", "Ac Kd", "Qc Jd", flop, 2, 0, 0, NONE, 0, 0, 200, 0, 400, {{2, nz}, {2, 0}, {3, 0}, {2, 0}}, CHECK, kNo},

        // something to call, behind: the fold draws by band
        {"band 0, small pot", "Ac Kd", "9c 4d", flop, 0, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}}, FOLD, kNo},
        {"band 0, big pot", "Ac Kd", "9c 4d", flop, 0, 0, 0, NONE, 0, 0, 1600, 400, 1200, {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {25, 0}}, FOLD, kNo},
        {"band 1, calls", "Ac Kd", "9c 4d", flop, 1, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {100, 35}}, CALL, kNo},
        {"band 1, folds", "Ac Kd", "9c 4d", flop, 1, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {100, 36}}, FOLD, kNo},
        {"band 2, first", "Ac Kd", "9c 4d", flop, 2, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {2, 0}}, FOLD, kNo},
        {"band 2, second", "Ac Kd", "9c 4d", flop, 2, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {2, nz}, {4, 0}}, FOLD, kNo},
        {"band 2, both lost", "Ac Kd", "9c 4d", flop, 2, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {2, nz}, {4, nz}, {100, 0}}, CALL, kNo},
        {"band 3", "Ac Kd", "9c 4d", flop, 3, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, 0}, {4, 0}}, FOLD, kNo},
        {"band 4, lost", "Ac Kd", "9c 4d", flop, 4, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {4, nz}, {100, 50}}, FOLD, kNo},
        {"winning, not ahead, folds", "Ac Kd", "Qc Jd", flop, 0, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}}, FOLD, kNo},
        {"ahead: no fold draws", "9c 4d", "Ac Kd", flop, 0, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, 0}, {3, nz}, {3, nz}}, CALL, kNo},

        // strength, then call or check
        {"pair pushes", "9c 4d", "Ac Kd", flop, 2, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, nz}, {2, nz}, {3, nz}, {3, 0}}, ALL_IN, kNo},
        {"straight pushes", "8s Tc", "Ac Kd", "6c 7d 9h", 2, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, nz}, {2, nz}, {3, nz}, {3, nz}}, ALL_IN, kNo},
        {"upper: pair not enough", "9c 4d", "Ac Kd", flop, 2, 4, 0, NONE, 0, 0, 6400, 0, 400, {{2, nz}, {2, nz}, {3, nz}, {2, nz}}, CHECK, kNo},
        {"winning, to call, raise", "Ac Kd", "Qc Jd", flop, 0, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {3, 0}}, RAISE, 200},
        {"winning, chips = raise", "Ac Kd", "Qc Jd", flop, 0, 0, 0, NONE, 0, 0, 600, 400, 800, {{2, nz}, {2, nz}, {3, 0}, {10, nz}, {25, nz}, {3, 0}}, CALL, kNo},
        {"winning, to call, call", "Ac Kd", "Qc Jd", flop, 0, 0, 0, NONE, 0, 0, 1600, 400, 800, {{2, nz}, {2, nz}, {3, nz}, {10, nz}, {25, nz}, {3, nz}}, CALL, kNo},
        {"losing, nothing to call", "Ac Kd", "9c 4d", flop, 0, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, nz}, {2, nz}, {3, nz}}, CHECK, kNo},
        {"winning, nothing to call", "Ac Kd", "Qc Jd", flop, 0, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, nz}, {2, nz}, {3, nz}, {2, 0}}, BET, 200},

        // the turn and the river count: a pair made by the turn (six cards), a flush by the river
        {"pair on the turn", "Kc 3d", "Qc Jd", "2c 7d 9h Ks", 2, 0, 0, NONE, 0, 0, 1600, 0, 400, {{2, nz}, {2, nz}, {3, nz}, {3, 0}}, ALL_IN, kNo},
        {"flush on the river", "Ah 3h", "Qc Jd", "2h 7h 9c Ks 5h", 2, 4, 0, NONE, 0, 0, 6400, 0, 400, {{2, nz}, {2, nz}, {3, nz}, {3, nz}}, ALL_IN, kNo},
    };
    // clang-format on
    RunRows(rows);
}

// With nothing to call and the better hand the opponent never folds, whatever it draws.
TEST(Opponent, NeverFoldsAheadWithNothingToCall)
{
    // The opponent is ahead in all three: ace high against queen high with five cards, a pair of
    // nines against ace high with six, and a flush against ace high with seven.
    const char* hands[][3] = {
        {"Ac Kd", "Qc Jd", "2c 7d 9h"},
        {"9c 4d", "Ac Kd", "2c 7d 9h 3s"},
        {"Ah Kh", "Ac Kd", "2h 7h 9h 3c 4d"},
    };
    // Three hands, five bands, three player actions and 200 seeds make 9000 decisions.
    for (auto& hand : hands)
        for (int32_t band = 0; band <= 4; ++band)
            for (int32_t playerAction : {ACTION_NONE, ACTION_CHECK, ACTION_ALL_IN})
                for (uint32_t seed = 1; seed <= 200; ++seed)
                {
                    SOpponentView view = View(hand[0], hand[1], hand[2]);
                    view.payoutBand = band;
                    view.playerLastAction = playerAction;
                    // Tying the ladder index to the seed visits all ten rungs without another
                    // loop: 200 seeds give each rung 20 tries per combination.
                    view.ladderIndex = int32_t(seed % 10);
                    engineCore.SetRandomSeed(seed);
                    // Only the action matters here, so no amount is asked for.
                    int32_t action = DecideOpponentAction(view, nullptr);
                    // An assertion that ends the test at the first fold keeps one broken rule from
                    // printing thousands of messages; the hand, band and seed narrow down the
                    // case.
                    ASSERT_NE(action, ACTION_FOLD) << hand[0] << " band " << band << " seed " << seed;
                    // Not folding is not enough: a code below ACTION_RAISE fails as well.
                    ASSERT_GE(action, ACTION_RAISE);
                }
}
