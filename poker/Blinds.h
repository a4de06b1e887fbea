// Blinds, starting stacks and the raise unit by ladder index (the opponent being played, 0 to 9).
// The table posts blinds and sizes the player's bet box from these; the opponent sizes its raises.
#pragma once

#include <cstdint>

// Chips. Ladder index 0: 100 / 200 / 1600; 1: 200 / 400 / 3200; 2 and above: 400 / 800 / 6400.
// A negative index counts as 0.
int32_t SmallBlindAt(int32_t ladderIndex);
int32_t BigBlindAt(int32_t ladderIndex);
int32_t StartingStackAt(int32_t ladderIndex);

// The step a seat raises by: the small blind before the flop for the seat holding the dealer
// button, else the big blind.
int32_t RaiseUnitAt(int32_t ladderIndex, bool preflop, bool seatHoldsButton);
