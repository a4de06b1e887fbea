#include "poker/HandEvaluator.h"
#include "poker/HandText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Test builds with sanitizers run the exhaustive loops many times slower; they check fewer random
// hands there (every five-card hand is still checked).
#if defined(__SANITIZE_ADDRESS__)
constexpr int32_t kRandomHandScale = 8;
#else
constexpr int32_t kRandomHandScale = 1;
#endif

std::vector<CardCode> Hand(const char* text)
{
    CardCode cards[kMaxHandCards];
    int32_t count = 0;
    std::string error;
    EXPECT_TRUE(ParseHandText(text, std::strlen(text), cards, count, error)) << text << ": " << error;
    return std::vector<CardCode>(cards, cards + count);
}

struct SResult
{
    int32_t category = -1;
    int32_t value = -1;
    std::string marks; // one digit per card
};

SResult Evaluate(const std::vector<CardCode>& cards)
{
    SResult result;
    int32_t marks[kMaxHandCards] = {};
    result.category = EvaluateHand(cards.data(), int32_t(cards.size()), &result.value, marks);
    for (size_t i = 0; i < cards.size(); ++i)
        result.marks += char('0' + marks[i]);
    return result;
}

SResult Evaluate(const char* text)
{
    return Evaluate(Hand(text));
}

// A plain poker ranking written independently of the evaluator: the category (the ace-high
// straight flush counted as 10) and the ranks that break ties, most important first, packed into
// one number that orders five-card hands as poker does.
uint64_t ReferenceRank(const CardCode* cards, int32_t& category)
{
    int32_t count[15] = {};
    bool flush = true;
    for (int32_t i = 0; i < 5; ++i)
    {
        ++count[CardValue(cards[i])];
        flush = flush && CardSuit(cards[i]) == CardSuit(cards[0]);
    }
    // values ordered by how many cards hold them, then by value (count, value)
    int32_t groups[5][2];
    int32_t groupCount = 0;
    for (int32_t held = 4; held >= 1; --held)
        for (int32_t v = 14; v >= 2; --v)
            if (count[v] == held)
            {
                groups[groupCount][0] = held;
                groups[groupCount][1] = v;
                ++groupCount;
            }
    int32_t straightTop = 0;
    if (groupCount == 5)
    {
        if (groups[0][1] - groups[4][1] == 4)
            straightTop = groups[0][1];
        else if (groups[0][1] == 14 && groups[1][1] == 5)
            straightTop = 5;
    }
    uint64_t tieBreak = 0;
    for (int32_t g = 0; g < groupCount; ++g)
        tieBreak = tieBreak * 16 + uint64_t(groups[g][1]);
    if (straightTop)
        tieBreak = uint64_t(straightTop);
    if (straightTop && flush)
        category = straightTop == 14 ? 10 : 9;
    else if (groups[0][0] == 4)
        category = 8;
    else if (groups[0][0] == 3 && groups[1][0] == 2)
        category = 7;
    else if (flush)
        category = 6;
    else if (straightTop)
        category = 5;
    else if (groups[0][0] == 3)
        category = 4;
    else if (groups[0][0] == 2 && groups[1][0] == 2)
        category = 3;
    else if (groups[0][0] == 2)
        category = 2;
    else
        category = 1;
    return (uint64_t(category) << 40) | tieBreak;
}

std::string MarksText(const int32_t* marks, int32_t count)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i)
        text += char('0' + marks[i]);
    return text;
}

// Both evaluations of one hand must agree in category, value and every mark.
::testing::AssertionResult SameAsSubsetSearch(const CardCode* cards, int32_t count)
{
    int32_t fastValue = -1, plainValue = -2;
    int32_t fastMarks[kMaxHandCards] = {}, plainMarks[kMaxHandCards] = {};
    int32_t fast = EvaluateHand(cards, count, &fastValue, fastMarks);
    int32_t plain = EvaluateHandBySubsets(cards, count, &plainValue, plainMarks);
    if (fast == plain && fastValue == plainValue && std::equal(fastMarks, fastMarks + count, plainMarks))
        return ::testing::AssertionSuccess();
    std::string hand;
    for (int32_t i = 0; i < count; ++i)
        hand += CardText(cards[i]) + " ";
    return ::testing::AssertionFailure()
           << hand << ": direct " << fast << " " << fastValue << " " << MarksText(fastMarks, count)
           << ", subsets " << plain << " " << plainValue << " " << MarksText(plainMarks, count);
}

} // namespace

