// The table presentation: what the player sees and hears at the table, driven from the table state
// (poker/TableState.h). UpdateTableDisplay runs once per frame of RunTable after the rules' frame;
// the table's state machine reaches the other functions at its steps (a new deck, each dealt card,
// the pot going to a winner, ...) through tablePresenter (screens/TableScreen.cpp installs them).
// Implemented in TableDisplay*.cpp.
//
// Headless rule: every object is looked up through the media library and may be missing (a table
// run without media, as the tests and the payout lab do). A movement whose object is missing counts
// as arrived at once, and the "moving" questions answer false. The display moves no chip and runs
// no timer the rules wait for: the rules move the chips (StepChipFlow) and run the decision timer
// (StepDecisionTimer), and the pictures follow. Per-frame work allocates nothing and re-renders a
// text only when its value changed.
#pragma once

#include <cstdint>

// Once per frame, after the state step: player name, dealer button, table and blinds labels, stack
// labels, card count, pot value, bubbles, the decision timer bar and the bet piles' pictures, which
// follow the chips the rules moved (a new pile flies in from its stack, a pile sent on flies to the
// pot or to a stack).
void UpdateTableDisplay();

// The two hand-name labels from the seats' last evaluation (EvaluateSeats); the player's is shown,
// the opponent's stays hidden until the showdown.
void ShowHandNames();
// The showdown: both labels white, then the winner's green and the loser's red (faded in a split)
// with the winner's or loser's `voice` of two, and the marked cards' glows.
void ShowShowdownResult(int32_t winner, int32_t voice);
// The opponent's hand name shown at the showdown.
void ShowOpponentHandName();
// The award begins: the player's controls and both hand names go.
void ShowAwardStarted();

// Start of RunTable: the presentation memory of this game, objects of the table placed and hidden,
// the chosen card back (engineCore.Random(4)) on all 52 cards.
void PrepareTableDisplay();

// New deck (state 0, after ShuffleDeck): each card shows the face of its code, the 52 cards laid in
// a row for the cut, "CardDeal#Sound", "CardCount" hidden, "CUT THE DECK!", both bubbles hidden.
void LayOutDeckForCut();
// One tick of the cut marker: every card turned back, the card at `runningIndex` turned face up.
void MarkCutCard(int32_t runningIndex);
// The cut is made: "CardDeal#Sound", "SplitDeckMessage" hidden, the rest of the deck gathered into
// its stack beside the table.
void FinishCut();

// A new hand's first deal step (blinds posted): the five card glows hidden, "Pot" placed at its spot
// and hidden.
void StartHandDisplay();
// Deal step `step` (0..11) took deck slot `slot`: the card is shown, sent to its table position for
// tableState.dealer and turned face up or kept down (the deal table).
void DealCardDisplay(int32_t step, int32_t slot);
// The opponent's hole card 0 or 1 turns face up.
void RevealOpponentCard(int32_t index);
// Whether any card, or the opponent's hole card `index`, is still moving or turning.
bool IsAnyCardMoving();
bool IsOpponentCardMoving(int32_t index);
// Whether either bet pile's picture is flying after its chips.
bool IsAnyBetPileMoving();

// Both speech and thought bubbles (and their text) hidden.
void HideBubbles();

// Showdown result: the winner's marked cards glow (the opponent's in a split); in a split also the
// "SPLIT POT" text.
void ShowShowdownMarks(int32_t winner);

// Award: the "Pot" object flies to the seat's stack label (IsPotMoving until it arrives; the chips
// are added by the award step, not on arrival).
void SendPotToSeat(int32_t seat);
bool IsPotMoving();
// Award, split: the two "PotSplit" labels show `half` each and fly to the two stacks.
void SendSplitPot(int32_t half);
bool IsSplitPotMoving();
void HideSplitPot();

// End of a hand at the table: every card on the table flies to the discard place face down; hand
// labels, bet piles and card glows cleared.
void ClearHandFromTable();

// Everything of the table hidden (the idle end of a game).
void HideTableDisplay();
