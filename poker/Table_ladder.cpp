// The ladder of ten opponents and the end of a game: the ladder at the start, the end of each
// table (the next hand, the next opponent or the end of the game), "GAME OVER", and the prize of
// the last opponent beaten paid. The screen shows each of these (tablePresenter).
#include "poker/TableLadder.h"

#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"
#include "poker/TableSteps.h"

namespace
{

constexpr float kIntroSeconds = 5; // the ladder stands
constexpr float kBeatSeconds = 3;  // "YOU BEAT ..."
constexpr float kGameOverSeconds = 3.5f;
constexpr float kLostSeconds = 1.5f; // from the last hand to the end screen
constexpr float kPrizeSeconds = 5;   // the prize screen

// Sub-step of the game-over and prize states: 0 until their screen is up.
int32_t endStep = 0;

// The opponent has no chips left: the "you beat" screen.
void ShowOpponentBeaten()
{
    STableState& t = tableState;
    Present(tablePresenter.opponentBeaten);
    t.stepTimer.SetCountdown(kBeatSeconds, 0, true);
    t.awardStep = 4;
}

// After the "you beat" screen: the prize of the rung beaten is the one won so far; the next
// opponent comes, or after the tenth the prize is paid.
void BringNextOpponent()
{
    STableState& t = tableState;
    t.prizeWon = t.ladder[t.ladderIndex].prize;
    ClearBetPiles();
    ++t.ladderIndex;
    if (t.ladderIndex < kTableRungs)
        DealStartingStacks();
    Present(tablePresenter.nextOpponent);
    if (t.ladderIndex >= kTableRungs)
    {
        t.state = TABLE_PRIZE_PAID;
        endStep = 0;
        return;
    }
    t.state = TABLE_NEW_DECK;
}

// Pays the prize won into the cabinet's bank; the meters count it whatever the platform said.
void PayPrize()
{
    STableState& t = tableState;
    t.prizePaid = t.prizeWon;
    t.prizeConfirmed = t.prizeWon > 0 && tableServices.awardPrize && tableServices.awardPrize(t.prizeWon);
    t.prizeWon = 0;
    if (!t.prizeConfirmed)
        Present(tablePresenter.prizeNotPaid);
}

// Everything of the hand that the rules hold goes at the end of a game: piles back to their owners,
// the player's controls withdrawn.
void ClearGameTable()
{
    ClearBetPiles();
    HidePlayerControls();
}

} // namespace

void StartLadder()
{
    STableState& t = tableState;
    for (STableRung& rung : t.ladder)
        rung = STableRung{};
    if (tableServices.buildLadder)
        tableServices.buildLadder(t.ladder);
    t.ladderIndex = 0;
    t.prizeWon = 0;
    DealStartingStacks();
    endStep = 0;
    Present(tablePresenter.ladderBuilt);
}

const char* OpponentName(int32_t index)
{
    if (index < 0 || index >= kTableRungs || !tableState.ladder[index].opponentName)
        return "";
    return tableState.ladder[index].opponentName;
}

void StepLadderIntro()
{
    STableState& t = tableState;
    if (t.state == TABLE_LADDER_INTRO)
    {
        Present(tablePresenter.ladderIntro);
        t.stepTimer.SetCountdown(kIntroSeconds, 0, true);
        t.state = TABLE_LADDER_SHOWN;
        return;
    }
    if (t.state != TABLE_LADDER_SHOWN || !t.stepTimer.Expired())
        return;
    Present(tablePresenter.ladderSettled);
    t.state = TABLE_NEW_DECK;
}

void StepEndOfTable()
{
    STableState& t = tableState;
    if (t.awardStep == 4)
    {
        if (t.stepTimer.Expired())
            BringNextOpponent();
        return;
    }
    if (!t.stepTimer.Expired())
        return;
    if (t.seats[SEAT_PLAYER].chips <= 0)
    {
        t.state = t.prizeWon != 0 ? TABLE_PRIZE_PAID : TABLE_GAME_OVER;
        t.stepTimer.SetCountdown(kLostSeconds, 0, true);
        endStep = 0;
        return;
    }
    if (t.seats[SEAT_OPPONENT].chips > 0)
    {
        ClearBetPiles();
        Present(tablePresenter.handCleared);
        t.state = TABLE_NEXT_HAND;
        return;
    }
    ShowOpponentBeaten();
}

bool StepGameOver()
{
    STableState& t = tableState;
    if (endStep == 0)
    {
        if (!t.stepTimer.Expired())
            return false;
        ClearGameTable();
        Present(tablePresenter.gameOver);
        t.prizeWon = 0;
        t.stepTimer.SetCountdown(kGameOverSeconds, 0, true);
        endStep = 1;
        return false;
    }
    if (!t.stepTimer.Expired())
        return false;
    Present(tablePresenter.gameOverDone);
    return true;
}

bool StepPrizePaid()
{
    STableState& t = tableState;
    if (endStep == 0)
    {
        ClearGameTable();
        Present(tablePresenter.prizeScreen);
        PayPrize();
        t.stepTimer.SetCountdown(kPrizeSeconds, 0, true);
        endStep = 1;
        return false;
    }
    bool over = t.stepTimer.Expired();
    Present(tablePresenter.prizeFrame, over);
    return over;
}