// Every five-card hand: the evaluator's (category, value) classes are exactly the 7,462 classes of
// poker, each category holds the known number of them, and ordering them by category and value
// is the order of poker hands. The direct evaluation and the subset search agree on every hand.
TEST(HandEvaluator, AllFiveCardHandsRankAsPoker)
{
    std::unordered_map<uint64_t, uint64_t> referenceOfClass; // (category, value) -> reference rank
    std::unordered_map<uint64_t, uint64_t> classOfReference;
    int64_t hands = 0;
    int64_t mismatches = 0;
    CardCode deck[52];
    for (int32_t i = 0; i < 52; ++i)
        deck[i] = MakeCard(i / 13, i % 13);
    CardCode cards[5];
    for (int32_t a = 0; a < 52; ++a)
        for (int32_t b = a + 1; b < 52; ++b)
            for (int32_t c = b + 1; c < 52; ++c)
                for (int32_t d = c + 1; d < 52; ++d)
                    for (int32_t e = d + 1; e < 52; ++e)
                    {
                        cards[0] = deck[a], cards[1] = deck[b], cards[2] = deck[c], cards[3] = deck[d];
                        cards[4] = deck[e];
                        ++hands;
                        int32_t value = 0;
                        int32_t category = EvaluateHand(cards, 5, &value, nullptr);
                        int32_t referenceCategory = 0;
                        uint64_t reference = ReferenceRank(cards, referenceCategory);
                        ASSERT_EQ(category, referenceCategory) << CardText(cards[0]) << CardText(cards[1]);
                        ASSERT_GT(value, 0);
                        uint64_t handClass = (uint64_t(category) << 32) | uint32_t(value);
                        auto known = referenceOfClass.emplace(handClass, reference);
                        auto knownReference = classOfReference.emplace(reference, handClass);
                        ASSERT_EQ(known.first->second, reference) << "one class, two poker ranks";
                        ASSERT_EQ(knownReference.first->second, handClass) << "one poker rank, two classes";
                        if (!SameAsSubsetSearch(cards, 5))
                            ++mismatches;
                    }
    EXPECT_EQ(hands, 2598960);
    EXPECT_EQ(mismatches, 0);
    ASSERT_EQ(referenceOfClass.size(), 7462u);

    std::map<int32_t, int32_t> classesPerCategory;
    std::vector<std::pair<uint64_t, uint64_t>> classes(referenceOfClass.begin(), referenceOfClass.end());
    for (auto& entry : classes)
        ++classesPerCategory[int32_t(entry.first >> 32)];
    std::map<int32_t, int32_t> expected = {{10, 1}, {9, 9},   {8, 156}, {7, 156},  {6, 1277},
                                           {5, 10}, {4, 858}, {3, 858}, {2, 2860}, {1, 1277}};
    EXPECT_EQ(classesPerCategory, expected);
    std::sort(classes.begin(), classes.end());
    for (size_t i = 1; i < classes.size(); ++i)
        ASSERT_LT(classes[i - 1].second, classes[i].second)
            << "class " << (classes[i].first >> 32) << "/" << uint32_t(classes[i].first) << " out of order";
}

