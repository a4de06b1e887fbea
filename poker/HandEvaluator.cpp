// The direct hand evaluation: the category, value and marks of the subset search (see
// HandEvaluator_subsets.cpp), read straight from rank counts and per-suit rank masks. The table
// and the opponent evaluate a few times per hand, but the operator's checker runs millions.
#include "poker/HandEvaluator_values.h"

#include <algorithm>

namespace
{

// Rank masks below hold one bit per card value: bit 0 the Two ... bit 12 the Ace.
constexpr uint32_t kAceBit = 1u << 12;
constexpr uint32_t kWheelBits = kAceBit | 0xFu; // Ace, Two, Three, Four, Five

int32_t ValueBit(CardCode card)
{
    return CardValue(card) - 2;
}

int32_t HighestBit(uint32_t mask)
{
    return 31 - __builtin_clz(mask);
}

// The card values of the n highest bits of mask, highest first; the mask of those bits.
uint32_t TopValues(uint32_t mask, int32_t n, int32_t* values)
{
    uint32_t taken = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t bit = HighestBit(mask);
        values[i] = bit + 2;
        taken |= 1u << bit;
        mask &= ~(1u << bit);
    }
    return taken;
}

// The rank bits of the best straight in mask, or 0.
uint32_t BestStraight(uint32_t mask)
{
    for (int32_t top = 12; top >= 4; --top)
    {
        uint32_t run = 0x1Fu << (top - 4);
        if ((mask & run) == run)
            return run;
    }
    return (mask & kWheelBits) == kWheelBits ? kWheelBits : 0;
}

int32_t StraightValue(uint32_t run)
{
    if (run == kWheelBits)
        return HandValues::kFiveHighStraight;
    // five consecutive values: five times the middle one, whose value equals the top card's bit
    return 5 * HighestBit(run);
}

// What the evaluation found: the category, its value and which cards make the combination.
struct SFound
{
    int32_t category;
    int32_t value;
    uint32_t markBits;       // rank bits of the combination cards
    int32_t markSuit;        // only cards of this suit, or -1 for any suit
    bool subsetOrderDecides; // equal cards compete for the combination: ask the subset search
};

