// The ladder of opponents and the end of a game at the table: the ladder intro, the end of a hand
// that decides between the next hand, the next opponent and the end of the game, game over and the
// prize paid. RunTable enters these from its state machine; implemented in Table_ladder.cpp.
#pragma once

#include <cstdint>

// Game start: BuildLadder into tableState.ladder, ladder index 0, prize won 0, both stacks at the
// starting stack.
void StartLadder();

// The name of rung `index` of this game's ladder ("" outside 0..9).
const char* OpponentName(int32_t index);

// States -2 (bars placed and flying in, 5-second step timer, state -1) and -1 (when the timer
// expires: the current rung's bars to the table corner, the others away, "RoundNumber" and
// "Blinds" shown, state 0).
void StepLadderIntro();

// Award sub-steps 3 and 4, every frame while tableState.awardStep is 3 or 4. Sub-step 3, when the
// step timer expires: the player has no chips -> state 9 (a prize won) or 8, step timer 1.5 s;
// the opponent still has chips -> ClearHandFromTable and state 2; otherwise the opponent is beaten:
// the "you beat" messages, step timer 3 s, sub-step 4. Sub-step 4, when the timer expires: prize
// won = the beaten rung's prize, ladder index + 1; below ten: both stacks at the new starting stack,
// "NEW CHALLENGER!", state 0; after the tenth: state 9. The award sub-step is 0 again whenever the
// state leaves 7.
void StepEndOfTable();

// State 8, every frame: when the step timer expires everything is cleared and "GAME OVER" shown
// for 3.5 seconds; true once that has run out (RunTable leaves its loop).
bool StepGameOver();

// State 9, every frame: the prize screen; pays tableState.prizeWon with AwardPrize, recording the
// amount in tableState.prizePaid and the platform's answer in tableState.prizeConfirmed; true once
// the 5-second prize screen has run out (RunTable leaves its loop).
bool StepPrizePaid();
