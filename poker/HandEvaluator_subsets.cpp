// The hand evaluator's subset search: every category test run over the five-card subsets of a
// fixed table, best category first. It is the definition of the evaluator's results; the direct
// evaluation in HandEvaluator.cpp reaches the same results faster and falls back on this search
// where only the subset order can tell which of two equal cards is part of the hand.
#include "poker/HandEvaluator_values.h"

#include <algorithm>

namespace
{

// Ranks in the order the category tests look for groups: Ace, King, Queen, ..., Two.
const int32_t kScanOrder[kRankCount] = {0, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// Six cards: each subset leaves out one card (positions 1 to 6).
const int32_t kSixLeftOut[6] = {6, 2, 3, 4, 5, 1};

// Seven cards: each subset leaves out two cards (positions 1 to 7). The order decides which of
// two equal subsets is kept, and so which cards glow.
const int32_t kSevenLeftOut[21][2] = {
    {6, 7}, {2, 7}, {2, 6}, {3, 7}, {3, 6}, {4, 7}, {4, 6}, {5, 7}, {5, 6}, {2, 3}, {3, 5},
    {4, 5}, {3, 4}, {1, 7}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 2}, {2, 5}, {2, 4},
};

// One five-card subset with what the tests need to know about it.
struct SFiveCards
{
    int32_t positions[5];          // positions in the full list, ascending
    CardCode cards[5];             // the cards, in list order
    int32_t values[5];             // CardValue of each card
    int32_t rankCount[kRankCount]; // cards of each rank
    bool sameSuit;                 // all five of one suit
};

int32_t RankValue(int32_t rank)
{
    return rank == kRankAce ? 14 : rank + 1;
}

void BuildFive(const CardCode* cards, const int32_t positions[5], SFiveCards& five)
{
    std::fill(five.rankCount, five.rankCount + kRankCount, 0);
    for (int32_t i = 0; i < 5; ++i)
    {
        five.positions[i] = positions[i];
        five.cards[i] = cards[positions[i]];
        five.values[i] = CardValue(five.cards[i]);
        ++five.rankCount[CardRank(five.cards[i])];
    }
    five.sameSuit = true;
    for (int32_t i = 1; i < 5; ++i)
        five.sameSuit = five.sameSuit && CardSuit(five.cards[i]) == CardSuit(five.cards[0]);
}

// The first rank in scan order held by exactly `size` cards, skipping `except`; -1 when none.
int32_t FindGroup(const SFiveCards& five, int32_t size, int32_t except)
{
    for (int32_t rank : kScanOrder)
        if (rank != except && five.rankCount[rank] == size)
            return rank;
    return -1;
}

// The values of the cards whose rank is neither `skipA` nor `skipB`, highest first; their number.
int32_t OtherValuesDescending(const SFiveCards& five, int32_t skipA, int32_t skipB, int32_t out[5])
{
    int32_t n = 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        int32_t rank = CardRank(five.cards[i]);
        if (rank != skipA && rank != skipB)
            out[n++] = five.values[i];
    }
    std::sort(out, out + n, [](int32_t a, int32_t b) { return a > b; });
    return n;
}

void MarkRank(const SFiveCards& five, int32_t rank, int32_t marks[5])
{
    for (int32_t i = 0; i < 5; ++i)
        if (CardRank(five.cards[i]) == rank)
            marks[i] = MARK_COMBINATION;
}

int32_t SumOfValues(const SFiveCards& five)
{
    int32_t sum = 0;
    for (int32_t v : five.values)
        sum += v;
    return sum;
}

// Ace high when the Ace, Ten, Jack, Queen and King are all there; otherwise the highest rank h of
// the cards other than Aces must come with h-1 ... h-4, the Ace standing below the Two.
bool IsStraight(const SFiveCards& five, bool& fiveHigh)
{
    fiveHigh = false;
    const int32_t* count = five.rankCount;
    if (count[kRankAce] && count[9] && count[10] && count[11] && count[12])
        return true;
    int32_t high = -1;
    for (CardCode card : five.cards)
        if (CardRank(card) != kRankAce)
            high = std::max(high, CardRank(card));
    if (high < 4)
        return false;
    for (int32_t step = 0; step < 5; ++step)
        if (count[high - step] == 0)
            return false;
    fiveHigh = high == 4;
    return true;
}

