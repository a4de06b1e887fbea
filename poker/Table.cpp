#include "poker/Table.h"

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/SceneState.h"
#include "poker/Blinds.h"
#include "poker/GameState.h"
#include "poker/NameEntry.h"
#include "poker/TableDisplay.h"
#include "poker/TableLadder.h"
#include "poker/TableState.h"

#include <cstdio>

STableState tableState;

namespace
{

// The player's stack last shown on the table; lasts across games.
int32_t shownPlayerChips = 0;

// One frame of the state machine.
void StepTableState()
{
    STableState& t = tableState;
    switch (t.state)
    {
        case TABLE_LADDER_INTRO:
        case TABLE_LADDER_SHOWN:
            StepLadderIntro();
            break;
        case TABLE_GAME_OVER:
            if (StepGameOver())
                t.leaveTable = true;
            break;
        case TABLE_PRIZE_PAID:
            if (StepPrizePaid())
                t.leaveTable = true;
            break;
        default:
            break;
    }
}

} // namespace

void ClearTableState()
{
    tableState = STableState{};
}

int32_t SmallBlind()
{
    return SmallBlindAt(tableState.ladderIndex);
}
int32_t BigBlind()
{
    return BigBlindAt(tableState.ladderIndex);
}
int32_t StartingStack()
{
    return StartingStackAt(tableState.ladderIndex);
}

int32_t RaiseUnit(int32_t seat)
{
    bool holdsButton = (seat == SEAT_PLAYER) == (tableState.dealer == 0);
    return RaiseUnitAt(tableState.ladderIndex, tableState.preflop, holdsButton);
}

bool NotePlayerStackShown()
{
    int32_t chips = tableState.seats[SEAT_PLAYER].chips;
    if (chips == shownPlayerChips)
        return false;
    if (chips > shownPlayerChips)
        tableState.score += chips - shownPlayerChips;
    shownPlayerChips = chips;
    return true;
}

int32_t ShownPlayerChips()
{
    return shownPlayerChips;
}

void RunTable()
{
    STableState& t = tableState;
    EnterPlayerName();
    std::snprintf(t.playerName, sizeof t.playerName, "%s", gameState.playerName);
    gameState.screenMode = SCREEN_TABLE;

    float fieldOfView = videoDevice.camera ? videoDevice.camera->getFOV() : 0.0f;
    SCameraMove* cameraMove = MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, fieldOfView, 1, 0);
    PrepareTableDisplay();
    StartLadder();

    t.state = TABLE_LADDER_INTRO;
    t.idleStopwatch.Start();
    inputs.leftPressed = false;
    while (!engineCore.quitRequested && !t.leaveTable)
    {
        videoDevice.BeginFrame();
        StepTableState();
        StepCameraMove(cameraMove);
        UpdateTableDisplay();
        inputs.ClearFrameEvents();
        videoDevice.EndFrame();
    }
    EndCameraMove(cameraMove, false);
}
