// The table presentation's frame update: the player's name, the dealer button, the labels of the
// stacks, the card count and the pot, the opponent's bubbles, the decision timer bar and the money
// flow that carries committed chips into the bet piles and on to the pot. Also the start of a
// game's presentation and the idle end that hides it all.
#include "screens/TableDisplay.h"

#include "media/SceneState.h"
#include "poker/GameState.h"
#include "screens/TableDisplay_local.h"
#include "poker/TableLadder.h"
#include "poker/TableState.h"

#include <cstring>

namespace
{

// ---------------------------------------------------------------------------------------------
// Places and sizes (design pixels) and timings.
// ---------------------------------------------------------------------------------------------
constexpr float kNameY = 590;
constexpr int32_t kNameHeight = kBottomRowHeight; // under the hand name (see kBottomRowHeight)
constexpr int32_t kStackHeight[2] = {kBottomRowHeight, 48};
constexpr int32_t kPotWidth = 104, kPotHeight = 40; // inside the plaque of the pot picture
constexpr int32_t kPileHeight = 36;
constexpr int32_t kCardCountHeight = 40;
constexpr int32_t kSpeechWidth = 160, kSpeechHeight = 100;

struct SDealerPlace
{
    float x, y, scale;
};
// Dealer 0 (the player holds the button) and dealer 1.
constexpr SDealerPlace kDealerPlaces[2] = {{245, 457, 1.0f}, {292, 200, 0.5f}};

constexpr float kPileX[2] = {515, 491}; // "PlayerBetChips", "OpponentBetChips"
constexpr float kPileY[2] = {383, 254};
constexpr float kStackX[2] = {kPlayerStackX, kOpponentStackX};
constexpr float kStackY[2] = {kPlayerStackY, kOpponentStackY};
constexpr float kPileFlySeconds = 0.5f;

constexpr float kPotX = 81, kPotY = 323;
constexpr float kPotValueDX = 12, kPotValueDY = 3; // the pot's amount sits on the pot picture
constexpr float kPotFlySeconds = 1.0f;

constexpr float kSpeechTextDY = -13, kThoughtTextDY = -19;

constexpr int32_t kTimerSteps = kDecisionSteps;
constexpr int32_t kTimerBlinkSteps = 4; // the last steps blink
constexpr float kTimerBlinkPeriod = 0.125f;

constexpr int32_t kShownCardCountMax = 30;

const char* const kStackRows[2] = {"PlayerChips", "OpponentChips"};
const char* const kPileRows[2] = {"PlayerBetChips", "OpponentBetChips"};

// Every 2D object of the table, hidden when a game starts and at its idle end.
const char* const kTableRows[] = {
    "DealerButton",       "RoundNumber",     "Blinds",           "PlayerChips",
    "OpponentChips",      "PlayerBetChips",  "OpponentBetChips", "Pot",
    "PotValue",           "PotSplit",        "CardCount",        "SpeechBubble",
    "ThinkBubble",        "BubbleText",      "TimerBar",         "TimerBarBorder",
    "PlayerHandWin",      "OpponentHandWin", "SplitDeckMessage", "YouBeatMessage",
    "YouBeatNameMessage", "FSAlpha",         "[box]OpponentBar", "[name]OpponentBar",
    "[cash]OpponentBar",
};

void ResetRow(const char* row, bool visible)
{
    int32_t count = mediaLibrary.Count(row);
    for (int32_t i = 0; i < count; ++i)
        ResetImage(TableImage(row, i), visible);
}

// ---------------------------------------------------------------------------------------------
// Player name, dealer button.
// ---------------------------------------------------------------------------------------------

// The name entry leaves the name moving to the bottom of the screen; once it stands still it is
// printed afresh at the table's size.
void UpdatePlayerName()
{
    STableDisplayMemory& m = tableDisplayMemory;
    CImage2D* name = TableImage("PlayerName");
    if (!m.nameRefresh || !name || !name->IsVisible() || !name->Animations().empty())
        return;
    PrintLabel(name, kNameFont, kNoLimit, kNameHeight, "%s", tableState.playerName);
    name->SetAlpha(1);
    name->SetScale(1);
    name->SetPosition(name->X(), kNameY);
    KeepOnScreen(name, kScreenEdgeMargin);
    m.nameRefresh = false;
}

void PlaceDealerButton()
{
    CImage2D* button = TableImage("DealerButton");
    if (!button)
        return;
    const SDealerPlace& place = kDealerPlaces[tableState.dealer == 0 ? 0 : 1];
    button->SetPosition(place.x, place.y);
    button->SetScale(place.scale);
}

// ---------------------------------------------------------------------------------------------
// Stacks, card count, pot.
// ---------------------------------------------------------------------------------------------

void PrintStack(int32_t seat)
{
    CImage2D* label = TableImage(kStackRows[seat]);
    if (!label)
        return;
    PrintLabel(label, kChipsFont, kNoLimit, kStackHeight[seat], "%d", tableState.seats[seat].chips);
    label->SetPosition(kStackX[seat], kStackY[seat]);
    KeepOnScreen(label, kScreenEdgeMargin);
    label->Show();
}

void UpdateStackLabels()
{
    STableDisplayMemory& m = tableDisplayMemory;
    int32_t* shown[2] = {&m.playerChips, &m.opponentChips};
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        int32_t chips = tableState.seats[seat].chips;
        if (chips == *shown[seat])
            continue;
        *shown[seat] = chips;
        PrintStack(seat);
        PlayTableSound("CoinIn#Sound");
    }
}

