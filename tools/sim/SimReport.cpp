// The lab's report: the figures as text and JSON, and a plot of the payout meter "Main" and the
// achieved payout over the games, drawn pixel by pixel and written as PNG with zlib.
#include "tools/sim/Sim.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace
{

// Computed once per run and read by both Text and Json, so the two reports agree. Plot works from
// the games themselves.
struct SFigures
{
    // `prizes` counts every prize won, `paid` only those with prizeConfirmed set; the payout is
    // based on `prizes`.
    int64_t stakes = 0, prizes = 0, paid = 0;
    double payout = 0;      // percent of the stakes won as prizes
    double ci[2] = {};      // 95 % interval of the payout (batch means)
    double allowed[2] = {}; // what the meters allow the payout to be over this run
    double meanSeconds = 0, meanHands = 0;
    double gamesPerSecond = 0;
    std::map<int32_t, int32_t> prizeCounts;
    int32_t rungCounts[11] = {};
    float mainAtEnd = 0;
};

// Makes one pass for the sums and counts, then a second over batches for the interval. A run
// without games gives zeros, apart from the meter and its configured values.
SFigures Compute(const SSimRun& run)
{
    SFigures f;
    size_t n = run.games.size();
    for (const SSimGame& g : run.games)
    {
        f.stakes += g.stake;
        f.prizes += g.prize;
        f.paid += g.prizeConfirmed ? g.prize : 0;
        f.meanSeconds += g.seconds;
        f.meanHands += g.hands;
        // A new prize starts at zero, and the map keeps the prizes sorted, so both reports list
        // them in ascending order.
        ++f.prizeCounts[g.prize];
        // Clamping keeps the index inside the eleven slots; a rung outside 0 to 10 is counted at
        // the nearest end.
        ++f.rungCounts[std::clamp(g.rungReached, 0, 10)];
    }
    if (n)
    {
        f.meanSeconds /= double(n);
        f.meanHands /= double(n);
        // The closing meter value is that of the last game, so the games must be in playing order.
        // Without games the meter has not moved and its starting value stands.
        f.mainAtEnd = run.games.back().mainAfter;
    }
    else
        f.mainAtEnd = run.mainAtStart;
    f.payout = f.stakes ? 100.0 * double(f.prizes) / double(f.stakes) : 0;
    // Games follow each other through the meter, so the interval comes from the means of 20
    // consecutive batches (each game alone when there are fewer than 200).
    size_t batches = n >= 200 ? 20 : n;
    std::vector<double> means;
    for (size_t b = 0; b < batches; ++b)
    {
        // Integer bounds that cover each game exactly once even when n is not a multiple of the
        // batch count: 250 games in 20 batches give 0 to 12, then 12 to 25, and so on.
        size_t from = b * n / batches, to = (b + 1) * n / batches;
        double stake = 0, prize = 0;
        for (size_t i = from; i < to; ++i)
            stake += run.games[i].stake, prize += run.games[i].prize;
        means.push_back(stake > 0 ? 100.0 * prize / stake : 0);
    }
    double mean = 0, variance = 0;
    for (double m : means)
        mean += m;
    mean = means.empty() ? 0 : mean / double(means.size());
    for (double m : means)
        variance += (m - mean) * (m - mean);
    // Standard error of the mean of the batches, with the sample variance. Batch payouts of 70 and
    // 90 give squares summing to 200, then 200 / 1 / 2 = 100 and an error of 10, so the interval
    // is 19.6 either way. A single batch has no spread to measure, and the interval shrinks to the
    // payout itself.
    double error =
        means.size() > 1 ? std::sqrt(variance / double(means.size() - 1) / double(means.size())) : 0;
    // Centred on the payout of the whole run, not on the mean of the batches. The ends are not
    // clamped, so the lower one can be negative.
    f.ci[0] = f.payout - 1.96 * error;
    f.ci[1] = f.payout + 1.96 * error;
    // Paid prizes = change of "Main" + charges - lift by its floor; "Main" lies between its floor
    // and 3000 (no ladder offers a prize that takes it higher), so the payout of the run is bound.
    if (f.stakes)
    {
        // With stakes of 100000, 78 percent, no lift, a start of 0 and a floor of -5000, the
        // charges are 78000 and the bounds are 73 and 81 percent. The width is fixed in pence, so
        // the bounds close in as the stakes grow.
        double charges = double(f.stakes) * run.payoutPercent / 100.0 - run.clampLift;
        f.allowed[0] = 100.0 * (charges - (run.mainAtStart - run.mainFloor)) / double(f.stakes);
        f.allowed[1] = 100.0 * (charges + (3000.0 - run.mainAtStart)) / double(f.stakes);
    }
    f.gamesPerSecond = run.wallSeconds > 0 ? double(n) / run.wallSeconds : 0;
    return f;
}

std::string Json(const SSimRun& run, const SFigures& f)
{
    std::ostringstream o;
    // Six significant digits for floating-point values; integers are printed in full.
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
    // JSON keys must be strings, hence the quotes around the prize. The comma operator keeps
    // clearing `first` inside the unbraced loop body.
    for (const auto& [prize, count] : f.prizeCounts)
        o << (first ? "" : ", ") << "\"" << prize << "\": " << count, first = false;
    o << "},\n  \"rung_counts\": [";
    for (int r = 0; r <= 10; ++r)
        o << (r ? ", " : "") << f.rungCounts[r];
    o << "],\n  \"mean_game_seconds\": " << f.meanSeconds << ",\n  \"mean_hands\": " << f.meanHands
      << ",\n  \"stakes_refused\": " << run.stakesRefused << ",\n  \"stuck_games\": " << run.stuckGames
      << ",\n  \"differences\": " << run.differences.size() << ",\n  \"unexplained\": " << run.unexplained
      << "\n}\n";
    return o.str();
}

std::string Text(const SSimRun& run, const SFigures& f)
{
    std::ostringstream o;
    // Reused for each formatted line. snprintf stops at its size, so a longer line would be cut,
    // its newline included.
    char line[256];
    std::snprintf(line, sizeof line, "tidewick-sim: %zu games, player %s, platform %s, seed %u\n",
                  run.games.size(), run.player.c_str(), run.platform.c_str(), run.seed);
    o << line;
    std::snprintf(line, sizeof line, "speed: %.1f games/s (%.1f s of wall time)\n", f.gamesPerSecond,
                  run.wallSeconds);
    o << line;
    // The casts match %lld, because the type behind int64_t differs between platforms.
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
    double total = 0;
    for (double s : run.bandSeconds)
        total += s;
    o << "time in each band (game seconds, share):\n";
    for (int b = 0; b < 5; ++b)
    {
        // The test on `total` avoids dividing by zero when no time was recorded in the bands.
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
    o << "reconciliation: " << run.differences.size() << " differences, " << run.unexplained
      << " unexplained\n";
    // Streamed directly, not through `line`, so a difference of any length is kept whole.
    for (const std::string& d : run.differences)
        o << "  " << d << "\n";
    return o.str();
}

// The plot: "Main" (blue) against the left scale, the achieved payout so far (red) and the
// configured percentage (grey) against the right scale, games along the bottom.
std::vector<uint8_t> Plot(const SSimRun& run, int32_t width, int32_t height)
{
    // Starts all white, three bytes per pixel, rows from the top down, which is the layout
    // WritePng expects.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 255);
    // Drops points outside the image, which matters for "Main" because yMain does not clamp its
    // value.
    auto put = [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    const int32_t left = 40, right = width - 40, top = 20, bottom = height - 30;
    for (int32_t x = left; x <= right; ++x)
        put(x, bottom, 0, 0, 0), put(x, top, 200, 200, 200);
    for (int32_t y = top; y <= bottom; ++y)
        put(left, y, 0, 0, 0), put(right, y, 0, 0, 0);
    // Maps -5000 to the bottom line and 3000 to the top one; y grows downwards, hence the
    // subtraction. At a height of 400 the lines are 370 and 20, so 0 lands at 370 - 218 = 152.
    auto yMain = [&](double v) { return bottom - int32_t((v + 5000.0) / 8000.0 * (bottom - top)); };
    // Clamped, so a payout above 100 percent, common early in a run after a big prize, runs along
    // the top line.
    auto yPercent = [&](double v)
    { return bottom - int32_t(std::clamp(v, 0.0, 100.0) / 100.0 * (bottom - top)); };
    // A step of two pixels makes these reference lines dotted. They are drawn before the curves so
    // that the curves cover them.
    for (int32_t x = left; x <= right; x += 2)
        put(x, yMain(0), 180, 180, 255), put(x, yPercent(run.payoutPercent), 150, 150, 150);
    size_t n = run.games.size();
    if (n == 0)
        return rgb;
    double stakes = 0, prizes = 0;
    int32_t lastX = -1, lastMain = 0, lastPercent = 0;
    for (size_t i = 0; i < n; ++i)
    {
        stakes += run.games[i].stake;
        prizes += run.games[i].prize;
        // Spreads the games so that the first lies on the left axis and the last on the right: at
        // a width of 800, game 50 of 0 to 100 lands at 40 + 360 = 400. The maximum keeps a single
        // game from dividing by zero. In long runs several games share a column.
        int32_t x = left + int32_t(double(i) / double(std::max<size_t>(n - 1, 1)) * (right - left));
        int32_t ym = yMain(run.games[i].mainAfter), yp = yPercent(100.0 * prizes / stakes);
        // The first game has no predecessor to join. After that, a vertical stroke in the new
        // column spans the old and new heights, so that a jump does not leave a gap between them.
        if (lastX >= 0)
        {
            for (int32_t y = std::min(lastMain, ym); y <= std::max(lastMain, ym); ++y)
                put(x, y, 0, 60, 220);
            for (int32_t y = std::min(lastPercent, yp); y <= std::max(lastPercent, yp); ++y)
                put(x, y, 220, 30, 30);
        }
        put(x, ym, 0, 60, 220);
        put(x, yp, 220, 30, 30);
        lastX = x, lastMain = ym, lastPercent = yp;
    }
    return rgb;
}

// PNG stores its integers with the highest byte first: 800 is written as 00 00 03 20.
void PutBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

// A PNG chunk is length, type, data and checksum. The length counts the data alone, while the CRC
// covers type and data, which is why these two are joined first. `type` must have four characters.
void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutBigEndian(out, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// Also writes the PNG, so the file is opened in binary mode to keep newline bytes from being
// translated.
bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

} // namespace

// `rgb` must hold at least width * height * 3 bytes. Returns false when compression or writing
// fails.
bool WritePng(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb)
{
    std::string raw;
    for (int32_t y = 0; y < height; ++y)
    {
        // PNG wants a filter byte ahead of each row, so a row of 800 pixels takes 2401 bytes.
        raw += char(0); // no filter
        raw.append(reinterpret_cast<const char*>(&rgb[size_t(y) * size_t(width) * 3]), size_t(width) * 3);
    }
    // Goes in as the capacity of the buffer, enough for the worst case, and comes back from
    // compress2 as the length used; the resize then cuts off the rest.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    // The explicit length is needed because the zero bytes would otherwise end the string early.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    return WriteText(path, png);
}

// The folder must exist, since fopen does not create it. The first failure skips the files after
// it and leaves those already written in place.
bool WriteSimReport(const SSimRun& run, const std::string& folder)
{
    SFigures f = Compute(run);
    // Plot and WritePng must get the same size, or the rows would be cut at the wrong places.
    const int32_t width = 800, height = 400;
    return WriteText(folder + "/report.txt", Text(run, f)) &&
           WriteText(folder + "/report.json", Json(run, f)) &&
           WritePng(folder + "/payout.png", width, height, Plot(run, width, height));
}
