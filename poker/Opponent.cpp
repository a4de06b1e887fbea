#include "poker/Opponent.h"

#include "app/EngineCore.h"
#include "poker/Blinds.h"

namespace
{

// Starting-hand scores: rank, rank (0 = Ace ... 12 = King), score. A lookup takes the two ranks
// in either order.
// clang-format off
const uint8_t kPreflopScores[91][3] = {
    // pairs
    {0, 0, 85}, {12, 12, 82}, {11, 11, 80}, {10, 10, 78}, {9, 9, 75}, {8, 8, 72}, {7, 7, 69},
    {6, 6, 66}, {5, 5, 63}, {4, 4, 60}, {3, 3, 57}, {2, 2, 54}, {1, 1, 50},
    // Ace with King ... Two
    {0, 12, 65}, {0, 11, 65}, {0, 10, 64}, {0, 9, 63}, {0, 8, 61}, {0, 7, 60}, {0, 6, 59}, {0, 5, 58},
    {0, 4, 58}, {0, 3, 56}, {0, 2, 56}, {0, 1, 55},
    // King with Queen ... Two
    {12, 11, 61}, {12, 10, 61}, {12, 9, 60}, {12, 8, 58}, {12, 7, 56}, {12, 6, 55}, {12, 5, 54},
    {12, 4, 53}, {12, 3, 52}, {12, 2, 51}, {12, 1, 50},
    // Queen with Jack ... Two
    {11, 10, 58}, {11, 9, 57}, {11, 8, 56}, {11, 7, 54}, {11, 6, 52}, {11, 5, 51}, {11, 4, 50},
    {11, 3, 49}, {11, 2, 48}, {11, 1, 47},
    // Jack with Ten ... Two
    {10, 9, 55}, {10, 8, 53}, {10, 7, 52}, {10, 6, 50}, {10, 5, 48}, {10, 4, 47}, {10, 3, 46},
    {10, 2, 45}, {10, 1, 44},
    // Ten with Nine ... Two
    {9, 8, 52}, {9, 7, 50}, {9, 6, 48}, {9, 5, 46}, {9, 4, 44}, {9, 3, 43}, {9, 2, 42}, {9, 1, 42},
    // Nine with Eight ... Two
    {8, 7, 48}, {8, 6, 47}, {8, 5, 45}, {8, 4, 43}, {8, 3, 41}, {8, 2, 40}, {8, 1, 39},
    // Eight with Seven ... Two
    {7, 6, 46}, {7, 5, 44}, {7, 4, 42}, {7, 3, 40}, {7, 2, 38}, {7, 1, 37},
    // Seven with Six ... Two
    {6, 5, 43}, {6, 4, 41}, {6, 3, 38}, {6, 2, 37}, {6, 1, 35},
    // Six with Five ... Two
    {5, 4, 40}, {5, 3, 38}, {5, 2, 36}, {5, 1, 34},
    // Five with Four ... Two
    {4, 3, 38}, {4, 2, 36}, {4, 1, 34},
    // Four with Three, Two
    {3, 2, 34}, {3, 1, 33},
    // Three with Two
    {2, 1, 31},
};
// clang-format on

// Seconds, by payout band (rows) and ladder index 0 to 7 (7 stands for 7 to 9).
// clang-format off
const float kDecisionTimes[5][8] = {
    {1.5f, 1.5f, 1.5f, 1.0f, 1.0f, 1.0f, 0.75f, 0.75f},
    {2.0f, 2.0f, 1.5f, 1.5f, 1.0f, 1.0f, 1.0f,  1.0f},
    {3.0f, 3.0f, 3.0f, 2.5f, 2.0f, 1.5f, 1.0f,  1.0f},
    {3.0f, 3.0f, 2.5f, 2.5f, 2.0f, 2.0f, 1.0f,  1.0f},
    {3.0f, 3.0f, 3.0f, 2.5f, 2.0f, 2.0f, 1.0f,  1.0f},
};
// clang-format on

constexpr float kFallbackDecisionTime = 1.5f;

// A draw "wins" when the generator returns 0.
bool DrawWins(uint32_t n)
{
    return engineCore.Random(n) == 0;
}

// What the decision works with besides the view.
struct SDecisionInputs
{
    int32_t opponentScore; // PreflopScore of the opponent's hole cards
    int32_t playerScore;   // PreflopScore of the player's hole cards
    int32_t raiseUnit;     // chips the opponent raises by
    int32_t bigBlind;      // chips
};

int32_t Raise(int32_t amount, int32_t* outAmount)
{
    if (outAmount)
        *outAmount = amount;
    return ACTION_RAISE;
}

int32_t Bet(int32_t amount, int32_t* outAmount)
{
    if (outAmount)
        *outAmount = amount;
    return ACTION_BET;
}

// Facing a player all-in before the flop: call (all in) or fold, by band.
int32_t PreflopFacingAllIn(const SOpponentView& view, const SDecisionInputs& in)
{
    int32_t so = in.opponentScore;
    int32_t sp = in.playerScore;
    if (view.playerAllInCount >= 2 && so > sp)
        return ACTION_ALL_IN;
    switch (view.payoutBand)
    {
        case 0:
        case 1:
            if (so > 25 && (so >= 40 || !DrawWins(2)))
                return ACTION_ALL_IN;
            return so >= sp ? ACTION_ALL_IN : ACTION_FOLD;
        case 2:
            return so > 40 || !DrawWins(2) || so >= sp ? ACTION_ALL_IN : ACTION_FOLD;
        default:
        {
            // band 3 folds two times in three before looking; any other band one time in two
            uint32_t n = view.payoutBand == 3 ? 3 : 2;
            if (!DrawWins(n))
                return ACTION_FOLD;
            if (so < 40)
                return ACTION_FOLD;
            return so >= sp ? ACTION_ALL_IN : ACTION_FOLD;
        }
    }
}

/*
================
DecidePreflop
================
*/
int32_t DecidePreflop(const SOpponentView& view, const SDecisionInputs& in, int32_t* outAmount)
{
    if (view.playerLastAction == ACTION_ALL_IN)
        return PreflopFacingAllIn(view, in);
    int32_t chips = view.opponentChips;
    int32_t toCall = view.toCall;
    int32_t unit = in.raiseUnit;
    if (chips < toCall)
        return ACTION_ALL_IN;
    if (view.dealer == 1)
    {
        // the opponent holds the button
        if (view.raisesThisRound == 0)
            return DrawWins(4) && chips >= unit + toCall ? Raise(unit, outAmount) : ACTION_CALL;
        if (view.playerLastAction != ACTION_BET)
            return ACTION_CALL;
        if (in.opponentScore >= 65 && DrawWins(4) && chips >= unit + toCall)
            return Raise(unit, outAmount);
        return ACTION_CALL;
    }
    switch (view.playerLastAction)
    {
        case ACTION_RAISE:
            if (view.raisesThisRound > 0 || !DrawWins(2) || in.opponentScore < 45)
                return ACTION_CALL;
            return chips > unit + toCall ? Raise(unit, outAmount) : ACTION_CALL;
        case ACTION_CALL:
            if (in.opponentScore > 45 && view.raisesThisRound < 2 && chips >= unit + toCall)
                return Raise(unit, outAmount);
            break;
        case ACTION_BET:
            if (chips > toCall)
                return ACTION_CALL;
            return DrawWins(2) ? ACTION_ALL_IN : ACTION_FOLD;
        case ACTION_FOLD:
            return 0;
        default:
            break;
    }
    return toCall != 0 ? ACTION_FOLD : ACTION_CHECK;
}

/*
================
DecideAfterFlop

Win: the opponent's hand beats the player's. Ahead: its category alone is higher.
================
*/
int32_t DecideAfterFlop(const SOpponentView& view, const SDecisionInputs& in, int32_t* outAmount)
{
    int32_t playerValue = 0, opponentValue = 0;
    int32_t lp = EvaluateHand(view.playerCards, view.playerCount, &playerValue, nullptr);
    int32_t lo = EvaluateHand(view.opponentCards, view.opponentCount, &opponentValue, nullptr);
    bool win = CompareHands(lo, opponentValue, lp, playerValue) > 0;
    bool ahead = lo > lp;
    int32_t chips = view.opponentChips;
    int32_t toCall = view.toCall;
    int32_t unit = in.raiseUnit;
    int32_t bigBlind = in.bigBlind;
    // stronger opponents further up the ladder need a better hand before they push
    bool upperLadder = view.ladderIndex >= 4;
    int32_t gambleCategory = upperLadder ? 3 : 2;
    int32_t pushCategory = upperLadder ? 6 : 5;

    if (view.playerLastAction == ACTION_ALL_IN)
    {
        if (view.playerAllInCount >= 3 && lo > lp)
            return ACTION_ALL_IN;
        if (lo >= gambleCategory && DrawWins(2))
            return ACTION_ALL_IN;
        if (lo >= pushCategory)
            return ACTION_ALL_IN;
        return toCall != 0 ? ACTION_FOLD : ACTION_CHECK;
    }

    if (DrawWins(2) && toCall == 0 && chips != 0)
        return ACTION_CHECK;
    if (DrawWins(2) && chips > bigBlind)
        return Bet(bigBlind, outAmount);
    if (DrawWins(3) && chips > unit + toCall)
        return Raise(unit, outAmount);
    if (toCall != 0 && ((DrawWins(10) && view.pot <= 1000) || DrawWins(25)) && !ahead)
    {
        switch (view.payoutBand)
        {
            case 0:
            case 1:
                return ACTION_FOLD;
            case 2:
                if (DrawWins(2))
                    return ACTION_FOLD;
                if (DrawWins(4))
                    return ACTION_FOLD;
                break;
            default:
                if (DrawWins(4))
                    return ACTION_FOLD;
                break;
        }
    }
    if (lo >= gambleCategory && DrawWins(3))
        return ACTION_ALL_IN;
    if (lo >= pushCategory)
        return ACTION_ALL_IN;
    if (toCall != 0)
    {
        if (!win)
            return engineCore.Random(100) <= 35 ? ACTION_CALL : ACTION_FOLD;
        if (!DrawWins(3))
            return ACTION_CALL;
        return chips > unit + toCall ? Raise(unit, outAmount) : ACTION_CALL;
    }
    if (!win)
        return ACTION_CHECK;
    if (!DrawWins(2))
        return ACTION_CHECK;
    return chips > bigBlind ? Bet(bigBlind, outAmount) : ACTION_CHECK;
}

} // namespace

