// The figures of a payout-lab run: money, the achieved payout with its 95% interval, what the
// meters allow, the prize and rung distributions and the mean game. SimReport.cpp computes them
// once; the text, the JSON and the page (SimPage.cpp) all print these same numbers.
#pragma once

#include "tools/sim/Sim.h"

#include <cstdint>
#include <map>
#include <vector>

struct SSimFigures
{
    int64_t stakes = 0, prizes = 0, paid = 0; // pence; paid: prizes the platform confirmed
    double payout = 0;                        // percent of the stakes won as prizes
    double ci[2] = {};                        // 95 % interval of the payout (batch means)
    double allowed[2] = {};                   // percent: what the meters allow over this run
    double meanSeconds = 0, meanHands = 0;    // per game; game seconds
    double gamesPerSecond = 0;                // wall time
    std::map<int32_t, int32_t> prizeCounts;   // prize in pence -> games
    int32_t rungCounts[11] = {};              // opponents beaten -> games
    float mainAtEnd = 0;                      // the meter "Main" after the last game (summed over cabinets)
    std::vector<double> cabinetPayout;        // percent, per cabinet of a run of several
};

SSimFigures ComputeSimFigures(const SSimRun& run);

// Stakes and prizes summed over the first games of a run, so that the payout of the first m games
// and its 95% interval come without walking the games again: the page draws the interval as it
// grows over the run, and its last point is the report's own figure.
class CPayoutSums
{
public:
    explicit CPayoutSums(const SSimRun& run);
    // Payout (percent) of the first `games` games and its 95% interval, from the means of 20
    // consecutive batches (each game alone when there are fewer than 200): the games follow each
    // other through the meter, so they are not independent draws.
    void Payout(size_t games, double& payout, double ci[2]) const;

private:
    std::vector<int64_t> stakes, prizes; // pence over games [0, i)
};
