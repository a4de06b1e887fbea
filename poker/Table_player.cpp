// The player's turn: the offered buttons and the bet box's amount, the press (a click on a button's
// place, or the decision timer's automatic press when it has run out) and the pressed action. The
// screen lays the buttons out and says what was pressed (tablePresenter).
#include "poker/Opponent.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"
#include "poker/TableSteps.h"

#include <algorithm>

namespace
{

constexpr int32_t kBetBoxStep = 100; // chips added by each press on "+"

void OfferButtons()
{
    STableState& t = tableState;
    uint32_t offered = OfferedButtons();
    if (offered & ButtonBit(ACTION_RAISE))
        t.betBoxAmount = RaiseUnit(SEAT_PLAYER);
    if (offered & ButtonBit(ACTION_BET))
        t.betUnit = RaiseUnit(SEAT_PLAYER);
    t.offeredButtons = offered;
    // the screen lays out the offered buttons and records where each lies
    for (int32_t i = 0; i < kActionButtonCount; ++i)
        t.buttons[i].shown = false;
    t.betPlus.shown = false;
    t.betPlusGreyed = (offered & ButtonBit(ACTION_RAISE)) && t.betBoxAmount >= BetBoxMaximum();
    Present(tablePresenter.buttonsOffered, offered);
}

void Press(int32_t code, bool automatic)
{
    STableState& t = tableState;
    if (!automatic)
        t.idleStopwatch.Start();
    Present(tablePresenter.buttonPressed, code);
    ApplyPlayerAction(code, automatic);
    t.seats[SEAT_PLAYER].timerRunning = false;
    t.stepTimer.SetCountdown(1.0f, 0, true);
    t.playerStep = 3;
}

// Sub-step 2: a press on "+" or on a button, or the automatic press when the timer has run out.
void WaitForPress()
{
    STableState& t = tableState;
    if (!t.seats[SEAT_PLAYER].timerRunning)
    {
        Press(AutomaticButton(t.offeredButtons), true);
        return;
    }
    int32_t press = tablePresenter.pollPress ? tablePresenter.pollPress() : PRESS_NONE;
    if (press == PRESS_BET_PLUS && !t.betPlusGreyed)
    {
        int32_t maximum = BetBoxMaximum();
        t.betBoxAmount = std::min(t.betBoxAmount + kBetBoxStep, std::max(maximum, t.betBoxAmount));
        if (t.betBoxAmount >= maximum)
            t.betPlusGreyed = true;
        Present(tablePresenter.betBoxChanged);
    }
    else if (press >= ACTION_RAISE && press < ACTION_RAISE + kActionButtonCount &&
             (t.offeredButtons & ButtonBit(press)))
        Press(press, false);
}

} // namespace

void HidePlayerControls()
{
    STableState& t = tableState;
    for (int32_t i = 0; i < kActionButtonCount; ++i)
        t.buttons[i].shown = false;
    t.betPlus.shown = false;
    t.offeredButtons = 0;
    Present(tablePresenter.controlsHidden);
}

void StepPlayerTurn()
{
    STableState& t = tableState;
    SSeat& p = t.seats[SEAT_PLAYER];
    switch (t.playerStep)
    {
        case 0:
            if (PlayerForcedAllIn())
            {
                ReturnFromTurn();
                break;
            }
            t.playerStep = 1;
            [[fallthrough]];
        case 1:
            OfferButtons();
            if (p.decisionTimeLimit <= 0)
                p.decisionTimeLimit = DecisionTime(TablePayoutBand(), t.ladderIndex);
            p.timerRunning = true;
            t.playerStep = 2;
            break;
        case 2:
            WaitForPress();
            break;
        case 3:
            if (!t.stepTimer.Expired())
                break;
            HidePlayerControls();
            ReturnFromTurn();
            break;
        default:
            break;
    }
}