int32_t PreflopScore(CardCode first, CardCode second)
{
    if (!IsValidCard(first) || !IsValidCard(second))
        return 0;
    int32_t a = CardRank(first);
    int32_t b = CardRank(second);
    for (const uint8_t* row : kPreflopScores)
    {
        if ((row[0] == a && row[1] == b) || (row[0] == b && row[1] == a))
            return row[2] + (CardSuit(first) == CardSuit(second) ? 3 : 0);
    }
    return 0;
}

float DecisionTime(int32_t payoutBand, int32_t ladderIndex)
{
    if (ladderIndex > 7)
        ladderIndex = 7;
    if (payoutBand < 0 || payoutBand > 4 || ladderIndex < 0)
        return kFallbackDecisionTime;
    float seconds = kDecisionTimes[payoutBand][ladderIndex];
    return seconds > 0.0f && seconds < 4.0f ? seconds : kFallbackDecisionTime;
}

/*
================
DecideOpponentAction

Draws are made in the order the rules read and only when a rule is reached, so the shared
generator moves the same way for the same table.
================
*/
int32_t DecideOpponentAction(const SOpponentView& view, int32_t* outAmount)
{
    if (view.opponentLastAction == ACTION_ALL_IN)
        return -1;
    SDecisionInputs in;
    in.opponentScore = PreflopScore(view.opponentCards[0], view.opponentCards[1]);
    in.playerScore = PreflopScore(view.playerCards[0], view.playerCards[1]);
    in.raiseUnit = RaiseUnitAt(view.ladderIndex, view.preflop, view.dealer == 1);
    in.bigBlind = BigBlindAt(view.ladderIndex);
    if (view.preflop)
        return DecidePreflop(view, in, outAmount);
    return DecideAfterFlop(view, in, outAmount);
}
