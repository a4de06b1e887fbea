// What the table's rules ask of the cabinet: the payout band a decision is steered by, the ladder
// of opponents and prizes, the payment of a prize, the number of the game being played, the hall
// of fame and the hand history. The rules see none of those services; the composition root
// (game/RulesWiring.cpp) fills the one global instance `tableServices` before a game is played.
// Every hook may be empty (rules-only tests): the rules then play with band 0, an empty ladder, no
// prize paid, game 0, no hall-of-fame entry and nothing recorded. Main thread only.
#pragma once

#include "poker/HandRecord.h"
#include "poker/TableState.h"

#include <cstdint>
#include <functional>

struct SHighScoreEntry;

struct STableServices
{
    // The payout band (0 to 4) of the payout meter "Main", asked afresh at every decision that
    // depends on it: each opponent decision, each decision time of the player and each hand's
    // record. A prize paid mid-game moves the band for what follows.
    std::function<int32_t()> payoutBand;
    // A fresh ladder of ten opponents with the prizes of the current band.
    std::function<void(STableRung (&ladder)[kTableRungs])> buildLadder;
    // Pays pence into the cabinet's bank; true when the payment was confirmed.
    std::function<bool(int32_t pence)> awardPrize;
    // The number of the game being played (the journal's count of games played).
    std::function<int32_t()> gameNumber;
    // The hall of fame: the rank a score would take (0 the best), and its entry once added.
    std::function<int32_t(uint32_t score)> hallOfFameRank;
    std::function<const SHighScoreEntry*(const char* name, uint32_t score)> addToHallOfFame;
    // A hand is over, and a game: their records for the hand history.
    std::function<void(const SHandRecord& hand)> recordHand;
    std::function<void(const SGameRecord& game)> recordGame;
};
extern STableServices tableServices;

// The hooks through their empty defaults.
int32_t TablePayoutBand();
int32_t TableGameNumber();