void UpdateCardCount()
{
    STableDisplayMemory& m = tableDisplayMemory;
    int32_t remaining = RemainingCards(tableState.deck);
    if (remaining == m.cardCount)
        return;
    m.cardCount = remaining;
    CImage2D* label = TableImage("CardCount");
    if (!label)
        return;
    bool shown = remaining >= 1 && remaining <= kShownCardCountMax;
    if (shown)
        PrintLabel(label, kNameFont, kNoLimit, kCardCountHeight, "%d", remaining);
    label->SetVisible(shown);
}

void UpdatePotValue()
{
    STableDisplayMemory& m = tableDisplayMemory;
    CImage2D* value = TableImage("PotValue");
    if (!value)
        return;
    int32_t pot = tableState.pot;
    if (pot != m.pot)
    {
        m.pot = pot;
        if (pot != 0)
            PrintLabel(value, kChipsFont, kPotWidth, kPotHeight, "%d", pot);
    }
    CImage2D* potPicture = TableImage("Pot");
    value->SetVisible(potPicture && potPicture->IsVisible() && pot != 0);
    if (potPicture)
        value->SetPosition(potPicture->X() + kPotValueDX, potPicture->Y() + kPotValueDY);
}

// ---------------------------------------------------------------------------------------------
// The opponent's bubbles.
// ---------------------------------------------------------------------------------------------

// Shows one bubble with its text; the other bubble goes.
void ShowBubble(const char* bubbleRow, const char* otherRow, float textDY, char* text, float seconds)
{
    HideTableImage(otherRow);
    CImage2D* bubble = TableImage(bubbleRow);
    CImage2D* label = TableImage("BubbleText");
    if (bubble && label)
    {
        bubble->Show();
        PrintLabel(label, kSpeechFont, kSpeechWidth, kSpeechHeight, "%s", text);
        label->SetPosition(bubble->X(), bubble->Y() + textDY);
        label->Show();
    }
    text[0] = '\0';
    tableState.bubbleTimer.SetCountdown(seconds, 0, true);
}

void UpdateBubbles()
{
    STableState& t = tableState;
    SSeat& o = t.seats[SEAT_OPPONENT];
    if (o.speech[0] != '\0')
        ShowBubble("SpeechBubble", "ThinkBubble", kSpeechTextDY, o.speech, o.bubbleTime);
    else if (o.thought[0] != '\0')
        ShowBubble("ThinkBubble", "SpeechBubble", kThoughtTextDY, o.thought, o.bubbleTime);
    CImage2D* speech = TableImage("SpeechBubble");
    if (speech && speech->IsVisible() && t.bubbleTimer.Expired())
        HideBubbles();
}

// ---------------------------------------------------------------------------------------------
// The decision timer bar: 25 steps of a 25th of the decision time each, the last ones blinking;
// when the steps are used up the decision has run out.
// ---------------------------------------------------------------------------------------------

// Shows `steps` 25ths of the bar, cut from its right-hand end.
void SetTimerBarSteps(CImage2D* bar, int32_t steps)
{
    if (!bar)
        return;
    int32_t width = bar->Width();
    int32_t cut = width - width * steps / kTimerSteps;
    // a turned pack picture is stored a quarter turn round: its drawn right-hand edge is the
    // stored picture's top
    bar->SetInset(bar->IsPackRotated() ? INSET_TOP : INSET_RIGHT, cut);
}

void HideTimerBar()
{
    for (const char* row : {"TimerBar", "TimerBarBorder"})
        if (CImage2D* image = TableImage(row))
        {
            image->SetBlinkPeriod(0);
            image->Hide();
        }
    tableDisplayMemory.timerShown = false;
}

