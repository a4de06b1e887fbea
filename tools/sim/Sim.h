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

// One cabinet of a run played as several: its own variable folder, meters and seed.
struct SSimCabinet
{
    int32_t index = 0;     // 0 to cabinets - 1
    uint32_t seed = 0;     // the cabinet's seed, from the run's seed and the index
    int32_t games = 0;     // paid games played
    int64_t stakes = 0;    // pence
    int64_t prizes = 0;    // pence won (confirmed or not)
    float mainAtStart = 0; // the cabinet's meter "Main", pence
    float mainAtEnd = 0;
    int32_t unexplained = 0;
    int32_t stuckGames = 0;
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
    // A run of several cabinets: each cabinet, in index order. The games are then the cabinets'
    // games one cabinet after the other; mainAtStart, clampLift, the band seconds and the counts are
    // sums over the cabinets. Empty for a run of one cabinet.
    std::vector<SSimCabinet> cabinets;
};

// The cabinet seed of cabinet `index` of a run seeded `seed`: cabinet 0 plays with the run's seed.
uint32_t CabinetSeed(uint32_t seed, int32_t index);

// Writes DIR/report.txt, DIR/report.json, DIR/report.html (its chart data in DIR/charts/) and
// DIR/payout.png. False when a file cannot be written.
bool WriteSimReport(const SSimRun& run, const std::string& folder);

// ---------------------------------------------------------------------------------------------
// Runs of several cabinets (SimCabinets.cpp). Each cabinet plays in a folder of its own,
// DIR/cabinet-K, and leaves there, beside its own report, cabinet.txt: what the combined report
// needs of it. The run that played the cabinets and the merge of shard folders combine those files
// with the same code, so a merged run reports what the unsharded one does.
// ---------------------------------------------------------------------------------------------

// What ties the cabinets of one run together.
struct SCabinetTag
{
    int32_t index = 0;    // this cabinet, 0 to cabinets - 1
    int32_t cabinets = 1; // cabinets in the whole run
    uint32_t runSeed = 0; // the run's seed (the cabinet plays with CabinetSeed of it)
    int32_t gamesAsked = 0;
};

// The folder of cabinet `index` inside the run's folder.
std::string CabinetFolder(const std::string& runFolder, int32_t index);

// Writes FOLDER/cabinet.txt for one cabinet's run. False when it cannot be written.
bool WriteCabinetRun(const SSimRun& run, const SCabinetTag& tag, const std::string& folder);

// Combines the cabinet folders given (cabinet.txt in each) into one report written to `out`, and
// prints its summary line. `wallSeconds` is the run's wall time, or negative to take the sum of
// the cabinets' own; `whole` asks for every cabinet of the run exactly once (a merge), else any
// set of distinct cabinets of one run (a shard). Exit status: 0 when the money of every cabinet
// adds up and no game got stuck, 1 otherwise or when the report cannot be written, 2 when the
// folders do not make one run (with a message on standard error).
int CombineCabinetFolders(const std::string& out, const std::vector<std::string>& cabinetFolders,
                          double wallSeconds, bool whole);

// tidewick-sim merge OUT DIR...: every DIR/cabinet-* of the shard folders, combined into OUT.
int MergeShardFolders(int argc, char** argv);

// Plays cabinets [first, last) of a run, up to `jobs` side by side, each in a process of its own
// made by fork: `playCabinet` runs in the child, inside the cabinet's folder setup of its own
// (it is given the cabinet's index and returns the child's exit status). Then combines them into
// the run's folder. Exit status as CombineCabinetFolders, or 1 when a cabinet failed to report.
int PlayCabinets(const std::string& out, int32_t first, int32_t last, int32_t jobs, bool whole,
                 int (*playCabinet)(int32_t index, void* context), void* context);
