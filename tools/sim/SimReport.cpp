// The lab's report: the figures as text and JSON, and the page for a browser with its charts
// (SimPage.cpp).
#include "tools/sim/SimFigures.h"
#include "tools/sim/SimPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

// Builds running totals with a leading zero: entry i holds the sum over the first i games, so any
// stretch of games costs one subtraction. Stakes 100, 100 and prizes 0, 150 give {0, 100, 200} and
// {0, 0, 150}. An empty run still has entry 0.
CPayoutSums::CPayoutSums(const SSimRun& run)
    : stakes(run.games.size() + 1, 0), prizes(run.games.size() + 1, 0)
{
    for (size_t i = 0; i < run.games.size(); ++i)
    {
        stakes[i + 1] = stakes[i] + run.games[i].stake;
        prizes[i + 1] = prizes[i] + run.games[i].prize;
    }
}

// The payout comes from the totals of the first n games; the interval around it comes from
// splitting those games into consecutive batches and measuring how far the batches' own payouts
// spread.
void CPayoutSums::Payout(size_t n, double& payout, double ci[2]) const
{
    // A larger n is cut to the number of games; the totals hold one entry more than that, hence
    // the minus 1.
    n = std::min(n, stakes.size() - 1);
    payout = stakes[n] ? 100.0 * double(prizes[n]) / double(stakes[n]) : 0;
    // From 200 games on there are 20 batches of at least 10 games. Below that every game is its
    // own batch, and n = 0 gives no batch, which the divisions below have to allow for.
    size_t batches = n >= 200 ? 20 : n;
    double mean = 0, variance = 0;
    std::vector<double> means(batches);
    for (size_t b = 0; b < batches; ++b)
    {
        // Integer bounds spread the remainder over the batches: 205 games give 0-10, 10-20, 20-30,
        // 30-41 and so on. One batch's end is the next one's start, so no game is lost or counted
        // twice.
        size_t from = b * n / batches, to = (b + 1) * n / batches;
        int64_t stake = stakes[to] - stakes[from], prize = prizes[to] - prizes[from];
        means[b] = stake > 0 ? 100.0 * double(prize) / double(stake) : 0;
        mean += means[b];
    }
    mean = batches ? mean / double(batches) : 0;
    for (double m : means)
        variance += (m - mean) * (m - mean);
    // Standard error of the batch mean: the sample variance (divisor batches - 1) over the number
    // of batches, then the root. Batch payouts of 80 and 120 give 800 / 1 / 2 = 400, so an error
    // of 20 and an interval of plus or minus 39.2. With fewer than two batches there is no spread
    // to measure and both ends equal the payout.
    double error = batches > 1 ? std::sqrt(variance / double(batches - 1) / double(batches)) : 0;
    ci[0] = payout - 1.96 * error;
    ci[1] = payout + 1.96 * error;
}

// Index 0 gives the run's own seed. The product and the sum wrap modulo 2^32, which is well
// defined for unsigned values.
uint32_t CabinetSeed(uint32_t seed, int32_t index)
{
    // a large odd step keeps the cabinets' seeds apart and distinct for every index
    return seed + 2654435761u * uint32_t(index);
}

// Sums the games in one pass, then turns the sums into means and derives the meter, the interval
// and the bounds. The text, the JSON and the page are all written from this one result, so their
// figures agree.
SSimFigures ComputeSimFigures(const SSimRun& run)
{
    SSimFigures f;
    size_t n = run.games.size();
    for (const SSimGame& g : run.games)
    {
        f.stakes += g.stake;
        f.prizes += g.prize;
        // Prizes counts what was won, paid only what was confirmed; payout percentages use the
        // former.
        f.paid += g.prizeConfirmed ? g.prize : 0;
        f.meanSeconds += g.seconds;
        f.meanHands += g.hands;
        ++f.prizeCounts[g.prize];
        // A rung outside 0 to 10 is counted at the nearer end, which keeps the index within the
        // eleven counters that the reports print.
        ++f.rungCounts[std::clamp(g.rungReached, 0, 10)];
    }
    if (n)
    {
        f.meanSeconds /= double(n);
        f.meanHands /= double(n);
        f.mainAtEnd = run.games.back().mainAfter;
    }
    else
        f.mainAtEnd = run.mainAtStart;
    // With several cabinets the last game's meter belongs to just one of them, so the value set
    // above is replaced by the sum over all. cabinetPayout gets its entries in the order of
    // run.cabinets; Json and Text index the two side by side.
    if (!run.cabinets.empty())
    {
        f.mainAtEnd = 0;
        for (const SSimCabinet& cabinet : run.cabinets)
        {
            f.mainAtEnd += cabinet.mainAtEnd;
            f.cabinetPayout.push_back(cabinet.stakes ? 100.0 * double(cabinet.prizes) / double(cabinet.stakes)
                                                     : 0.0);
        }
    }
    CPayoutSums(run).Payout(n, f.payout, f.ci);
    // Paid prizes = change of "Main" + charges - lift by its floor; "Main" lies between its floor
    // and 3000 (no ladder offers a prize that takes it higher), so the payout of the run is bound;
    // with several cabinets, each cabinet's meter is.
    if (f.stakes)
    {
        // A run without a cabinet list has one meter. With several, the floor and the ceiling are
        // multiplied by their number, so run.mainAtStart has to be the sum over the cabinets as
        // well.
        double meters = double(std::max<size_t>(1, run.cabinets.size()));
        double charges = double(f.stakes) * run.payoutPercent / 100.0 - run.clampLift;
        // The lower end assumes the meters finish on their floor, the upper end that they finish
        // at 3000. For example, one meter starting at 0 with a floor of -1000, stakes of 10000 at
        // 80% and no lift: charges are 8000, so prizes lie between 7000 and 11000, or 70% to 110%.
        // The room is a fixed sum of money, so the range narrows as stakes grow.
        f.allowed[0] = 100.0 * (charges - (run.mainAtStart - meters * run.mainFloor)) / double(f.stakes);
        f.allowed[1] = 100.0 * (charges + (meters * 3000.0 - run.mainAtStart)) / double(f.stakes);
    }
    // A run with no measured time reports 0; a division by zero would put an infinity into the
    // JSON, which has no such number.
    f.gamesPerSecond = run.wallSeconds > 0 ? double(n) / run.wallSeconds : 0;
    return f;
}