// The bar follows the rules' decision timer (StepDecisionTimer): shown when it starts, one step
// of 25 cut away with each of its steps, the last ones blinking, gone when it stops.
void UpdateTimerBar()
{
    const STableState& t = tableState;
    STableDisplayMemory& m = tableDisplayMemory;
    CImage2D* bar = TableImage("TimerBar");
    if (t.decisionTimerOn && !m.timerShown)
    {
        m.timerShown = true;
        m.timerSteps = 0;
        SetTimerBarSteps(bar, 0);
        for (CImage2D* image : {bar, TableImage("TimerBarBorder")})
            if (image)
            {
                image->SetBlinkPeriod(0);
                image->Show();
            }
        return;
    }
    if (!m.timerShown)
        return;
    if (!t.decisionTimerOn)
    {
        HideTimerBar();
        return;
    }
    if (m.timerSteps == t.decisionSteps)
        return;
    m.timerSteps = t.decisionSteps;
    SetTimerBarSteps(bar, m.timerSteps);
    if (bar && m.timerSteps > kTimerSteps - kTimerBlinkSteps)
        bar->SetBlinkPeriod(kTimerBlinkPeriod);
}

// ---------------------------------------------------------------------------------------------
// Bet piles: the pictures follow the chips the rules move (tableState's betPile, betPileShown and
// pileGoneTo). A new pile flies in from its stack, a growing one bounces, a pile sent on flies to
// the pot or to a stack and the pot appears when it lands there.
// ---------------------------------------------------------------------------------------------

void PrintPile(int32_t seat)
{
    STableDisplayMemory& m = tableDisplayMemory;
    int32_t amount = tableState.seats[seat].betPile;
    if (amount == m.betPile[seat] || amount == 0)
        return;
    m.betPile[seat] = amount;
    PrintLabel(TableImage(kPileRows[seat]), kChipsFont, kNoLimit, kPileHeight, "%d", amount);
}

// Landing of a pile's picture: argument = seat * 4 + where it went (a seat, or kPileToPot).
void PileLanded(intptr_t route)
{
    int32_t seat = static_cast<int32_t>(route / 4);
    tableDisplayMemory.pileFlying[seat] = false;
    HideTableImage(kPileRows[seat]);
    if (route % 4 == kPileToPot)
    {
        ShowTableImage("Pot");
        PlayTableSound("CoinIn#Sound");
    }
}

// The pile's picture flies after the chips the rules sent on; without its picture it lands at once.
void FlyPile(int32_t seat, int32_t goneTo)
{
    STableDisplayMemory& m = tableDisplayMemory;
    m.pileShown[seat] = false;
    intptr_t route = seat * 4 + goneTo;
    CImage2D* pile = TableImage(kPileRows[seat]);
    if (!pile || !pile->IsVisible())
    {
        PileLanded(route);
        return;
    }
    float toX = kStackX[goneTo == kPileToPot ? 0 : goneTo], toY = kStackY[goneTo == kPileToPot ? 0 : goneTo];
    if (goneTo == kPileToPot)
    {
        CImage2D* pot = TableImage("Pot");
        toX = (pot ? pot->X() : kPotX) + kPotValueDX;
        toY = (pot ? pot->Y() : kPotY) + kPotValueDY;
    }
    m.pileFlying[seat] = true;
    // a pile still flying in from its stack goes on from its place
    QueueImageMove(pile, kPileX[seat], kPileY[seat], toX, toY, kPileFlySeconds);
    QueueImageCall(pile, PileLanded, route);
}

void UpdatePile(int32_t seat)
{
    STableDisplayMemory& m = tableDisplayMemory;
    SSeat& s = tableState.seats[seat];
    CImage2D* pile = TableImage(kPileRows[seat]);
    if (s.pileGoneTo >= 0)
    {
        FlyPile(seat, s.pileGoneTo);
        s.pileGoneTo = -1;
        return;
    }
    if (s.betPileShown && !m.pileShown[seat])
    {
        if (m.pileFlying[seat])
            PileLanded(seat * 4 + kPileToPot); // a new bet before the last one landed: it lands now
        m.pileShown[seat] = true;
        PrintPile(seat);
        if (pile)
        {
            ResetImage(pile, true);
            pile->SetPosition(kPileX[seat], kPileY[seat]);
            QueueImageMove(pile, kStackX[seat], kStackY[seat], kPileX[seat], kPileY[seat], kPileFlySeconds);
        }
        return;
    }
    if (s.betPileShown)
    {
        bool grew = s.betPile > m.betPile[seat];
        PrintPile(seat); // chips handed back from a pile change its amount too
        if (grew && tableState.preflop)
        {
            BounceImage(pile);
            BounceImage(TableImage(kStackRows[seat]));
        }
        return;
    }
    if (m.pileShown[seat])
    {
        // everything in it went back to the stack
        m.pileShown[seat] = false;
        if (pile && !m.pileFlying[seat])
            pile->Hide();
    }
}

