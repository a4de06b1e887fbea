#include "game/GameLoop.h"

#include "app/EngineCore.h"
#include "app/SavedVariables.h"
#include "app/Timer.h"
#include "app/UnsavedFiles.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/PayoutMeters.h"
#include "screens/MenuScreen.h"
#include "screens/SceneSetUp.h"
#include "media/Animation.h"
#include "media/MediaLibrary.h"
#include "media/Sound.h"
#include "poker/GameState.h"
#include "poker/Table.h"

namespace
{

const int kPriceGroup = 0; // the group every game is bought in

void (*matchRunner)() = RunTable;

} // namespace

// One paid game: the price has been taken by the platform. Counted, charged and saved before the
// match (a cabinet switched off mid-game keeps the charge and the count; the quit flag may already
// be set, and the stake is counted all the same), timed from the name entry to its end, and every
// file the game keeps is saved after it, so a cabinet switched off on the menu has lost nothing.
void PlayOnePaidGame()
{
    gameState.payoutBand = payoutMeters.PayoutBand("Main");
    journal.CountGameStart(gameState.payoutBand);
    CTimer stopwatch;
    stopwatch.Start();
    payoutMeters.ChargeGame(payoutMeters.PriceOfPlay(kPriceGroup));
    if (!SaveGameSettings())
        engineCore.LogError("CGameLoop", "Failed to save GameSettings.dat after charging a game");
    if (!journal.Save())
        engineCore.LogError("CGameLoop", "Failed to save Journal.dat after counting a game");
    if (engineCore.quitRequested)
    {
        engineCore.LogError("CGameLoop", "Game %d paid and counted, not played: the game is ending",
                            journal.Total("Total Game Plays"));
        return;
    }
    // what the set-up left for later (the faces the menu has not made yet, the dimmer) is made now
    FinishTableScene();

    matchRunner();

    journal.CountGameDuration(stopwatch.Elapsed());
    highScoreTable.Save();
    SaveSavedVariables();
    SaveGameSettings();
    journal.Save();
    // lines of the money record or the hand history the disk refused during the game go now
    unsavedFiles.Retry(true);
}

void SetMatchRunnerForTests(void (*runner)())
{
    matchRunner = runner ? runner : RunTable;
}

void RunGameLoop()
{
    ClearGameState();
    // what the menu does not show is made later: the first menu frame comes that much sooner
    if (!SetUpTableScene(true))
    {
        engineCore.quitRequested = true;
        return;
    }
    RunSoundAnimationEvent(mediaLibrary.GetSound("Loop.1#Music", 0), ANIM_SOUND_LOOP);

    // a stake taken counts its game even when the quit flag came with it
    bool play = RunMenuScreen();
    while (play)
    {
        PlayOnePaidGame();
        if (engineCore.quitRequested)
            break;
        gameState.returnedFromMatch = true;
        play = RunMenuScreen();
    }
    TearDownTableScene();
}