/*
================
FindBestHand

The best category first, as the subset search tries them. Where a group could be taken from more
cards than it needs (a straight through a paired rank, the pair of a full house taken from a
second set of three), the subset order picks the cards, so the marks come from the subset search.
================
*/
SFound FindBestHand(const CardCode* cards, int32_t count)
{
    uint32_t suitBits[kSuitCount] = {};
    int32_t suitCards[kSuitCount] = {};
    int32_t rankCards[13] = {}; // by value bit
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t suit = CardSuit(cards[i]);
        int32_t bit = ValueBit(cards[i]);
        suitBits[suit] |= 1u << bit;
        ++suitCards[suit];
        ++rankCards[bit];
    }
    uint32_t allBits = suitBits[0] | suitBits[1] | suitBits[2] | suitBits[3];
    uint32_t pairBits = 0, tripsBits = 0, quadBits = 0;
    for (int32_t bit = 0; bit < 13; ++bit)
    {
        if (rankCards[bit] == 2)
            pairBits |= 1u << bit;
        else if (rankCards[bit] == 3)
            tripsBits |= 1u << bit;
        else if (rankCards[bit] == 4)
            quadBits |= 1u << bit;
    }
    int32_t flushSuit = -1;
    for (int32_t suit = 0; suit < kSuitCount; ++suit)
        if (suitCards[suit] >= 5)
            flushSuit = suit;

    int32_t v[5];
    if (flushSuit >= 0)
    {
        uint32_t run = BestStraight(suitBits[flushSuit]);
        if (run == 0x1Fu << 8)
            return {HAND_ROYAL_FLUSH, StraightValue(run), run, flushSuit, false};
        if (run)
            return {HAND_STRAIGHT_FLUSH, StraightValue(run), run, flushSuit, false};
    }
    if (quadBits)
    {
        int32_t quad = HighestBit(quadBits);
        int32_t kicker = HighestBit(allBits & ~quadBits) + 2;
        return {HAND_FOUR_OF_A_KIND, HandValues::FourOfAKind(quad + 2, kicker), quadBits, -1, false};
    }
    if (tripsBits)
    {
        int32_t trips = HighestBit(tripsBits);
        uint32_t pairCandidates = (pairBits | tripsBits) & ~(1u << trips);
        if (pairCandidates)
        {
            int32_t pair = HighestBit(pairCandidates);
            uint32_t bits = (1u << trips) | (1u << pair);
            return {HAND_FULL_HOUSE, HandValues::FullHouse(trips + 2, 2 * (pair + 1)), bits, -1,
                    rankCards[pair] != 2};
        }
    }
    if (flushSuit >= 0)
    {
        uint32_t top = TopValues(suitBits[flushSuit], 5, v);
        return {HAND_FLUSH, HandValues::FiveCards(v), top, flushSuit, false};
    }
    if (uint32_t run = BestStraight(allBits))
    {
        bool repeated = false;
        for (int32_t bit = 0; bit < 13; ++bit)
            repeated = repeated || ((run >> bit) & 1u && rankCards[bit] > 1);
        return {HAND_STRAIGHT, StraightValue(run), run, -1, repeated};
    }
    if (tripsBits)
    {
        // no pair beside the three, so every other rank is held once
        uint32_t trips = 1u << HighestBit(tripsBits);
        TopValues(allBits & ~trips, 2, v);
        return {HAND_THREE_OF_A_KIND, HandValues::ThreeOfAKind(HighestBit(trips) + 2, v[0], v[1]), trips, -1,
                false};
    }
    if (pairBits && (pairBits & (pairBits - 1)))
    {
        int32_t pairValues[2];
        uint32_t pairs = TopValues(pairBits, 2, pairValues);
        int32_t kicker = HighestBit(allBits & ~pairs) + 2;
        return {HAND_TWO_PAIRS, HandValues::TwoPairs(pairValues[0], pairValues[1], kicker), pairs, -1, false};
    }
    if (pairBits)
    {
        TopValues(allBits & ~pairBits, 3, v);
        return {HAND_ONE_PAIR, HandValues::OnePair(HighestBit(pairBits) + 2, v), pairBits, -1, false};
    }
    uint32_t top = TopValues(allBits, 5, v);
    return {HAND_HIGH_CARD, HandValues::FiveCards(v), top & (1u << HighestBit(top)), -1, false};
}

} // namespace

int32_t EvaluateHand(const CardCode* cards, int32_t count, int32_t* outValue, int32_t* outMarks)
{
    if (!IsEvaluableHand(cards, count))
    {
        if (outValue)
            *outValue = 0;
        return HAND_NO_WIN;
    }
    SFound found = FindBestHand(cards, count);
    if (outValue)
        *outValue = found.value;
    if (outMarks)
    {
        if (found.subsetOrderDecides)
        {
            BestSubsetForCategory(found.category, cards, count, nullptr, outMarks);
        }
        else
        {
            for (int32_t i = 0; i < count; ++i)
            {
                bool inCombination = ((found.markBits >> ValueBit(cards[i])) & 1u) &&
                                     (found.markSuit < 0 || CardSuit(cards[i]) == found.markSuit);
                outMarks[i] = inCombination ? MARK_COMBINATION : MARK_UNUSED;
            }
        }
        MarkKickers(cards, count, outMarks);
    }
    return found.category;
}

int32_t CompareHands(int32_t categoryA, int32_t valueA, int32_t categoryB, int32_t valueB)
{
    if (categoryA != categoryB)
        return categoryA > categoryB ? 1 : -1;
    if (valueA != valueB)
        return valueA > valueB ? 1 : -1;
    return 0;
}

const char* HandName(int32_t category)
{
    static const char* const kNames[11] = {
        "No Win", "High Card",  "One Pair",    "Two Pairs",      "3 of a Kind", "Straight",
        "Flush",  "Full House", "4 Of A Kind", "Straight Flush", "Royal Flush",
    };
    if (category < HAND_HIGH_CARD || category > HAND_ROYAL_FLUSH)
        return kNames[0];
    return kNames[category];
}
