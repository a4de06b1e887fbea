// Inside the table's state machine: the step of each state, called once per frame by RunTable's
// dispatcher. Not for other modules.
#pragma once

#include <cstdint>

void StepNewDeck();      // state 0
void StepCut();          // state 1
void StepNextHand();     // state 2
void StepDealing();      // state 3
void StepBetting();      // state 4
void StepOpponentTurn(); // state 5
void StepPlayerTurn();   // state 6
void StepAward();        // state 7
void StepShowdown();     // state 10

// The player's buttons and the bet box withdrawn (their places too).
void HidePlayerControls();
