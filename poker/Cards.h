// Cards and the deck: the one-byte card code, card values and picture names, and the deck of 52
// slots the table deals from (shuffle, cut, draw).
//
// The table state machine owns one SDeck (inside the table state) and calls ShuffleDeck, CutDeck
// and DealNextCard at its new-deck, cut and deal steps; the evaluator, the opponent and the table
// presentation read card codes through the helpers below. All randomness comes from the shared
// generator engineCore.Random, so a fixed seed gives a fixed deck.
#pragma once

#include <cstdint>
#include <string>

// One card: suit (0 to 3) in the high nibble, rank (0 to 12) in the low nibble, 0 = Ace, 1 = Two,
// ... 9 = Ten, 10 = Jack, 11 = Queen, 12 = King. 0 is a real card (the Ace of suit 0); an empty
// place in a hand is told by the hand's card count, never by the code.
using CardCode = uint8_t;

constexpr int32_t kDeckSize = 52;
constexpr int32_t kRankCount = 13;
constexpr int32_t kSuitCount = 4;
constexpr int32_t kRankAce = 0;
constexpr int32_t kRankTen = 9;
constexpr int32_t kRankKing = 12;

inline CardCode MakeCard(int32_t suit, int32_t rank)
{
    return static_cast<CardCode>((suit << 4) | rank);
}
inline int32_t CardSuit(CardCode card)
{
    return card >> 4;
}
inline int32_t CardRank(CardCode card)
{
    return card & 0x0F;
}
// False for codes whose suit is above 3 or whose rank is above 12.
inline bool IsValidCard(CardCode card)
{
    return CardSuit(card) < kSuitCount && CardRank(card) < kRankCount;
}

// The comparing value: Two = 2 ... King = 13, Ace = 14.
inline int32_t CardValue(CardCode card)
{
    int32_t rank = CardRank(card);
    return rank == kRankAce ? 14 : rank + 1;
}
// The low value: Two = 1 ... King = 12, Ace = 13.
inline int32_t CardLowValue(CardCode card)
{
    return CardValue(card) - 1;
}

// Number N of the face picture "data.qpk::Card-N.png": suit * 13 + rank + 1 (1 to 52).
inline int32_t CardPictureNumber(CardCode card)
{
    return CardSuit(card) * kRankCount + CardRank(card) + 1;
}
// "data.qpk::Card-N.png" for the card's picture number.
std::string CardImageName(CardCode card);

// The four card backs; one is chosen per match by engineCore.Random(kCardBackCount).
constexpr int32_t kCardBackCount = 4;
extern const char* const kCardBackNames[kCardBackCount];
// The texture of the card model that the chosen back replaces.
extern const char* const kCardModelBackTexture;

// One of the 52 card objects lying on the table. Slot i is instance i of the scene object "Card";
// its own face picture is picture number i + 1, and after a shuffle it shows the picture of its
// code (CardPictureNumber(code)).
struct SCardSlot
{
    CardCode code = 0; // the card this object stands for, set by ShuffleDeck
};

// The deck: the 52 slots and where drawing stands.
struct SDeck
{
    SCardSlot slots[kDeckSize];
    int32_t dealPosition = 0; // index 0 to 51 of the next slot to draw
    int32_t cutPosition = -1; // slot of the last cut, -1 before the first cut of a deck
    int32_t used = 0;         // cards drawn from this deck, 0 to 52
    int32_t direction = 0;    // +1 or -1: step from one drawn slot to the next (set by the cut)
};

// Gives every slot a new code by rejection sampling on engineCore.Random(52) (slot 0 first; at
// least 52 draws, more after rejections) and resets deal position 0, cut position -1, used 0.
// The caller then shows each slot's face picture (CardPictureNumber of its code) and turns the
// objects back to rotation (0, 0, 0).
void ShuffleDeck(SDeck& deck);

// Cuts at slotIndex (0 to 51; other values are wrapped into that range): deal and cut position
// become the index, and the direction is -1 when engineCore.Random(2) returns 0, else +1.
void CutDeck(SDeck& deck, int32_t slotIndex);

// The code at the deal position, advancing the position one step in the deck's direction
// (wrapping at both ends); -1 when all 52 cards are used, and then nothing changes.
int32_t DealNextCard(SDeck& deck);

// 52 minus the cards used.
inline int32_t RemainingCards(const SDeck& deck)
{
    return kDeckSize - deck.used;
}