// Random six- and seven-card hands, and hands drawn from few ranks (so that straights through
// paired ranks, double sets of three and three pairs come up often): the direct evaluation gives
// the subset search's category, value and marks.
TEST(HandEvaluator, DirectEvaluationMatchesSubsetSearch)
{
    std::mt19937 random(20261213);
    CardCode deck[52];
    for (int32_t i = 0; i < 52; ++i)
        deck[i] = MakeCard(i / 13, i % 13);
    auto check = [&](int32_t count, int32_t hands, int32_t rankSpan)
    {
        int32_t failures = 0;
        for (int32_t h = 0; h < hands && failures < 5; ++h)
        {
            CardCode cards[kMaxHandCards];
            if (rankSpan == 13)
            {
                for (int32_t i = 0; i < count; ++i)
                {
                    int32_t j = i + int32_t(random() % uint32_t(52 - i));
                    std::swap(deck[i], deck[j]);
                    cards[i] = deck[i];
                }
            }
            else
            {
                // distinct cards from a run of rankSpan ranks starting anywhere (the Ace both ends)
                int32_t first = int32_t(random() % 13);
                uint64_t used = 0;
                for (int32_t i = 0; i < count;)
                {
                    CardCode card =
                        MakeCard(int32_t(random() % 4), (first + int32_t(random() % rankSpan)) % 13);
                    if (used & (uint64_t(1) << card))
                        continue;
                    used |= uint64_t(1) << card;
                    cards[i++] = card;
                }
            }
            if (!SameAsSubsetSearch(cards, count))
            {
                ADD_FAILURE() << SameAsSubsetSearch(cards, count).message();
                ++failures;
            }
        }
    };
    check(7, 1000000 / kRandomHandScale, 13);
    check(6, 300000 / kRandomHandScale, 13);
    check(7, 250000 / kRandomHandScale, 5);
    check(7, 250000 / kRandomHandScale, 6);
    check(6, 150000 / kRandomHandScale, 5);
}

TEST(HandEvaluator, CategoriesNamesAndMarks)
{
    struct SCase
    {
        const char* hand;
        int32_t category;
        const char* name;
        const char* marks;
    };
    const SCase cases[] = {
        {"As Ks Qs Js Ts 2c 3d", 10, "Royal Flush", "1111100"},
        {"2c Ts Js 3d Qs Ks As", 10, "Royal Flush", "0110111"},
        {"Ts Js As Qs Ks", 10, "Royal Flush", "11111"},
        {"9h 8h 7h 6h 5h Ah Kh", 9, "Straight Flush", "1111100"},
        {"5d 4d 3d 2d Ad", 9, "Straight Flush", "11111"},
        {"8c 8d 8h 8s Ac Kd Kh", 8, "4 Of A Kind", "1111200"},
        {"Kd 8c Kh 8d 8h 8s Ac", 8, "4 Of A Kind", "0101112"},
        {"As Ad Ac 2s 2d", 7, "Full House", "11111"},
        {"2h 9h Jh 4h Kh Qh", 6, "Flush", "011111"},
        {"5c 4d 3h 2s Ac", 5, "Straight", "11111"},
        {"5s 5d 5c Kh Qs 2d 3c", 4, "3 of a Kind", "1112200"},
        {"Ac Ad 2c 2d Kh Qs", 3, "Two Pairs", "111120"},
        {"Kc Kd Qc Qd 2h 2s Ah", 3, "Two Pairs", "1111002"},
        {"9c 9d Kh 4s 3c 2d", 2, "One Pair", "112220"},
        {"2c 3c 4c 5c 7d 9h", 1, "High Card", "022221"},
        {"Ac Kd 9h 7s 5c 3d 2h", 1, "High Card", "1222200"},
        // seven cards whose best hand needs the subset that leaves out positions 2 and 4
        {"9h 2c Th 3d Jh Qh Kh", 9, "Straight Flush", "1010111"},
        // a straight through a pair: the subset order chooses which Nine plays
        {"9c 9d 5c 6d 7h 8s 2h", 5, "Straight", "1011110"},
        {"5c 6d 9c 9d 7h 8s 2h", 5, "Straight", "1101110"},
        // two sets of three: the subset order chooses which two Queens make the pair
        {"Qs Ks Qd Kd Qc Kc 2h", 7, "Full House", "1101110"},
        {"Ks Kd Kc Qs Qd Qc 2h", 7, "Full House", "1111100"},
    };
    for (const SCase& c : cases)
    {
        SResult result = Evaluate(c.hand);
        EXPECT_EQ(result.category, c.category) << c.hand;
        EXPECT_STREQ(HandName(result.category), c.name) << c.hand;
        EXPECT_EQ(result.marks, c.marks) << c.hand;
        std::vector<CardCode> cards = Hand(c.hand);
        EXPECT_TRUE(SameAsSubsetSearch(cards.data(), int32_t(cards.size())));
    }
    EXPECT_STREQ(HandName(0), "No Win");
    EXPECT_STREQ(HandName(11), "No Win");
    EXPECT_STREQ(HandName(-1), "No Win");
}