// Arrival of the pot, or of one half of a split pot (argument 0 = the pot, 1 and 2 = the halves).
void PotArrived(intptr_t which)
{
    STableDisplayMemory& m = tableDisplayMemory;
    if (which == 0)
    {
        m.potMoving = false;
        HideTableImage("Pot");
    }
    else
        m.splitMoving[which - 1] = false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Game start and the idle end.
// ---------------------------------------------------------------------------------------------

void PrepareTableDisplay()
{
    tableDisplayMemory = STableDisplayMemory();
    tableDisplayMemory.nameRefresh = true;
    for (const char* row : kTableRows)
        ResetRow(row, false);
    HidePlayerControlsScreen();
    ClearCardGlows();
    ChooseCardBack();
    HideAllCards();
    if (CImage2D* pot = TableImage("Pot"))
        pot->SetPosition(kPotX, kPotY);
}

void HideTableDisplay()
{
    for (const char* row : kTableRows)
        ResetRow(row, false);
    ResetImage(TableImage("PlayerName"), false);
    HidePlayerControlsScreen();
    ClearCardGlows();
    HideAllCards();
    tableDisplayMemory.timerShown = false;
}

void HideBubbles()
{
    for (const char* row : {"SpeechBubble", "ThinkBubble", "BubbleText"})
        HideTableImage(row);
}

// ---------------------------------------------------------------------------------------------
// The frame update.
// ---------------------------------------------------------------------------------------------

void UpdateTableDisplay()
{
    STableState& t = tableState;
    UpdatePlayerName();
    if (gameState.screenMode != SCREEN_TABLE)
        return;
    PlaceDealerButton();
    UpdateLadderLabels();
    if (t.state >= TABLE_NEXT_HAND)
        UpdateStackLabels();
    if (t.state >= TABLE_DEALING)
        UpdateCardCount();
    if (t.state >= TABLE_NEXT_HAND)
        UpdatePotValue();
    UpdateBubbles();
    UpdateTimerBar();
    if (t.state >= TABLE_NEXT_HAND)
        for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
            UpdatePile(seat);
}

// ---------------------------------------------------------------------------------------------
// Pot, piles and stacks at the end of a hand.
// ---------------------------------------------------------------------------------------------

void StartHandDisplay()
{
    ClearCardGlows();
    if (CImage2D* pot = TableImage("Pot"))
    {
        ResetImage(pot, false);
        pot->SetPosition(kPotX, kPotY);
    }
    ShowTableImage("DealerButton");
}

void SendPotToSeat(int32_t seat)
{
    CImage2D* pot = TableImage("Pot");
    if (!pot || seat < SEAT_PLAYER || seat > SEAT_OPPONENT)
        return;
    tableDisplayMemory.potMoving = true;
    pot->RemoveAllAnimations();
    pot->Show();
    QueueImageMove(pot, pot->X(), pot->Y(), kStackX[seat], kStackY[seat], kPotFlySeconds);
    QueueImageCall(pot, PotArrived, 0);
}

bool IsPotMoving()
{
    return tableDisplayMemory.potMoving;
}

void SendSplitPot(int32_t half)
{
    CImage2D* pot = TableImage("Pot");
    float fromX = pot ? pot->X() : kPotX, fromY = pot ? pot->Y() : kPotY;
    HideTableImage("Pot");
    for (int32_t i = 0; i < 2; ++i)
    {
        CImage2D* label = TableImage("PotSplit", i);
        if (!label)
            continue;
        PrintLabel(label, kChipsFont, kNoLimit, kPileHeight, "%d", half);
        ResetImage(label, true);
        label->SetPosition(fromX, fromY);
        tableDisplayMemory.splitMoving[i] = true;
        QueueImageMove(label, fromX, fromY, kStackX[i], kStackY[i], kPotFlySeconds);
        QueueImageCall(label, PotArrived, i + 1);
    }
}

bool IsSplitPotMoving()
{
    return tableDisplayMemory.splitMoving[0] || tableDisplayMemory.splitMoving[1];
}

void HideSplitPot()
{
    for (int32_t i = 0; i < 2; ++i)
        ResetImage(TableImage("PotSplit", i), false);
    tableDisplayMemory.splitMoving[0] = tableDisplayMemory.splitMoving[1] = false;
}

bool IsAnyBetPileMoving()
{
    return tableDisplayMemory.pileFlying[SEAT_PLAYER] || tableDisplayMemory.pileFlying[SEAT_OPPONENT];
}

void HideBetPiles()
{
    STableDisplayMemory& m = tableDisplayMemory;
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        m.pileShown[seat] = m.pileFlying[seat] = false;
        ResetImage(TableImage(kPileRows[seat]), false);
    }
}

void ShowStackLabel(int32_t seat)
{
    STableDisplayMemory& m = tableDisplayMemory;
    (seat == SEAT_PLAYER ? m.playerChips : m.opponentChips) = tableState.seats[seat].chips;
    if (CImage2D* label = TableImage(kStackRows[seat]))
    {
        ResetImage(label, true);
        PrintStack(seat);
    }
}
