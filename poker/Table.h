// The table: one paid game from the name entry to the end of the ladder, in its own frame loop.
// Called once per paid game by the game loop (game/). Returns when the game ends or the quit flag
// is set; the hall-of-fame entry it makes is left in gameState.newHallOfFameEntry. The screen
// that shows the table comes in through tablePresenter (poker/TablePresenter.h), the cabinet's
// services through tableServices (poker/TableServices.h).
#pragma once

void RunTable();

// One frame of the table's rules, as RunTable runs it between BeginFrame and the screen's frame:
// the current state's step, the chip flow, the decision timer, and (in debug and sanitizer
// builds) the checks that the chips at the table are the match's and that no stack is negative.
void StepTableFrame();
