// The game loop: everything between the engine start and its shutdown. It builds the table scene,
// starts the music and alternates between the menu and paid matches, recording every match in the
// journal and saving the files the game keeps after each, until the player leaves, the menu times
// out or the quit flag is set.
//
// Called once by the game start. Main thread only.
#pragma once

void RunGameLoop();

// One paid game once the platform has taken the stake: journal, charge, the match, the saves. The
// game loop calls it after each PLAY; the payout lab (tidewick-sim) calls it without the menu.
void PlayOnePaidGame();

// Test hook: what plays one match (RunTable in the product). Null restores RunTable.
void SetMatchRunnerForTests(void (*runner)());