namespace
{

std::string Json(const SSimRun& run, const SSimFigures& f)
{
    std::ostringstream o;
    // Six significant digits for floating-point values: 87.654321 is written as 87.6543. Integer
    // counts are written in full.
    o.precision(6);
    o << "{\n  \"player\": \"" << run.player << "\",\n  \"platform\": \"" << run.platform
      << "\",\n  \"seed\": " << run.seed << ",\n  \"price_pence\": " << run.price
      << ",\n  \"configured_payout_percent\": " << run.payoutPercent << ",\n  \"games\": " << run.games.size()
      << ",\n  \"games_per_second\": " << f.gamesPerSecond << ",\n  \"wall_seconds\": " << run.wallSeconds
      << ",\n  \"stakes_pence\": " << f.stakes << ",\n  \"prizes_pence\": " << f.prizes
      << ",\n  \"prizes_paid_pence\": " << f.paid << ",\n  \"payout_percent\": " << f.payout
      << ",\n  \"payout_ci95\": [" << f.ci[0] << ", " << f.ci[1] << "],\n  \"payout_allowed_by_meters\": ["
      << f.allowed[0] << ", " << f.allowed[1] << "],\n  \"main_at_start\": " << run.mainAtStart
      << ",\n  \"main_at_end\": " << f.mainAtEnd << ",\n  \"main_floor_lift_pence\": " << run.clampLift
      << ",\n  \"band_seconds\": [";
    for (int b = 0; b < 5; ++b)
        o << (b ? ", " : "") << run.bandSeconds[b];
    o << "],\n  \"prize_counts\": {";
    bool first = true;
    // JSON keys must be strings, so the prize is quoted. The comma operator makes the flag's reset
    // part of the loop's single statement.
    for (const auto& [prize, count] : f.prizeCounts)
        o << (first ? "" : ", ") << "\"" << prize << "\": " << count, first = false;
    o << "},\n  \"rung_counts\": [";
    for (int r = 0; r <= 10; ++r)
        o << (r ? ", " : "") << f.rungCounts[r];
    o << "],\n  \"mean_game_seconds\": " << f.meanSeconds << ",\n  \"mean_hands\": " << f.meanHands
      << ",\n  \"stakes_refused\": " << run.stakesRefused << ",\n  \"stuck_games\": " << run.stuckGames
      << ",\n  \"differences\": " << run.differences.size() << ",\n  \"unexplained\": " << run.unexplained;
    // The key is left out when there are no cabinets. Its comma is written here, not after
    // "unexplained", so the object is valid either way.
    if (!run.cabinets.empty())
    {
        o << ",\n  \"cabinets\": [";
        for (size_t i = 0; i < run.cabinets.size(); ++i)
        {
            const SSimCabinet& c = run.cabinets[i];
            o << (i ? ",\n    " : "\n    ") << "{\"cabinet\": " << c.index << ", \"seed\": " << c.seed
              << ", \"games\": " << c.games << ", \"stakes_pence\": " << c.stakes
              << ", \"prizes_pence\": " << c.prizes << ", \"payout_percent\": " << f.cabinetPayout[i]
              << ", \"main_at_start\": " << c.mainAtStart << ", \"main_at_end\": " << c.mainAtEnd
              << ", \"unexplained\": " << c.unexplained << ", \"stuck_games\": " << c.stuckGames << "}";
        }
        o << "\n  ]";
    }
    o << "\n}\n";
    return o.str();
}

std::string Text(const SSimRun& run, const SSimFigures& f)
{
    std::ostringstream o;
    // Formatted lines pass through this buffer one at a time; snprintf cuts a line at 255
    // characters instead of writing past the end.
    char line[256];
    std::snprintf(line, sizeof line, "tidewick-sim: %zu games, player %s, platform %s, seed %u\n",
                  run.games.size(), run.player.c_str(), run.platform.c_str(), run.seed);
    o << line;
    if (!run.cabinets.empty())
    {
        std::snprintf(line, sizeof line,
                      "cabinets: %zu (meter Main below: the sum over the cabinets' meters)\n",
                      run.cabinets.size());
        o << line;
    }
    std::snprintf(line, sizeof line, "speed: %.1f games/s (%.1f s of wall time)\n", f.gamesPerSecond,
                  run.wallSeconds);
    o << line;
    // The casts match %lld on platforms where int64_t is long and not long long.
    std::snprintf(line, sizeof line,
                  "money: stakes %lld pence, prizes %lld pence (%lld confirmed by the platform)\n",
                  (long long)f.stakes, (long long)f.prizes, (long long)f.paid);
    o << line;
    std::snprintf(line, sizeof line,
                  "payout: %.2f%% achieved, 95%% interval %.2f%% to %.2f%%, configured %.2f%%; the meters "
                  "allow %.2f%% to %.2f%% over this run\n",
                  f.payout, f.ci[0], f.ci[1], run.payoutPercent, f.allowed[0], f.allowed[1]);
    o << line;
    std::snprintf(line, sizeof line,
                  "meter Main: %.2f at the start, %.2f at the end, floor lifted it by %.0f\n",
                  run.mainAtStart, f.mainAtEnd, run.clampLift);
    o << line;
    // Shares are taken of the summed band time, not of wall time; with no time at all each share
    // prints as 0.
    double total = 0;
    for (double s : run.bandSeconds)
        total += s;
    o << "time in each band (game seconds, share):\n";
    for (int b = 0; b < 5; ++b)
    {
        std::snprintf(line, sizeof line, "  band %d: %12.0f s  %5.1f%%\n", b, run.bandSeconds[b],
                      total > 0 ? 100.0 * run.bandSeconds[b] / total : 0.0);
        o << line;
    }
    o << "prizes (pence: games):\n";
    for (const auto& [prize, count] : f.prizeCounts)
    {
        std::snprintf(line, sizeof line, "  %6d: %d\n", prize, count);
        o << line;
    }
    o << "opponents beaten (rung reached: games):\n";
    for (int r = 0; r <= 10; ++r)
    {
        std::snprintf(line, sizeof line, "  %2d: %d\n", r, f.rungCounts[r]);
        o << line;
    }
    std::snprintf(line, sizeof line, "mean game: %.1f game seconds, %.1f hands\n", f.meanSeconds,
                  f.meanHands);
    o << line;
    std::snprintf(line, sizeof line, "stakes refused: %d, stuck games: %d\n", run.stakesRefused,
                  run.stuckGames);
    o << line;
    if (!run.cabinets.empty())
    {
        o << "payout per cabinet (cabinet, seed: games, stakes, prizes, payout, Main at the start and "
             "end):\n";
        for (size_t i = 0; i < run.cabinets.size(); ++i)
        {
            const SSimCabinet& c = run.cabinets[i];
            std::snprintf(line, sizeof line,
                          "  %3d, seed %10u: %d games, %lld pence, %lld pence, %.2f%%, Main %.2f to %.2f\n",
                          c.index, c.seed, c.games, (long long)c.stakes, (long long)c.prizes,
                          f.cabinetPayout[i], c.mainAtStart, c.mainAtEnd);
            o << line;
        }
        std::snprintf(line, sizeof line, "  all: %zu games, %lld pence, %lld pence, %.2f%%\n",
                      run.games.size(), (long long)f.stakes, (long long)f.prizes, f.payout);
        o << line;
    }
    o << "reconciliation: " << run.differences.size() << " differences, " << run.unexplained
      << " unexplained\n";
    // Differences go straight to the stream, so their length is not limited by the line buffer.
    for (const std::string& d : run.differences)
        o << "  " << d << "\n";
    return o.str();
}

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may reach the disk only at this point.
    return std::fclose(file) == 0 && ok;
}

} // namespace

// Writes in a fixed order and stops at the first failure: without report.txt neither the JSON nor
// the page is tried. The folder must already exist for the first two, as fopen creates none.
bool WriteSimReport(const SSimRun& run, const std::string& folder)
{
    SSimFigures f = ComputeSimFigures(run);
    return WriteText(folder + "/report.txt", Text(run, f)) &&
           WriteText(folder + "/report.json", Json(run, f)) && WriteSimPage(run, f, folder);
}
