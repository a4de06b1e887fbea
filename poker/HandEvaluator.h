// Hand evaluation: the best five-card poker hand in a seat's list of five to seven cards (the two
// hole cards first, then the board in dealing order), as a category, a value that orders hands of
// the same category, and a mark per card (part of the combination, kicker, or unused).
//
// Called by the table at every betting round and at the showdown, by the opponent when it looks
// at both hands, and by tidewick-admin's hand checker. Pure functions: no state, no allocation.
#pragma once

#include "poker/Cards.h"

#include <cstdint>

enum EHandCategory : int32_t
{
    HAND_NO_WIN = 0, // fewer than five cards (or more than seven, or unusable codes)
    HAND_HIGH_CARD = 1,
    HAND_ONE_PAIR = 2,
    HAND_TWO_PAIRS = 3,
    HAND_THREE_OF_A_KIND = 4,
    HAND_STRAIGHT = 5,
    HAND_FLUSH = 6,
    HAND_FULL_HOUSE = 7,
    HAND_FOUR_OF_A_KIND = 8,
    HAND_STRAIGHT_FLUSH = 9,
    HAND_ROYAL_FLUSH = 10,
};

// Card marks, one per card of the list (SeatMarks).
enum ECardMark : int32_t
{
    MARK_UNUSED = 0,
    MARK_COMBINATION = 1, // part of the combination
    MARK_KICKER = 2,      // only fills the hand up to five cards
};

constexpr int32_t kMaxHandCards = 7;

// The category of the best five-card hand among `count` cards (5 to 7). outValue (may be null)
// receives the hand value, positive for every category 1 to 10; outMarks (may be null) receives
// `count` marks in list order. Any count outside 5..7, a code that is not a card, or the same card
// twice gives HAND_NO_WIN with value 0 and no marks written.
int32_t EvaluateHand(const CardCode* cards, int32_t count, int32_t* outValue, int32_t* outMarks);

// The same result computed the long way, by trying every category on every five-card subset of a
// fixed subset table. EvaluateHand gives exactly its category, value and marks; the tests hold the
// two together.
int32_t EvaluateHandBySubsets(const CardCode* cards, int32_t count, int32_t* outValue, int32_t* outMarks);

// 1 when hand a beats hand b (higher category, or the same category and a higher value), -1 when
// b beats a, 0 for a tie.
int32_t CompareHands(int32_t categoryA, int32_t valueA, int32_t categoryB, int32_t valueB);

// The name shown on the table: "Royal Flush" ... "High Card"; "No Win" for 0 and any category
// outside 1 to 10.
const char* HandName(int32_t category);
