#include "poker/Cards.h"

#include "app/EngineCore.h"

#include <cstdio>

const char* const kCardBackNames[kCardBackCount] = {
    "data.qpk::Card-b.png",
    "data.qpk::Card-b_chest.png",
    "data.qpk::Card-b_Clam.png",
    "data.qpk::Card-b_testicle.png",
};

const char* const kCardModelBackTexture = "Card-b.png";

std::string CardImageName(CardCode card)
{
    char name[40];
    std::snprintf(name, sizeof(name), "data.qpk::Card-%d.png", static_cast<int>(CardPictureNumber(card)));
    return name;
}

/*
================
ShuffleDeck

Each slot in turn draws picture indexes until one not yet taken comes up. There is deliberately no
fallback for the last slots: the number of draws is part of the generator's sequence and so of
every later random choice of the game.
================
*/
void ShuffleDeck(SDeck& deck)
{
    bool taken[kDeckSize] = {};
    for (int32_t slot = 0; slot < kDeckSize; ++slot)
    {
        uint32_t picture;
        do
        {
            picture = engineCore.Random(kDeckSize);
        } while (taken[picture]);
        taken[picture] = true;
        deck.slots[slot].code =
            MakeCard(static_cast<int32_t>(picture / kRankCount), static_cast<int32_t>(picture % kRankCount));
    }
    deck.dealPosition = 0;
    deck.cutPosition = -1;
    deck.used = 0;
}

void CutDeck(SDeck& deck, int32_t slotIndex)
{
    slotIndex %= kDeckSize;
    if (slotIndex < 0)
        slotIndex += kDeckSize;
    deck.dealPosition = slotIndex;
    deck.cutPosition = slotIndex;
    deck.direction = engineCore.Random(2) == 0 ? -1 : 1;
}

int32_t DealNextCard(SDeck& deck)
{
    if (deck.used >= kDeckSize)
        return -1;
    CardCode card = deck.slots[deck.dealPosition].code;
    ++deck.used;
    // a deck that was never cut (direction 0) steps backwards, like a cut with direction -1
    if (deck.direction < 1)
    {
        --deck.dealPosition;
        if (deck.dealPosition < 0)
            deck.dealPosition = kDeckSize - 1;
    }
    else
    {
        ++deck.dealPosition;
        if (deck.dealPosition > kDeckSize - 1)
            deck.dealPosition = 0;
    }
    return card;
}
