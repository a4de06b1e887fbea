// The table's frame loop: one paid game from the name entry to the end of the ladder, the state
// machine's dispatch, and the closing line of the game.
#include "poker/Table.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "poker/GameState.h"
#include "poker/TableLadder.h"
#include "poker/TablePresenter.h"
#include "poker/TableRules.h"
#include "poker/TableServices.h"
#include "poker/TableSteps.h"

#include <cstdio>

namespace
{

// One frame of the state machine. The sub-step counter of a turn, the award or the showdown goes
// back to 0 when its state is left.
void StepTableState()
{
    STableState& t = tableState;
    int32_t before = t.state;
    switch (t.state)
    {
        case TABLE_LADDER_INTRO:
        case TABLE_LADDER_SHOWN:
            StepLadderIntro();
            break;
        case TABLE_NEW_DECK:
            StepNewDeck();
            break;
        case TABLE_CUT:
            StepCut();
            break;
        case TABLE_NEXT_HAND:
            StepNextHand();
            break;
        case TABLE_DEALING:
            StepDealing();
            break;
        case TABLE_BETTING:
            StepBetting();
            break;
        case TABLE_OPPONENT_TURN:
            StepOpponentTurn();
            break;
        case TABLE_PLAYER_TURN:
            StepPlayerTurn();
            break;
        case TABLE_AWARD:
            StepAward();
            break;
        case TABLE_GAME_OVER:
            if (StepGameOver())
            {
                t.leaveTable = true;
                t.endedBy = "lost";
            }
            break;
        case TABLE_PRIZE_PAID:
            if (StepPrizePaid())
            {
                t.leaveTable = true;
                t.endedBy = t.ladderIndex >= kTableRungs ? "beat ten" : "lost";
            }
            break;
        case TABLE_SHOWDOWN:
            StepShowdown();
            break;
        default:
            break;
    }
    if (t.state == before)
        return;
    if (before == TABLE_OPPONENT_TURN)
        t.opponentStep = 0;
    else if (before == TABLE_PLAYER_TURN)
        t.playerStep = 0;
    else if (before == TABLE_AWARD)
        t.awardStep = 0;
    else if (before == TABLE_SHOWDOWN)
        t.showdownStep = 0;
}

} // namespace

// One frame of the table's rules: the state's step, the chip flow, the decision timer, and the
// checks that no chip was made or lost.
void StepTableFrame()
{
    StepTableState();
    StepChipFlow();
    StepDecisionTimer();
    AssertTableChips("the table's step");
}

namespace
{

// The closing line of the game in the hand history.
void RecordGameEnd()
{
    const STableState& t = tableState;
    SGameRecord game;
    game.game = TableGameNumber();
    game.name = t.playerName;
    game.tablesBeaten = t.ladderIndex;
    game.prize = t.prizePaid;
    game.paid = t.prizeConfirmed;
    game.score = t.score;
    game.ended = t.endedBy;
    if (tableServices.recordGame)
        tableServices.recordGame(game);
}

} // namespace

void RunTable()
{
    ClearTableState();
    STableState& t = tableState;
    if (tableHooks.enterName)
        tableHooks.enterName();
    else
        Present(tablePresenter.enterName);
    std::snprintf(t.playerName, sizeof t.playerName, "%s", gameState.playerName);
    gameState.screenMode = SCREEN_TABLE;
    Present(tablePresenter.startGame);

    t.ladderIndex = 0;
    t.dealer = 0;
    StartLadder();

    t.state = TABLE_LADDER_INTRO;
    t.idleStopwatch.Start();
    inputs.leftPressed = false;
    while (!engineCore.quitRequested && !t.leaveTable)
    {
        videoDevice.BeginFrame();
        if (tableHooks.beforeStep)
            tableHooks.beforeStep();
        StepTableFrame();
        // the screen animates toward the state the rules have just made
        Present(tablePresenter.frame);
        if (tableHooks.afterFrame)
            tableHooks.afterFrame();
        inputs.ClearFrameEvents();
        videoDevice.EndFrame();
    }

    if (!t.leaveTable)
        t.endedBy = "quit";
    CloseHandRecord(t.endedBy);
    RecordGameEnd();

    gameState.newHallOfFameEntry = nullptr;
    uint32_t score = static_cast<uint32_t>(t.score);
    if (t.score > 0 && tableServices.hallOfFameRank && tableServices.addToHallOfFame &&
        tableServices.hallOfFameRank(score) < 10)
        gameState.newHallOfFameEntry = tableServices.addToHallOfFame(t.playerName, score);
    Present(tablePresenter.endGame);
}
