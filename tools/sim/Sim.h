// tidewick-sim, the payout lab: whole paid games played headless with the game's own code by bots
// at the table, and the report of what the payout control paid back.
#pragma once

#include "tools/sim/SimPlayers.h"

#include <cstdint>
#include <string>
#include <vector>

// What one paid game left behind.
struct SSimGame
{
    int32_t number = 0;      // the journal's "Total Game Plays" for it
    int32_t bandAtStart = 0; // the band the journal tagged it with
    int32_t stake = 0;       // pence taken by the platform
    int32_t prize = 0;       // pence the game paid (confirmed or not)
    bool prizeConfirmed = false;
    int32_t rungReached = 0; // opponents beaten, 0 to 10
    int32_t hands = 0;
    double seconds = 0;  // game seconds, name entry to the end
    float mainAfter = 0; // the payout meter "Main" after the game
    std::string endedBy; // "lost", "beat ten", "idle", "quit"
};

struct SSimRun
{
    std::string player;
    std::string platform;    // "local", "pipe", "comma", "line"
    int32_t price = 0;       // pence
    float payoutPercent = 0; // configured
    uint32_t seed = 0;
    std::vector<SSimGame> games;
    double bandSeconds[5] = {}; // game seconds spent in each band of "Main"
    double wallSeconds = 0;
    float mainAtStart = 0;
    float mainFloor = -5000;              // the minimum of "Main"
    double clampLift = 0;                 // pence the floor of "Main" (-5000) added back after charges
    int32_t stakesRefused = 0;            // PLAY presses the platform refused
    std::vector<std::string> differences; // reconciliation: every difference, with its cause
    int64_t listedDelta = 0; // pence: ledger moves minus the game's records, over the listed differences
    int32_t unexplained = 0; // differences without a logged cause
    int32_t stuckGames = 0;  // games that hit the frame limit
};

// Writes DIR/report.txt, DIR/report.json, DIR/report.html (its chart data in DIR/charts/) and
// DIR/payout.png. False when a file cannot be written.
bool WriteSimReport(const SSimRun& run, const std::string& folder);
