// Inside the hand evaluator: the value formulas shared by the subset search and the direct
// evaluation, and the pieces both use. Not for other modules; they call poker/HandEvaluator.h.
#pragma once

#include "poker/HandEvaluator.h"

namespace HandValues
{

// Every value below orders the hands of one category exactly as poker does (the tests prove it
// over all 2,598,960 five-card hands). Card values v: Two = 2 ... Ace = 14.

// Straight and straight flush: the sum of the five card values, except the five-high straight
// (Ace to Five), which counts its Ace as one (1 + 2 + 3 + 4 + 5) and so ranks below the Six-high.
constexpr int32_t kFiveHighStraight = 15;

inline int32_t FourOfAKind(int32_t quadValue, int32_t kickerValue)
{
    return 400 * quadValue + kickerValue;
}

// pairLowValueSum: the two pair cards' low values (Two = 1 ... Ace = 13) added.
inline int32_t FullHouse(int32_t tripsValue, int32_t pairLowValueSum)
{
    return 150000 * tripsValue + pairLowValueSum;
}

// Flush and high card: five card values, highest first.
inline int32_t FiveCards(const int32_t v[5])
{
    return 15000 * v[0] + 1500 * v[1] + 150 * v[2] + 15 * v[3] + v[4];
}

// The other two cards, higher first. Each lower place stays below 100, so places never mix.
inline int32_t ThreeOfAKind(int32_t tripsValue, int32_t highKicker, int32_t lowKicker)
{
    return 10000 * tripsValue + 100 * highKicker + lowKicker;
}

inline int32_t TwoPairs(int32_t highPair, int32_t lowPair, int32_t kicker)
{
    return 10000 * highPair + 100 * lowPair + kicker;
}

// The three other cards, highest first.
inline int32_t OnePair(int32_t pairValue, const int32_t k[3])
{
    return 300000 * pairValue + 15000 * k[0] + 1500 * k[1] + 150 * k[2];
}

} // namespace HandValues

// True when the list can be evaluated: 5 to 7 codes, each a real card, none twice.
bool IsEvaluableHand(const CardCode* cards, int32_t count);

// The subset search for one category alone: whether any five-card subset of the fixed table
// matches it; if so, the value of the kept subset (the first with the highest value) and, when
// marks is given, MARK_COMBINATION on the kept subset's combination cards (all other marks 0).
bool BestSubsetForCategory(int32_t category, const CardCode* cards, int32_t count, int32_t* value,
                           int32_t* marks);

// Marks kickers until five cards are marked: each time the unmarked card with the highest value,
// the first in list order among equals.
void MarkKickers(const CardCode* cards, int32_t count, int32_t* marks);
