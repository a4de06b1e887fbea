// The showdown and the award of the pot.
#include "app/EngineCore.h"
#include "poker/HandEvaluator.h"
#include "poker/TableLadder.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableSteps.h"

namespace
{

// The winner of the showdown, by the two seats' best hands.
int32_t CompareSeats()
{
    // Both arrays are indexed by seat: EvaluateHand returns a hand's category and writes the value
    // that ranks it through the pointer.
    int32_t value[2] = {};
    int32_t category[2] = {};
    for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
    {
        const SSeat& s = tableState.seats[seat];
        category[seat] = EvaluateHand(s.cards, s.count, &value[seat], nullptr);
    }
    int32_t order = CompareHands(category[0], value[0], category[1], value[1]);
    return order > 0 ? WINNER_PLAYER : order < 0 ? WINNER_OPPONENT : WINNER_SPLIT;
}

// Nothing of the hand is still on its way to the pot or to a stack.
bool ChipsSettled()
{
    const STableState& t = tableState;
    if (PresentAsks(tablePresenter.betPilesMoving))
        return false;
    // Before the flop, bets still lying in the piles do not hold the award back, because StepAward
    // itself sends them to the winner when the pot is 0. After the flop both piles have to be
    // empty first.
    return t.preflop || (t.seats[0].betPile == 0 && t.seats[1].betPile == 0);
}

} // namespace

// Turns up the opponent's cards one after the other, names the hand, then decides the winner and
// hands over to StepAward. Each call does at most one sub-step; a break that leaves showdownStep
// alone means the same test runs again next frame.
void StepShowdown()
{
    STableState& t = tableState;
    switch (t.showdownStep)
    {
        case 0:
            if (!t.stepTimer.Expired())
                break;
            Present(tablePresenter.opponentCardRevealed, 0);
            t.showdownStep = 1;
            break;
        case 1:
            if (PresentAsks(tablePresenter.opponentCardMoving, 0))
                break;
            Present(tablePresenter.opponentCardRevealed, 1);
            t.stepTimer.SetCountdown(1.0f, 0, true);
            t.showdownStep = 2;
            break;
        case 2:
            if (!t.stepTimer.Expired() || PresentAsks(tablePresenter.opponentCardMoving, 1))
                break;
            if (t.seats[SEAT_OPPONENT].lastAction != ACTION_FOLD)
                Present(tablePresenter.opponentHandNamed);
            t.showdownStep = 3;
            break;
        case 3:
        {
            t.winner = CompareSeats();
            // the winner's or the loser's voice is one of two
            int32_t voice = t.winner == WINNER_SPLIT ? 0 : static_cast<int32_t>(engineCore.Random(2));
            Present(tablePresenter.showdownResult, t.winner, voice);
            // StepAward reads lastAction to record how the hand ended, so clearing it here makes a
            // hand decided by cards close as "showdown".
            t.seats[SEAT_PLAYER].lastAction = t.seats[SEAT_OPPONENT].lastAction = ACTION_NONE;
            t.stepTimer.SetCountdown(3.5f, 0, true);
            t.state = TABLE_AWARD;
            t.awardStep = 0;
            break;
        }
        default:
            break;
    }
}

// Sub-step 0 picks the route: 1 for a whole pot, 2 for a split one, or straight to 3 when the pot
// is empty. Both pot routes meet again in 3, which closes the hand record and lets StepEndOfTable
// choose what follows.
void StepAward()
{
    STableState& t = tableState;
    switch (t.awardStep)
    {
        case 0:
            if (!t.stepTimer.Expired() || !ChipsSettled())
                break;
            HidePlayerControls();
            Present(tablePresenter.awardStarted);
            if (t.pot != 0 && t.winner == WINNER_SPLIT)
            {
                Present(tablePresenter.potSplit, t.pot / 2);
                t.awardStep = 2;
            }
            else if (t.pot != 0)
            {
                Present(tablePresenter.potSentToSeat, t.winner);
                t.awardStep = 1;
            }
            else
            {
                // With an empty pot before the flop, the bets are still in the piles. The range
                // test lets through only a winner that is also a seat, not a split or WINNER_NONE.
                if (t.preflop && t.winner >= WINNER_PLAYER && t.winner <= WINNER_OPPONENT)
                    SendBetPilesToSeat(t.winner);
                t.stepTimer.SetCountdown(1.5f, 0, true);
                t.awardStep = 3;
            }
            break;
        case 1:
            if (PresentAsks(tablePresenter.potMoving))
                break;
            // The chips are credited only once the pot's motion is over, and the pot is zeroed in
            // the same step so that it cannot be paid twice. The winner's value serves as the seat
            // index.
            t.seats[t.winner].chips += t.pot;
            t.pot = 0;
            t.awardStep = 3;
            break;
        case 2:
            if (PresentAsks(tablePresenter.splitPotMoving))
                break;
            Present(tablePresenter.splitPotLanded);
            // an odd chip goes to the opponent, so that no chip is lost
            t.seats[SEAT_PLAYER].chips += t.pot / 2;
            // A pot of 75 gives the player 37 and the opponent 75 - 37 = 38.
            t.seats[SEAT_OPPONENT].chips += t.pot - t.pot / 2;
            t.pot = 0;
            t.awardStep = 3;
            break;
        case 3:
            if (handRecordOpen)
            {
                if (!t.stepTimer.Expired() || PresentAsks(tablePresenter.betPilesMoving))
                    break;
                bool folded = t.seats[SEAT_PLAYER].lastAction == ACTION_FOLD ||
                              t.seats[SEAT_OPPONENT].lastAction == ACTION_FOLD;
                CloseHandRecord(folded ? "fold" : "showdown");
            }
            StepEndOfTable();
            break;
        default:
            // Reached with awardStep 4, which StepEndOfTable sets while the beaten opponent's
            // screen is up.
            StepEndOfTable();
            break;
    }
}
