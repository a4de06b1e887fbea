// The betting round and the opponent's turn.
#include "app/EngineCore.h"
#include "poker/Opponent.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"
#include "poker/TableSteps.h"

#include <cstdio>

namespace
{

// Used for both the thought bubble and the wait before the decision, so the two last equally long.
constexpr float kThoughtSeconds = 0.75f;

// StepOpponentTurn draws the index with Random(9), so the count there has to change together with
// this table.
const char* const kThoughts[9] = {"Hmmm",  "? ? ?", "?",     "Let me think...", "I will...",
                                  "Errrr", "Erm",   "Ermmm", "Ok,I'll..."};

// A fold ends the hand: the other seat wins.
bool EndOnFold()
{
    // True means that the state is already TABLE_AWARD, so a caller has to leave its sub-step at
    // once and not set another state. The award then waits out the second set here.
    STableState& t = tableState;
    int32_t winner;
    if (t.seats[SEAT_PLAYER].lastAction == ACTION_FOLD)
        winner = WINNER_OPPONENT;
    else if (t.seats[SEAT_OPPONENT].lastAction == ACTION_FOLD)
        winner = WINNER_PLAYER;
    else
        return false;
    t.winner = winner;
    t.stepTimer.SetCountdown(1.0f, 0, true);
    t.state = TABLE_AWARD;
    t.awardStep = 0;
    return true;
}

// The opponent's hole cards face up, as when an all-in is called and nothing more can be bet.
void RevealOpponentHand()
{
    STableState& t = tableState;
    // An all-in can be noticed in the betting, in the opponent's turn and in the deal. The shared
    // flag keeps the cards from being turned twice, and StepNextHand clears it for the next hand.
    if (t.opponentCardsShown)
        return;
    Present(tablePresenter.opponentCardRevealed, 0);
    Present(tablePresenter.opponentCardRevealed, 1);
    t.opponentCardsShown = true;
}

// Copies the table into the view the decision is made from. All card places are copied, but only
// the first opponentCount and playerCount are valid: a new hand resets the counts and leaves old
// codes behind them.
void FillOpponentView(SOpponentView& view)
{
    const STableState& t = tableState;
    const SSeat& o = t.seats[SEAT_OPPONENT];
    const SSeat& p = t.seats[SEAT_PLAYER];
    for (int32_t i = 0; i < kSeatCards; ++i)
    {
        view.opponentCards[i] = o.cards[i];
        view.playerCards[i] = p.cards[i];
    }
    view.opponentCount = o.count;
    view.playerCount = p.count;
    // Pending chips are taken off: 1000 chips with 200 pending are shown as 800.
    view.opponentChips = o.chips - o.pending;
    view.opponentLastAction = o.lastAction;
    view.playerLastAction = p.lastAction;
    view.playerAllInCount = p.voluntaryAllIns;
    view.toCall = t.toCall;
    view.pot = t.pot;
    view.raisesThisRound = t.raisesThisRound;
    view.preflop = t.preflop;
    view.dealer = t.dealer;
    view.ladderIndex = t.ladderIndex;
    view.payoutBand = TablePayoutBand();
}

} // namespace