/*
================
TestCategory

One category test on five cards: whether it matches, its value and the marks of the combination
cards (MARK_COMBINATION; everything else left 0).
================
*/
bool TestCategory(int32_t category, const SFiveCards& five, int32_t& value, int32_t marks[5])
{
    std::fill(marks, marks + 5, MARK_UNUSED);
    bool fiveHigh = false;
    int32_t others[5];
    switch (category)
    {
        case HAND_ROYAL_FLUSH:
        {
            if (!five.sameSuit || !IsStraight(five, fiveHigh))
                return false;
            int32_t lowest = kRankCount;
            for (CardCode card : five.cards)
                if (CardRank(card) != kRankAce)
                    lowest = std::min(lowest, CardRank(card));
            if (lowest != kRankTen)
                return false;
            value = SumOfValues(five);
            std::fill(marks, marks + 5, MARK_COMBINATION);
            return true;
        }
        case HAND_STRAIGHT_FLUSH:
        case HAND_STRAIGHT:
            if ((category == HAND_STRAIGHT_FLUSH && !five.sameSuit) || !IsStraight(five, fiveHigh))
                return false;
            value = fiveHigh ? HandValues::kFiveHighStraight : SumOfValues(five);
            std::fill(marks, marks + 5, MARK_COMBINATION);
            return true;
        case HAND_FOUR_OF_A_KIND:
        {
            int32_t quad = FindGroup(five, 4, -1);
            if (quad < 0)
                return false;
            OtherValuesDescending(five, quad, quad, others);
            value = HandValues::FourOfAKind(RankValue(quad), others[0]);
            MarkRank(five, quad, marks);
            return true;
        }
        case HAND_FULL_HOUSE:
        {
            int32_t trips = FindGroup(five, 3, -1);
            int32_t pair = trips < 0 ? -1 : FindGroup(five, 2, trips);
            if (pair < 0)
                return false;
            value = HandValues::FullHouse(RankValue(trips), 2 * (RankValue(pair) - 1));
            std::fill(marks, marks + 5, MARK_COMBINATION);
            return true;
        }
        case HAND_FLUSH:
        case HAND_HIGH_CARD:
        {
            if (category == HAND_FLUSH && !five.sameSuit)
                return false;
            OtherValuesDescending(five, -1, -1, others);
            value = HandValues::FiveCards(others);
            if (category == HAND_FLUSH)
            {
                std::fill(marks, marks + 5, MARK_COMBINATION);
                return true;
            }
            int32_t highest = 0;
            for (int32_t i = 1; i < 5; ++i)
                if (five.values[i] > five.values[highest])
                    highest = i;
            marks[highest] = MARK_COMBINATION;
            return true;
        }
        case HAND_THREE_OF_A_KIND:
        {
            int32_t trips = FindGroup(five, 3, -1);
            if (trips < 0)
                return false;
            OtherValuesDescending(five, trips, trips, others);
            value = HandValues::ThreeOfAKind(RankValue(trips), others[0], others[1]);
            MarkRank(five, trips, marks);
            return true;
        }
        case HAND_TWO_PAIRS:
        {
            int32_t high = FindGroup(five, 2, -1);
            int32_t low = high < 0 ? -1 : FindGroup(five, 2, high);
            if (low < 0)
                return false;
            OtherValuesDescending(five, high, low, others);
            value = HandValues::TwoPairs(RankValue(high), RankValue(low), others[0]);
            MarkRank(five, high, marks);
            MarkRank(five, low, marks);
            return true;
        }
        case HAND_ONE_PAIR:
        {
            int32_t pair = FindGroup(five, 2, -1);
            if (pair < 0)
                return false;
            OtherValuesDescending(five, pair, pair, others);
            value = HandValues::OnePair(RankValue(pair), others);
            MarkRank(five, pair, marks);
            return true;
        }
        default:
            return false;
    }
}

