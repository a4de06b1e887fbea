// The deck and the deal: a new deck and its cut, the next hand, and the 12 deal steps with the
// blinds.
#include "app/Inputs.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"
#include "poker/TableSteps.h"

namespace
{

constexpr float kCutMarkerSeconds = 0.004575f;
constexpr float kCutSeconds = 10.0f;
constexpr float kAfterCutSeconds = 2.0f;
constexpr float kIdleSeconds = 30.0f;

// Who receives each deal step's card: a seat, both (a board card) or nobody (a burn).
enum EReceiver
{
    TO_NON_DEALER,
    TO_DEALER,
    TO_BURN,
    TO_BOARD,
};
// Indexed by dealStep: two cards to each seat in turn, a burn and three board cards, then twice a
// burn and one board card. As a board card goes to both seats, each ends with 2 + 5 = 7 cards.
const EReceiver kReceivers[kDealSteps] = {TO_NON_DEALER, TO_DEALER, TO_NON_DEALER, TO_DEALER,
                                          TO_BURN,       TO_BOARD,  TO_BOARD,      TO_BOARD,
                                          TO_BURN,       TO_BOARD,  TO_BURN,       TO_BOARD};
// Seconds before each deal step, so that each card lands before the next one leaves the deck.
constexpr float kDealDelays[kDealSteps] = {0.5f, 0.5f, 0.5f, 0.75f, 1.0f, 0.5f,
                                           0.5f, 0.5f, 1.0f, 0.5f,  1.0f, 0.5f};

// The screen's motion the deal waits for.
bool TableInMotion()
{
    return PresentAsks(tablePresenter.betPilesMoving) || PresentAsks(tablePresenter.cardsMoving);
}

void GiveCard(int32_t seat, int32_t slot)
{
    SSeat& s = tableState.seats[seat];
    // A full seat ignores further cards. Cards are appended in deal order, so the two hole cards
    // come first and the board cards follow.
    if (s.count >= kSeatCards)
        return;
    const SCardSlot& card = tableState.deck.slots[slot];
    s.cards[s.count] = card.code;
    s.cardSlots[s.count] = slot;
    ++s.count;
}

// A new betting round is about to begin on a street after the flop: the big blind acts first.
void StartStreet()
{
    STableState& t = tableState;
    t.raisesThisRound = 0;
    t.toAct = t.dealer == 1 ? 0 : 1;
}

void StartBetting()
{
    tableState.state = TABLE_BETTING;
    // The round has to start at sub-step 0, where StepBetting scores the hands again with the new
    // cards and resets its action count.
    tableState.bettingStep = 0;
}

// After a burn the bets of the next street start from nothing.
void ClearRoundBets()
{
    for (SSeat& s : tableState.seats)
        s.roundBet = 0;
}

} // namespace

void StepNewDeck()
{
    STableState& t = tableState;
    if (TableInMotion())
        return;
    ShuffleDeck(t.deck);
    t.freshDeck = true;
    Present(tablePresenter.deckLaidOut);
    t.cutIndex = 0;
    t.cutStep = 0;
    t.cutTimer.SetCountdown(kCutSeconds, 0, true);
    // The huge repeat count keeps the marker moving for the whole of the cut, while cutTimer
    // limits how long the player may take.
    t.cutMarkerTimer.SetCountdown(kCutMarkerSeconds, INT32_MAX, true);
    t.state = TABLE_CUT;
}

// Moves the marker along the deck until a click or the timeout, cuts there, then holds the result
// for two seconds in cutStep 1 before the next hand.
void StepCut()
{
    STableState& t = tableState;
    if (t.cutStep == 1)
    {
        if (t.cutTimer.Expired())
            t.state = TABLE_NEXT_HAND;
        return;
    }
    if (inputs.leftPressed || t.cutTimer.Expired())
    {
        // The click is used up here, so that later code does not take it for a press of its own.
        inputs.leftPressed = false;
        // cutIndex has already moved past the marker on screen, so the cut is one place back: with
        // the marker at 12, cutIndex is 13 and the cut 12. After the wrap to 0 the place is the
        // last card, kDeckSize - 1.
        int32_t cut = t.cutIndex - 1;
        CutDeck(t.deck, cut < 0 ? kDeckSize - 1 : cut);
        Present(tablePresenter.deckCut);
        t.cutTimer.SetCountdown(kAfterCutSeconds, 0, true);
        t.cutStep = 1;
        return;
    }
    if (t.cutMarkerTimer.Expired())
    {
        Present(tablePresenter.cutMarker, t.cutIndex);
        t.cutIndex = (t.cutIndex + 1) % kDeckSize;
    }
}