// Runs one betting round. Sub-step 1 hands control to a turn state, with bettingStep already at 2,
// so the round goes on by counting that action once the turn is over. Sub-step 2 loops back to 1
// or ends the round in 3. Every path must reach the chip check at the bottom, so leave the switch
// with break, not return.
void StepBetting()
{
    STableState& t = tableState;
    SSeat& p = t.seats[SEAT_PLAYER];
    SSeat& o = t.seats[SEAT_OPPONENT];
    int32_t chipsBefore = ChipsAtTable();
    switch (t.bettingStep)
    {
        case 0:
            EvaluateSeats();
            Present(tablePresenter.handNamesChanged);
            t.actionsThisRound = 0;
            // If a seat is already all-in when the round opens, nobody is asked to act and the
            // round goes straight to its end.
            t.bettingStep = p.lastAction == ACTION_ALL_IN || o.lastAction == ACTION_ALL_IN ? 3 : 1;
            break;
        case 1:
            if (EndOnFold())
                break;
            t.returnState = TABLE_BETTING;
            t.bettingStep = 2;
            // A seat that is all-in is skipped; a seat with more in than an all-in opponent has
            // nothing to decide: it gets its unmatched chips back and the hand runs out.
            if (t.toAct == 1)
            {
                if (o.lastAction == ACTION_ALL_IN)
                    SettleSkippedSeat(SEAT_OPPONENT);
                else if (ReturnUnmatchedChips(SEAT_OPPONENT))
                    RevealOpponentHand();
                else
                {
                    t.state = TABLE_OPPONENT_TURN;
                    t.opponentStep = 0;
                }
            }
            else if (p.lastAction == ACTION_ALL_IN)
                SettleSkippedSeat(SEAT_PLAYER);
            else if (!ReturnUnmatchedChips(SEAT_PLAYER))
            {
                t.state = TABLE_PLAYER_TURN;
                t.playerStep = 0;
            }
            // No turn state was entered, so there is nothing to return from. Sub-step 2 still runs
            // next frame and counts the skipped seat as having acted.
            if (t.state == TABLE_BETTING)
                t.returnState = -1;
            break;
        case 2:
            ++t.actionsThisRound;
            // The first action never ends the round, so both seats get a say: check, check gives a
            // count of 2 with nothing to call, hence 3. A bet or raise leaves toCall above 0 and
            // sends the round back to 1 for an answer.
            t.bettingStep = t.actionsThisRound <= 1 || t.toCall != 0 ? 1 : 3;
            t.toAct = 1 - t.toAct;
            break;
        case 3:
            // A fold can also arrive here as the round's last action; without this test the next
            // card would be dealt.
            if (!t.stepTimer.Expired() || EndOnFold())
                break;
            Present(tablePresenter.bubblesHidden);
            t.state = TABLE_DEALING;
            break;
        default:
            break;
    }
    AssertChipsKept(chipsBefore, "StepBetting");
}

// Takes two passes: the first shows a random thought and starts the timer, and the second, after
// it has expired, decides and applies the action. A forced all-in skips the thinking altogether.
void StepOpponentTurn()
{
    STableState& t = tableState;
    SSeat& o = t.seats[SEAT_OPPONENT];
    if (t.opponentStep == 0)
    {
        if (OpponentForcedAllIn())
        {
            ReturnFromTurn();
            t.stepTimer.SetCountdown(1.5f, 0, true);
            return;
        }
        std::snprintf(o.thought, sizeof o.thought, "%s", kThoughts[engineCore.Random(9)]);
        o.bubbleTime = kThoughtSeconds;
        t.stepTimer.SetCountdown(kThoughtSeconds, 0, true);
        o.lastAction = ACTION_THINKING;
        t.opponentStep = 1;
        return;
    }
    if (!t.stepTimer.Expired())
        return;
    SOpponentView view;
    FillOpponentView(view);
    int32_t amount = 0;
    // A decideOpponent hook, when set, replaces the built-in decision completely.
    int32_t code = tableHooks.decideOpponent ? tableHooks.decideOpponent(view, &amount)
                                             : DecideOpponentAction(view, &amount);
    float decisionSeconds = DecisionTime(view.payoutBand, t.ladderIndex);
    // Sets the time the player gets to answer; StepPlayerTurn works out a limit of its own only
    // when this one is not above 0.
    t.seats[SEAT_PLAYER].decisionTimeLimit = decisionSeconds;
    ApplyOpponentDecision(code, amount, decisionSeconds);
    if (code == ACTION_ALL_IN && t.seats[SEAT_PLAYER].lastAction == ACTION_ALL_IN)
        RevealOpponentHand();
    ReturnFromTurn();
    t.stepTimer.SetCountdown(1.0f, 0, true);
    t.opponentStep = 0;
}
