// Inside the table's state machine: the step of each state, called once per frame by RunTable's
// dispatcher, and the few object lookups the steps share. Not for other modules.
#pragma once

#include <cstdint>

class CImage2D;

void StepNewDeck();      // state 0
void StepCut();          // state 1
void StepNextHand();     // state 2
void StepDealing();      // state 3
void StepBetting();      // state 4
void StepOpponentTurn(); // state 5
void StepPlayerTurn();   // state 6
void StepAward();        // state 7
void StepShowdown();     // state 10

// The player's buttons, the bet box and its "+" and "-" hidden.
void HidePlayerControls();

// Objects of the table by media-table name; null (and nothing done) when missing.
CImage2D* TableImage(const char* name, int32_t index = 0);
void ShowTableImage(const char* name, int32_t index = 0);
void HideTableImage(const char* name, int32_t index = 0);
void PlayTableSound(const char* name, int32_t instance = 0);