TEST(HandEvaluator, HandsCompareAsPoker)
{
    // each pair: the first hand beats the second
    const char* wins[][2] = {
        {"6c 5d 4h 3s 2c", "5c 4d 3h 2s Ac"}, // the wheel is the lowest straight
        {"6h 5h 4h 3h 2h", "5d 4d 3d 2d Ad"}, // and the lowest straight flush
        {"As Ad Ac 2s 2d", "Ks Kd Kc Qs Qd"},
        {"3s 3d 3c 2s 2d", "2h 2c 2s Ah Ad"},
        {"As Ad 2c 2d 3h", "Ks Kd Qc Qd Ah"},
        {"5s 5d 5c Ah 2s", "5h 5d 5c Ks Qs"},
        {"9c 9d Kh 4s 3c", "9h 9s Qd Jc Th"},
        {"8c 8d 8h 8s 3c", "7c 7d 7h 7s Ac"},
        {"Ac 6c 4c 3c 2c", "Kd Qd Jd Td 8d"},
        {"As Kd 9h 7s 3c", "Ac Kc 9c 7d 2h"},
        {"Kd Kh Qc Qd 2h 7s 9c", "Kc Ks Jc Jd 3h 3s Tc"},
    };
    for (auto& w : wins)
    {
        int32_t valueA = 0, valueB = 0;
        std::vector<CardCode> a = Hand(w[0]), b = Hand(w[1]);
        int32_t categoryA = EvaluateHand(a.data(), int32_t(a.size()), &valueA, nullptr);
        int32_t categoryB = EvaluateHand(b.data(), int32_t(b.size()), &valueB, nullptr);
        EXPECT_EQ(CompareHands(categoryA, valueA, categoryB, valueB), 1) << w[0] << " vs " << w[1];
        EXPECT_EQ(CompareHands(categoryB, valueB, categoryA, valueA), -1) << w[1] << " vs " << w[0];
    }
    // a board that plays for both seats
    SResult player = Evaluate("2c 3d As Ks Qs Js Ts");
    SResult opponent = Evaluate("4h 5h As Ks Qs Js Ts");
    EXPECT_EQ(CompareHands(player.category, player.value, opponent.category, opponent.value), 0);
    SResult board = Evaluate("2c 3d 9s 9h 9c 9d Ah");
    SResult other = Evaluate("4h 5s 9s 9h 9c 9d Ah");
    EXPECT_EQ(CompareHands(board.category, board.value, other.category, other.value), 0);
}

TEST(HandEvaluator, UnevaluableListsGiveNoWin)
{
    std::vector<CardCode> seven = Hand("As Ks Qs Js Ts 2c 3d");
    int32_t marks[8];
    for (int32_t count : {0, 1, 4, 8})
    {
        std::fill(marks, marks + 8, 9);
        int32_t value = 7;
        std::vector<CardCode> cards = seven;
        cards.push_back(MakeCard(0, 5));
        EXPECT_EQ(EvaluateHand(cards.data(), count, &value, marks), HAND_NO_WIN) << count;
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(std::all_of(marks, marks + 8, [](int32_t m) { return m == 9; })) << "marks written";
        EXPECT_EQ(EvaluateHandBySubsets(cards.data(), count, &value, marks), HAND_NO_WIN);
    }
    // the same card twice, and codes that are no card
    CardCode twice[5] = {MakeCard(3, 0), MakeCard(3, 0), MakeCard(3, 12), MakeCard(3, 11), MakeCard(3, 10)};
    CardCode badRank[5] = {MakeCard(3, 0), MakeCard(3, 13), MakeCard(3, 12), MakeCard(3, 11),
                           MakeCard(3, 10)};
    CardCode badSuit[5] = {0x40, MakeCard(3, 9), MakeCard(3, 12), MakeCard(3, 11), MakeCard(3, 10)};
    for (const CardCode* cards : {twice, badRank, badSuit})
    {
        int32_t value = 7;
        EXPECT_EQ(EvaluateHand(cards, 5, &value, nullptr), HAND_NO_WIN);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(EvaluateHandBySubsets(cards, 5, &value, nullptr), HAND_NO_WIN);
    }
    EXPECT_EQ(EvaluateHand(nullptr, 5, nullptr, nullptr), HAND_NO_WIN);
}