// The subsets of a list of `count` cards (5 to 7), in table order; returns their number.
int32_t BuildSubsets(const CardCode* cards, int32_t count, SFiveCards subsets[21])
{
    int32_t subsetCount = count == 5 ? 1 : count == 6 ? 6 : 21;
    for (int32_t s = 0; s < subsetCount; ++s)
    {
        int32_t positions[5];
        int32_t n = 0;
        for (int32_t p = 1; p <= count; ++p)
        {
            bool leftOut = (count == 6 && p == kSixLeftOut[s]) ||
                           (count == 7 && (p == kSevenLeftOut[s][0] || p == kSevenLeftOut[s][1]));
            if (!leftOut)
                positions[n++] = p - 1;
        }
        BuildFive(cards, positions, subsets[s]);
    }
    return subsetCount;
}

// Keeps the first subset with the highest value for one category; false when none matches.
bool SearchCategory(int32_t category, const SFiveCards* subsets, int32_t subsetCount, int32_t count,
                    int32_t* value, int32_t* marks)
{
    bool found = false;
    int32_t bestValue = 0;
    int32_t bestMarks[5] = {};
    const SFiveCards* best = nullptr;
    for (int32_t s = 0; s < subsetCount; ++s)
    {
        int32_t subsetValue = 0;
        int32_t subsetMarks[5];
        if (!TestCategory(category, subsets[s], subsetValue, subsetMarks))
            continue;
        if (!found || subsetValue > bestValue)
        {
            found = true;
            bestValue = subsetValue;
            best = &subsets[s];
            std::copy(subsetMarks, subsetMarks + 5, bestMarks);
        }
    }
    if (!found)
        return false;
    if (value)
        *value = bestValue;
    if (marks)
    {
        std::fill(marks, marks + count, MARK_UNUSED);
        for (int32_t i = 0; i < 5; ++i)
            if (bestMarks[i] == MARK_COMBINATION)
                marks[best->positions[i]] = MARK_COMBINATION;
    }
    return true;
}

} // namespace

bool IsEvaluableHand(const CardCode* cards, int32_t count)
{
    if (!cards || count < 5 || count > kMaxHandCards)
        return false;
    uint64_t seen = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!IsValidCard(cards[i]))
            return false;
        uint64_t bit = uint64_t(1) << cards[i];
        if (seen & bit)
            return false;
        seen |= bit;
    }
    return true;
}

void MarkKickers(const CardCode* cards, int32_t count, int32_t* marks)
{
    int32_t marked = 0;
    for (int32_t i = 0; i < count; ++i)
        marked += marks[i] != MARK_UNUSED;
    while (marked < 5)
    {
        int32_t pick = -1;
        for (int32_t i = 0; i < count; ++i)
            if (marks[i] == MARK_UNUSED && (pick < 0 || CardValue(cards[i]) > CardValue(cards[pick])))
                pick = i;
        if (pick < 0)
            return;
        marks[pick] = MARK_KICKER;
        ++marked;
    }
}

bool BestSubsetForCategory(int32_t category, const CardCode* cards, int32_t count, int32_t* value,
                           int32_t* marks)
{
    SFiveCards subsets[21];
    int32_t subsetCount = BuildSubsets(cards, count, subsets);
    return SearchCategory(category, subsets, subsetCount, count, value, marks);
}

/*
================
EvaluateHandBySubsets

Categories from the best down; the first one that any subset matches is the hand. Its kept subset
gives the value and the combination marks, and kickers from the whole list fill up to five.
================
*/
int32_t EvaluateHandBySubsets(const CardCode* cards, int32_t count, int32_t* outValue, int32_t* outMarks)
{
    if (!IsEvaluableHand(cards, count))
    {
        if (outValue)
            *outValue = 0;
        return HAND_NO_WIN;
    }
    SFiveCards subsets[21];
    int32_t subsetCount = BuildSubsets(cards, count, subsets);
    int32_t marks[kMaxHandCards];
    for (int32_t category = HAND_ROYAL_FLUSH; category >= HAND_HIGH_CARD; --category)
    {
        int32_t value = 0;
        if (!SearchCategory(category, subsets, subsetCount, count, &value, marks))
            continue;
        MarkKickers(cards, count, marks);
        if (outValue)
            *outValue = value;
        if (outMarks)
            std::copy(marks, marks + count, outMarks);
        return category;
    }
    // not reached: the high-card test matches every subset
    if (outValue)
        *outValue = 0;
    return HAND_NO_WIN;
}