void StepNextHand()
{
    STableState& t = tableState;
    if (PresentAsks(tablePresenter.cardsMoving) || !t.stepTimer.Expired())
        return;
    t.dealer = 1 - t.dealer;
    // A hand takes 12 cards, one for each deal step, so with 20 or more left the deck cannot run
    // out in mid-hand.
    if (RemainingCards(t.deck) < 20)
    {
        t.state = TABLE_NEW_DECK;
        return;
    }
    for (SSeat& s : t.seats)
    {
        // Setting the count to 0 is what empties the hand, because GiveCard writes at that index.
        s.count = 0;
        s.roundBet = 0;
        s.category = 0;
        s.handValue = 0;
        for (int32_t& mark : s.marks)
            mark = 0;
    }
    t.seats[SEAT_PLAYER].timerRunning = false;
    t.dealStep = 0;
    t.toCall = 0;
    t.pot = 0;
    t.raisesThisRound = 0;
    t.preflop = true;
    t.collect = t.turnDealt = t.riverDealt = false;
    t.winner = WINNER_NONE;
    t.opponentCardsShown = false;
    BeginHandRecord(TableGameNumber(), TablePayoutBand());
    t.state = TABLE_DEALING;
}

// Deals one card per call, and only when the timer has expired and the table is still. After steps
// 3, 7, 9 and 11 it hands over to StepBetting, which returns here for the next card; dealStep
// keeps the place in between.
void StepDealing()
{
    STableState& t = tableState;
    // Set with the last card, but first seen after the river's betting round, so this branch leads
    // to the showdown.
    if (t.riverDealt)
    {
        // The stopwatch restarts on the player's own presses, not on automatic ones. More than 30
        // seconds without one ends the game here, before the showdown.
        if (t.idleStopwatch.Elapsed() > kIdleSeconds)
        {
            Present(tablePresenter.tableHidden);
            CloseHandRecord("idle");
            t.endedBy = "idle";
            t.leaveTable = true;
            return;
        }
        EvaluateSeats();
        Present(tablePresenter.handNamesChanged);
        t.state = TABLE_SHOWDOWN;
        t.showdownStep = 0;
        return;
    }
    if (t.dealStep >= kDealSteps || !t.stepTimer.Expired() || TableInMotion())
        return;

    // Step and slot are saved first, because the deck and dealStep move on below while the later
    // code still means the card just dealt.
    int32_t step = t.dealStep;
    int32_t slot = t.deck.dealPosition;
    if (step == 0)
    {
        PostBlinds();
        Present(tablePresenter.handStarted);
    }
    int32_t dealerSeat = t.dealer == 0 ? SEAT_PLAYER : SEAT_OPPONENT;
    switch (kReceivers[step])
    {
        case TO_NON_DEALER:
            GiveCard(1 - dealerSeat, slot);
            break;
        case TO_DEALER:
            GiveCard(dealerSeat, slot);
            break;
        case TO_BURN:
            RecordBurn(t.deck.slots[slot].code);
            break;
        case TO_BOARD:
            GiveCard(SEAT_PLAYER, slot);
            GiveCard(SEAT_OPPONENT, slot);
            break;
    }
    DealNextCard(t.deck);
    // The delay belongs to the coming step: after step 3 it is entry 4, one second before the
    // burn. The modulo keeps the index inside the table after step 11.
    t.stepTimer.SetCountdown(kDealDelays[(step + 1) % kDealSteps], 0, true);
    Present(tablePresenter.cardDealt, step, slot);
    ++t.dealStep;

    if (step >= 2 && !t.opponentCardsShown && t.seats[SEAT_PLAYER].lastAction == ACTION_ALL_IN &&
        t.seats[SEAT_OPPONENT].lastAction == ACTION_ALL_IN)
    {
        Present(tablePresenter.opponentCardRevealed, 0);
        Present(tablePresenter.opponentCardRevealed, 1);
        t.opponentCardsShown = true;
    }

    switch (step)
    {
        case 3:
            t.preflop = true;
            // Before the flop the dealer acts first; StartStreet gives later streets to the other
            // seat.
            t.toAct = t.dealer == 1 ? 1 : 0;
            StartBetting();
            break;
        case 4:
            // From this burn on, ChipsSettled also requires empty bet piles before an award.
            t.preflop = false;
            t.collect = true;
            ClearRoundBets();
            StartStreet();
            break;
        case 7:
            StartStreet();
            StartBetting();
            break;
        case 8:
        case 10:
            ClearRoundBets();
            break;
        case 9:
            StartStreet();
            t.turnDealt = true;
            StartBetting();
            break;
        case 11:
            StartStreet();
            t.riverDealt = true;
            StartBetting();
            break;
        default:
            break;
    }
}
