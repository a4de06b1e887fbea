// The computer opponent's decisions: a fixed rule set over a preflop score table, the categories
// of both hands after the flop, draws on the shared generator, the ladder position and the payout
// band. The opponent sees the player's hole cards too. Also the opponent's thinking time, which is
// the time its speech bubble stays up and the time the player then has to decide.
//
// The table calls DecideOpponentAction and DecisionTime once per opponent turn and applies the
// result; nothing here changes the table. Draws come from engineCore.Random in a fixed order, so a
// fixed seed replays a game.
#pragma once

#include "poker/ActionCode.h"
#include "poker/Cards.h"
#include "poker/HandEvaluator.h"

#include <cstdint>

// Everything a decision reads, copied from the table state just before the decision. The payout
// band must be read afresh (band of the payout meter "Main") for every decision.
struct SOpponentView
{
    CardCode opponentCards[kMaxHandCards] = {}; // the opponent's hole cards, then the board in dealing order
    int32_t opponentCount = 0;                  // cards the opponent holds, 0 to 7
    CardCode playerCards[kMaxHandCards] = {};   // the player's hole cards, then the same board
    int32_t playerCount = 0;                    // cards the player holds, 0 to 7
    int32_t opponentChips = 0;                  // chips in the opponent's stack
    int32_t opponentLastAction = ACTION_NONE;   // ActionCode
    int32_t playerLastAction = ACTION_NONE;     // ActionCode
    int32_t playerAllInCount =
        0;              // times this game the player pressed ALL IN while the opponent was not all-in
    int32_t toCall = 0; // chips the opponent must add to match the player (may be negative)
    int32_t pot = 0;    // chips in the pot
    int32_t raisesThisRound = 0; // raises made in this betting round
    bool preflop = false;        // before the flop
    int32_t dealer = 0;          // 0: the player holds the dealer button, 1: the opponent does
    int32_t ladderIndex = 0;     // the opponent's rung, 0 to 9
    int32_t payoutBand = 0;      // band of the payout meter "Main", 0 (meanest) to 4 (most generous)
};

// The opponent's action: ACTION_RAISE, ACTION_CHECK, ACTION_FOLD, ACTION_ALL_IN, ACTION_CALL or
// ACTION_BET; 0 when the player has already folded before the flop; -1 when the opponent is
// already all-in. outAmount (chips; may be null) is written only for RAISE and BET. The table
// turns a BET made while there is something to call into a call and limits calls to the
// opponent's chips.
int32_t DecideOpponentAction(const SOpponentView& view, int32_t* outAmount);

// Seconds the opponent's speech stays up and the player then has to decide, by payout band and
// ladder index (indexes above 7 count as 7); 1.5 for a band or index outside the table.
float DecisionTime(int32_t payoutBand, int32_t ladderIndex);

// The starting-hand score of two hole cards (31 to 85, plus 3 when both share a suit); 0 when a
// code is not a card.
int32_t PreflopScore(CardCode first, CardCode second);
