// The table's rules that change only the table state (no pictures, no sounds): posting the blinds,
// the effects of the opponent's and the player's actions, the buttons offered to the player, the
// all-ins, the chip flow, the decision timer, and the record of the hand for the hand history. The
// state machine (Table*.cpp) calls them at its steps; the tests call them directly.
#pragma once

#include "poker/HandRecord.h"
#include "poker/TableState.h"

#include <cstdint>

// Deal step 0: restarts the idle stopwatch, clears both last actions and posts the blinds (the
// button holder the small one). A seat too short for its blind puts both seats all-in at once.
void PostBlinds();

// Both seats all-in for the smaller of their totals (round bet + chips): each seat commits what
// takes its round bet up to that total (or gets back what lies above it); both last actions ALL
// IN, to call 0. Records "ALL IN" for both seats.
void MatchAllIn();

// A seat's action commits `amount` chips: a positive amount becomes its pending chips (the money
// flow moves them on), a negative one comes back to its stack at once. Records the action.
void CommitChips(int32_t seat, int32_t amount, const char* action, bool automatic);

// Gives `chips` back to a seat's stack from its bet pile, and from the pot for what the pile no
// longer holds (a pile already collected). The hand record's latest amounts of that seat shrink by
// as much.
void ReturnChips(int32_t seat, int32_t chips);

// A seat that is all-in is skipped in the betting round: what is left to call is settled instead.
// A positive to-call (the other seat bet more than this one can match) goes back to the other seat;
// a negative one (this seat has more in than the other's whole total) goes back to this seat.
void SettleSkippedSeat(int32_t seat);

// A seat about to act with more in this round than an all-in opponent's whole total (to call below
// zero) has nothing to decide: the chips the opponent never matched go back to it, to call becomes
// 0, and the hand runs out to the showdown. True when that was so; the seat is then not asked.
bool ReturnUnmatchedChips(int32_t seat);

// Chips at the table: both stacks (pending chips are still in them), both bet piles and the pot.
// Constant from the first hand against an opponent to the last.
int32_t ChipsAtTable();
// In debug and sanitizer builds: logs and stops the program when the chips at the table are no
// longer `before` (a step made or lost chips). Nothing in other builds.
void AssertChipsKept(int32_t before, const char* step);
// In debug and sanitizer builds: logs and stops the program when the chips at the table are not
// the match's chips, or a stack, a pending amount, a bet pile or the pot is negative, or a seat has
// committed more than its stack. RunTable checks after every frame's step. Nothing in other builds.
void AssertTableChips(const char* step);

// A new opponent (or the first): both seats get the starting stack of the ladder index, and the
// match's chips are both of them.
void DealStartingStacks();

// The chip flow, once per frame from the next-hand state on, right after the state step. First
// the score follows the player's stack (NotePlayerStackShown); then for each seat, one move of:
// committed chips leave the stack into a new bet pile; before the flop they go onto the standing
// pile; a pile emptied by chips handed back goes; from the first burn on a standing pile goes into
// the pot (pileGoneTo kPileToPot). The display shows the piles and flies them after the chips.
void StepChipFlow();
// Award before the flop: every bet pile goes onto the stack of `seat` (pileGoneTo that seat).
void SendBetPilesToSeat(int32_t seat);
// End of a hand or of a match: a bet pile left standing goes back to its owner's stack.
void ClearBetPiles();

// The opponent's decision `code` with `amount` (RAISE, BET): its speech, its effect on the table
// and its bubble time (2.5 s after ALL IN, 2.0 s after FOLD, else `decisionSeconds`).
void ApplyOpponentDecision(int32_t code, int32_t amount, float decisionSeconds);

// The opponent's forced all-in test: true (and the all-in made, "ALL IN!" said) when it is too short
// to play on.
bool OpponentForcedAllIn();
// The player's: true (and the all-in made) when the player is too short to be asked.
bool PlayerForcedAllIn();

// The player's buttons offered now, one bit per button index (ActionCode - 2).
uint32_t OfferedButtons();
constexpr uint32_t ButtonBit(int32_t code)
{
    return 1u << (code - ACTION_RAISE);
}
// The button the decision timer presses: the first offered of CHECK, CALL, FOLD, BET (FOLD when
// none of them is offered).
int32_t AutomaticButton(uint32_t offered);
// The bet box's largest amount: the player's chips rounded down to a multiple of 100, minus to call.
int32_t BetBoxMaximum();
// The player's action `code` (a pressed button), with the bet box amount for RAISE and BET.
void ApplyPlayerAction(int32_t code, bool automatic);

// Both seats evaluated afresh (category, value and marks; nothing before the flop), at each betting
// round and before the showdown.
void EvaluateSeats();

// The player's decision timer, once per frame after the chip flow: it starts when the player's
// timer starts running, counts kDecisionSteps steps of a 25th of the decision time each, and when
// they are used up the decision has run out: the timer stops (the turn then presses for the
// player) and the opponent's bubble closes. A press stops it sooner.
void StepDecisionTimer();

// Where a state's turn goes back to: the return state (4 when none), which is then consumed.
void ReturnFromTurn();

// The current street for the hand record.
int32_t CurrentStreet();

// The hand record of the hand being played (open from the start of its deal to its end).
extern SHandRecord currentHand;
extern bool handRecordOpen;
// A new hand: the record's header from the table state (stacks before, blinds, dealer, ...).
void BeginHandRecord(int32_t game, int32_t band);
// A burnt card.
void RecordBurn(CardCode card);
// The hand is over: cards, result and stacks after from the table state; appends the line to the
// hand history. `ended` is "fold", "showdown", "idle" or "quit".
void CloseHandRecord(const char* ended);
