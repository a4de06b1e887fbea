// The table: one paid game from the name entry to the end of the ladder, in its own frame loop.
// Called once per paid game by the game loop (game/). Returns when the game ends or the quit flag
// is set; the hall-of-fame entry it makes is left in gameState.newHallOfFameEntry.
#pragma once

void RunTable();
