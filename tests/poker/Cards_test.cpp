#include "app/EngineCore.h"
#include "poker/Blinds.h"
#include "poker/Cards.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// The shared generator's next state by the plain Park-Miller formula, kept apart from the engine.
uint32_t NextSeed(uint32_t seed)
{
    return static_cast<uint32_t>((uint64_t(seed) * 16807u) % 2147483647u);
}

} // namespace

TEST(Cards, CodesValuesAndPictures)
{
    EXPECT_EQ(CardImageName(0x00), "data.qpk::Card-1.png");
    EXPECT_EQ(CardImageName(0x0C), "data.qpk::Card-13.png");
    EXPECT_EQ(CardImageName(0x10), "data.qpk::Card-14.png");
    EXPECT_EQ(CardImageName(0x3C), "data.qpk::Card-52.png");
    EXPECT_EQ(CardImageName(0x19), "data.qpk::Card-23.png");
    EXPECT_EQ(CardValue(0x20), 14); // Ace
    EXPECT_EQ(CardLowValue(0x20), 13);
    EXPECT_EQ(CardValue(0x21), 2); // Two
    EXPECT_EQ(CardLowValue(0x21), 1);
    EXPECT_EQ(CardValue(0x2C), 13); // King
    EXPECT_EQ(CardValue(0x29), 10); // Ten
    EXPECT_STREQ(kCardBackNames[3], "data.qpk::Card-b_testicle.png");
}

// The shuffle takes Random(52) draws in order, slot 0 first, skipping pictures already taken, and
// draws nothing else: the deck and the generator's final state follow from the seed alone.
TEST(Cards, ShuffleIsRejectionSamplingOnTheSharedGenerator)
{
    for (uint32_t seed : {1u, 42u, 987654321u})
    {
        engineCore.SetRandomSeed(seed);
        SDeck deck;
        deck.dealPosition = 17;
        deck.cutPosition = 3;
        deck.used = 30;
        deck.direction = 1;
        ShuffleDeck(deck);

        uint32_t expectedSeed = seed;
        bool taken[52] = {};
        int draws = 0;
        std::set<CardCode> codes;
        for (int slot = 0; slot < 52; ++slot)
        {
            uint32_t picture;
            do
            {
                expectedSeed = NextSeed(expectedSeed);
                picture = expectedSeed % 52;
                ++draws;
            } while (taken[picture]);
            taken[picture] = true;
            CardCode expected = CardCode(((picture / 13) << 4) | (picture % 13));
            ASSERT_EQ(deck.slots[slot].code, expected) << "seed " << seed << " slot " << slot;
            EXPECT_EQ(CardPictureNumber(deck.slots[slot].code), int32_t(picture) + 1);
            codes.insert(deck.slots[slot].code);
        }
        EXPECT_EQ(engineCore.GetRandomSeed(), expectedSeed) << "the shuffle drew " << draws << " numbers";
        EXPECT_GT(draws, 52);
        EXPECT_EQ(codes.size(), 52u);
        for (CardCode code : codes)
            EXPECT_TRUE(IsValidCard(code));
        EXPECT_EQ(deck.dealPosition, 0);
        EXPECT_EQ(deck.cutPosition, -1);
        EXPECT_EQ(deck.used, 0);
        EXPECT_EQ(RemainingCards(deck), 52);
    }
}

TEST(Cards, CutChoosesDirectionAndDrawWraps)
{
    SDeck deck;
    for (int i = 0; i < 52; ++i)
        deck.slots[i].code = CardCode(i); // any distinct bytes will do here
    // find seeds whose next Random(2) is 0 (direction -1) and 1 (direction +1)
    uint32_t backwardSeed = 1, forwardSeed = 1;
    while (NextSeed(backwardSeed) % 2 != 0)
        ++backwardSeed;
    while (NextSeed(forwardSeed) % 2 != 1)
        ++forwardSeed;

    engineCore.SetRandomSeed(backwardSeed);
    CutDeck(deck, 0);
    EXPECT_EQ(engineCore.GetRandomSeed(), NextSeed(backwardSeed));
    EXPECT_EQ(deck.direction, -1);
    EXPECT_EQ(deck.cutPosition, 0);
    EXPECT_EQ(DealNextCard(deck), 0);
    EXPECT_EQ(deck.dealPosition, 51);
    EXPECT_EQ(DealNextCard(deck), 51);
    EXPECT_EQ(RemainingCards(deck), 50);

    engineCore.SetRandomSeed(forwardSeed);
    deck.used = 0;
    CutDeck(deck, 51);
    EXPECT_EQ(deck.direction, 1);
    EXPECT_EQ(deck.dealPosition, 51);
    EXPECT_EQ(DealNextCard(deck), 51);
    EXPECT_EQ(deck.dealPosition, 0);

    // the whole deck, then nothing
    deck.used = 0;
    std::set<int32_t> dealt;
    for (int i = 0; i < 52; ++i)
        dealt.insert(DealNextCard(deck));
    EXPECT_EQ(dealt.size(), 52u);
    int32_t position = deck.dealPosition;
    EXPECT_EQ(DealNextCard(deck), -1);
    EXPECT_EQ(deck.dealPosition, position);
    EXPECT_EQ(deck.used, 52);
    EXPECT_EQ(RemainingCards(deck), 0);

    // a cut index out of range is wrapped into the deck
    CutDeck(deck, -1);
    EXPECT_EQ(deck.cutPosition, 51);
    CutDeck(deck, 52);
    EXPECT_EQ(deck.cutPosition, 0);
}

TEST(Cards, BlindsAndRaiseUnitByLadder)
{
    struct SRow
    {
        int32_t ladder, small, big, stack;
    };
    for (SRow row :
         {SRow{0, 100, 200, 1600}, SRow{1, 200, 400, 3200}, SRow{2, 400, 800, 6400}, SRow{9, 400, 800, 6400}})
    {
        EXPECT_EQ(SmallBlindAt(row.ladder), row.small);
        EXPECT_EQ(BigBlindAt(row.ladder), row.big);
        EXPECT_EQ(StartingStackAt(row.ladder), row.stack);
    }
    EXPECT_EQ(RaiseUnitAt(1, true, true), 200);  // preflop, on the button: small blind
    EXPECT_EQ(RaiseUnitAt(1, true, false), 400); // preflop, big blind seat
    EXPECT_EQ(RaiseUnitAt(1, false, true), 400); // after the flop
}
