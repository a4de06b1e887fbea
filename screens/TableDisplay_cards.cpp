// The 52 card objects on the table: the card back of a game, the row laid out for the cut and its
// marker, the deck gathered beside the table, the deal, the reveals and the discard, and the glow
// on the winning cards. Positions are in the table model's frame (the cards are linked to it).
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/MediaSource.h"
#include "media/MediaTexture.h"
#include "media/SceneState.h"
#include "poker/HandEvaluator.h"
#include "screens/TableDisplay.h"
#include "screens/TableDisplay_local.h"
#include "poker/TableState.h"

#include <cmath>

using irr::core::vector3df;

namespace
{

// ---------------------------------------------------------------------------------------------
// Places (table units), turns (degrees) and timings.
// ---------------------------------------------------------------------------------------------
const vector3df kFaceDown(0, 0, 0);
const vector3df kFaceUp(0, 180, 0);

// The row of the cut: the first card, then each next one further along x and a little lower.
const vector3df kCutRowStart(-36.75f, -7.5f, 0);
constexpr float kCutRowStepX = 1.4775f, kCutRowStepZ = -0.0025f;

// The deck gathered beside the table, the next card to deal on top.
const vector3df kDeckStackStart(-53.725f, 23.765f, 6.11f);
const vector3df kDeckStackStep(0.025f, 0.015f, 0.01f);
const vector3df kDeckStackTurn(28, 89, 3);
constexpr float kGatherSeconds = 0.5f;

// The deal table, by step: the place for dealer 0 and for dealer 1, the move time, and whether the
// card lies face up for dealer 0 and for dealer 1. (The delay before each step is the rules'.)
struct SDealStep
{
    vector3df place[2];
    float moveSeconds;
    bool faceUp[2];
};
const vector3df kBurnPlace(51.5f, 15.05f, 0);
const SDealStep kDealTable[kDealSteps] = {
    {{{5.25f, 20.0f, 0}, {5.25f, -21.6f, 0}}, 0.2f, {false, true}},
    {{{5.25f, -21.6f, 0}, {5.25f, 20.0f, 0}}, 0.2f, {true, false}},
    {{{-6.45f, 20.0f, 0}, {-6.45f, -21.6f, 0}}, 0.2f, {false, true}},
    {{{-6.45f, -21.6f, 0}, {-6.45f, 20.0f, 0}}, 0.2f, {true, false}},
    {{kBurnPlace, kBurnPlace}, 0.5f, {false, false}},
    {{{22.62f, -1.6f, 0}, {22.62f, -1.6f, 0}}, 0.2f, {true, true}},
    {{{11.32f, -1.6f, 0}, {11.32f, -1.6f, 0}}, 0.2f, {true, true}},
    {{{-0.48f, -1.6f, 0}, {-0.48f, -1.6f, 0}}, 0.2f, {true, true}},
    {{kBurnPlace, kBurnPlace}, 0.5f, {false, false}},
    {{{-11.8f, -1.6f, 0}, {-11.8f, -1.6f, 0}}, 0.2f, {true, true}},
    {{kBurnPlace, kBurnPlace}, 0.5f, {false, false}},
    {{{-23.58f, -1.6f, 0}, {-23.58f, -1.6f, 0}}, 0.2f, {true, true}},
};

// The nine places of a hand on the table: four hole cards and five board cards.
const vector3df kHandPlaces[9] = {{5.25f, 20.0f, 0},   {5.25f, -21.6f, 0}, {-6.45f, 20.0f, 0},
                                  {-6.45f, -21.6f, 0}, {22.62f, -1.6f, 0}, {11.32f, -1.6f, 0},
                                  {-0.48f, -1.6f, 0},  {-11.8f, -1.6f, 0}, {-23.58f, -1.6f, 0}};
constexpr float kPlaceTolerance = 0.01f;

// The discard: up, across to the burn place and down again, turning face down.
constexpr float kDiscardLift = 8;
constexpr float kDiscardLiftSeconds = 0.15f;
constexpr float kDiscardSeconds = 0.5f;

constexpr float kRevealSeconds = 0.3f;

// The glow of the winning cards.
constexpr int32_t kGlowCount = 5;
constexpr float kGlowScale = 55;
constexpr float kPulseLow = 51, kPulseHigh = 58, kPulseSeconds = 0.25f;

constexpr const char* kCardDealSound = "CardDeal#Sound";
constexpr int32_t kCardDealSounds = 2;

int32_t markedCutCard = -1; // the card the cut marker turned up last

CNode3D* Card(int32_t slot)
{
    return slot >= 0 && slot < kDeckSize ? cardTable[slot].node : nullptr;
}

void PlaceCard(CNode3D* card, const vector3df& place, const vector3df& turn)
{
    card->RemoveAllAnimations();
    card->SetPosition(place);
    card->SetRotation(turn);
    card->Show();
}

bool LiesAtHandPlace(const vector3df& position)
{
    for (const vector3df& place : kHandPlaces)
        if (std::fabs(position.X - place.X) < kPlaceTolerance &&
            std::fabs(position.Y - place.Y) < kPlaceTolerance &&
            std::fabs(position.Z - place.Z) < kPlaceTolerance)
            return true;
    return false;
}

// The material of a card model that carries its back: the one whose picture is a card back.
int32_t BackMaterial(irr::scene::ISceneNode* node, int32_t faceMaterial)
{
    for (irr::u32 i = 0; i < node->getMaterialCount(); ++i)
    {
        irr::video::ITexture* texture = node->getMaterial(i).getTexture(0);
        if (static_cast<int32_t>(i) != faceMaterial && texture &&
            ContainsNoCase(texture->getName().getPath().c_str(), "Card-b"))
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A game's cards.
// ---------------------------------------------------------------------------------------------

void ChooseCardBack()
{
    // drawn whether or not there is anything to show, so that a game draws the same numbers
    // with and without its media
    const char* backName = kCardBackNames[engineCore.Random(kCardBackCount)];
    irr::scene::ISceneNode* first = cardTable[0].node ? cardTable[0].node->SceneNode() : nullptr;
    if (!first)
        return;
    int32_t backMaterial = BackMaterial(first, cardTable[0].faceMaterial);
    irr::video::ITexture* back = backMaterial >= 0 ? LoadMediaTexture(backName) : nullptr;
    if (!back)
        return;
    for (const SCardRecord& card : cardTable)
    {
        irr::scene::ISceneNode* node = card.node ? card.node->SceneNode() : nullptr;
        if (node && static_cast<irr::u32>(backMaterial) < node->getMaterialCount())
            node->getMaterial(static_cast<irr::u32>(backMaterial)).setTexture(0, back);
    }
}

void HideAllCards()
{
    for (const SCardRecord& card : cardTable)
        if (card.node)
        {
            card.node->RemoveAllAnimations();
            card.node->Hide();
        }
    markedCutCard = -1;
}

// ---------------------------------------------------------------------------------------------
// New deck and cut.
// ---------------------------------------------------------------------------------------------

void LayOutDeckForCut()
{
    STableState& t = tableState;
    for (int32_t slot = 0; slot < kDeckSize; ++slot)
    {
        CNode3D* card = Card(slot);
        irr::scene::ISceneNode* node = card ? card->SceneNode() : nullptr;
        if (!node)
            continue;
        // the slot shows the face of the code the shuffle gave it
        const SCardRecord& face = cardTable[CardPictureNumber(t.deck.slots[slot].code) - 1];
        int32_t material = cardTable[slot].faceMaterial;
        if (face.face && material >= 0 && static_cast<irr::u32>(material) < node->getMaterialCount())
            node->getMaterial(static_cast<irr::u32>(material)).setTexture(0, face.face);
        float along = static_cast<float>(slot);
        PlaceCard(card,
                  vector3df(kCutRowStart.X + kCutRowStepX * along, kCutRowStart.Y,
                            kCutRowStart.Z + kCutRowStepZ * along),
                  kFaceDown);
    }
    markedCutCard = -1;
    PlayRandomTableSound(kCardDealSound, kCardDealSounds);
    tableDisplayMemory.cardCount = -1;
    if (CImage2D* count = TableImage("CardCount"))
        count->Hide();
    if (CImage2D* message = TableImage("SplitDeckMessage"))
    {
        ResetImage(message, true);
        message->SetPosition(400, 450);
        PrintLabel(message, kNameFont, 400, kNoLimit, "CUT THE DECK!");
        QueueImageFade(message, 0.25f, 1.0f, 0.25f);
    }
    HideBubbles();
}

void MarkCutCard(int32_t runningIndex)
{
    if (CNode3D* previous = Card(markedCutCard))
        previous->SetRotation(kFaceDown);
    markedCutCard = runningIndex;
    if (CNode3D* card = Card(runningIndex))
        card->SetRotation(kFaceUp);
}

void FinishCut()
{
    STableState& t = tableState;
    PlayRandomTableSound(kCardDealSound, kCardDealSounds);
    HideTableImage("SplitDeckMessage");
    if (CNode3D* previous = Card(markedCutCard))
        previous->SetRotation(kFaceDown);
    markedCutCard = -1;
    // the cards still in the deck, stacked so that the next one to deal lies on top
    int32_t remaining = RemainingCards(t.deck);
    int32_t step = t.deck.direction < 1 ? -1 : 1;
    for (int32_t k = 0; k < remaining; ++k)
    {
        int32_t ahead = remaining - 1 - k;
        int32_t slot = ((t.deck.dealPosition + step * ahead) % kDeckSize + kDeckSize) % kDeckSize;
        CNode3D* card = Card(slot);
        if (!card)
            continue;
        float height = static_cast<float>(k);
        vector3df place = kDeckStackStart + kDeckStackStep * height;
        card->RemoveAllAnimations();
        QueueNodeTurn(card, kDeckStackTurn, kGatherSeconds, false);
        QueueNodeMove(card, card->GetPosition(), place, kGatherSeconds, true);
    }
}

// ---------------------------------------------------------------------------------------------
// The hand.
// ---------------------------------------------------------------------------------------------

void DealCardDisplay(int32_t step, int32_t slot)
{
    const STableState& t = tableState;
    if (step < 0 || step >= kDealSteps)
        return;
    const SDealStep& deal = kDealTable[step];
    int32_t dealer = t.dealer == 0 ? 0 : 1;
    CNode3D* card = Card(slot);
    if (!card)
        return;
    card->RemoveAllAnimations();
    card->Show();
    QueueNodeTurn(card, deal.faceUp[dealer] ? kFaceUp : kFaceDown, deal.moveSeconds, false);
    QueueNodeMove(card, card->GetPosition(), deal.place[dealer], deal.moveSeconds, true);
}

void RevealOpponentCard(int32_t index)
{
    const SSeat& o = tableState.seats[SEAT_OPPONENT];
    CNode3D* card = index >= 0 && index < o.count && index <= 1 ? Card(o.cardSlots[index]) : nullptr;
    if (!card)
        return;
    QueueNodeTurn(card, kFaceUp, kRevealSeconds, true);
}

bool IsAnyCardMoving()
{
    for (const SCardRecord& card : cardTable)
        if (card.node && !card.node->animations.empty())
            return true;
    return false;
}

bool IsOpponentCardMoving(int32_t index)
{
    const SSeat& o = tableState.seats[SEAT_OPPONENT];
    if (index < 0 || index >= o.count || index >= kSeatCards)
        return false;
    CNode3D* card = Card(o.cardSlots[index]);
    return card && !card->animations.empty();
}

void ClearHandFromTable()
{
    const vector3df lifted(0, 0, kDiscardLift);
    for (const SCardRecord& record : cardTable)
    {
        CNode3D* card = record.node;
        if (!card || !card->IsVisible())
            continue;
        vector3df at = card->GetPosition();
        if (!LiesAtHandPlace(at))
            continue;
        card->RemoveAllAnimations();
        QueueNodeTurn(card, kFaceDown, kDiscardSeconds, false);
        QueueNodeMove(card, at, at + lifted, kDiscardLiftSeconds, true);
        QueueNodeMove(card, at + lifted, kBurnPlace + lifted, kDiscardSeconds, true);
        QueueNodeMove(card, kBurnPlace + lifted, kBurnPlace, kDiscardLiftSeconds, true);
    }
    ClearHandLabels();
    ClearCardGlows();
}

// ---------------------------------------------------------------------------------------------
// Glows on the winning cards.
// ---------------------------------------------------------------------------------------------

void ClearCardGlows()
{
    for (int32_t i = 0; i < kGlowCount; ++i)
        if (CNode3D* glow = mediaLibrary.GetNode("CardGlow", i))
        {
            glow->RemoveAllAnimations();
            glow->Hide();
            glow->SetScale(vector3df(kGlowScale));
        }
    tableDisplayMemory.glowsShown = 0;
}

void ShowShowdownMarks(int32_t winner)
{
    if (winner < WINNER_PLAYER || winner > WINNER_SPLIT)
        return;
    // in a split the opponent's marked cards glow
    const SSeat& s = tableState.seats[winner == WINNER_PLAYER ? SEAT_PLAYER : SEAT_OPPONENT];
    int32_t& used = tableDisplayMemory.glowsShown;
    for (int32_t i = 0; i < s.count && used < kGlowCount; ++i)
    {
        CNode3D* card = Card(s.cardSlots[i]);
        if (s.marks[i] == MARK_UNUSED || !card)
            continue;
        CNode3D* glow = mediaLibrary.GetNode("CardGlow", used++);
        if (!glow)
            continue;
        glow->RemoveAllAnimations();
        glow->SetPosition(card->GetPosition());
        glow->SetScale(vector3df(kGlowScale));
        glow->Show();
        if (s.marks[i] == MARK_COMBINATION)
        {
            const float low[3] = {kPulseLow, kPulseLow, kPulseLow},
                        high[3] = {kPulseHigh, kPulseHigh, kPulseHigh};
            glow->Queue(CreateAnimation(ANIM_SCALE, low, high, kPulseSeconds, false, true, true, 1));
        }
    }
    if (winner == WINNER_SPLIT)
        ShowSplitPotMessage();
}
