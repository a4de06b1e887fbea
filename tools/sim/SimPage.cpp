// The lab's report as a page: tables written here, charts drawn by gnuplot from data files in
// DIR/charts/ and inlined as SVG, so that DIR/report.html opens in any browser with no network.
#include "tools/sim/SimPage.h"
#include "tools/pages/PageText.h"

#include "cabinet/PayoutMeters.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <strings.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------
// A number for people: fixed decimals, thousands grouped with commas, no "-0".
std::string Number(double value, int decimals)
{
    // Infinities and NaN would print as "inf" or "nan" and the comma loop below would then treat
    // their letters as digits, so they leave here.
    if (!std::isfinite(value))
        return "n/a";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string s = buffer;
    // A small negative value can round to zero and keep its sign: -0.004 with two decimals prints
    // as "-0.00". When nothing but signs, zeros and points is left, the sign goes and "0.00"
    // remains.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
        s.erase(0, 1);
    size_t start = s[0] == '-' ? 1 : 0;
    size_t point = s.find('.');
    if (point == std::string::npos)
        point = s.size();
    // Works leftwards from the decimal point, so an inserted comma does not shift the places still
    // to be visited. 1234567.5 gets a comma at 4, then at 1, giving 1,234,567.5. The start offset
    // skips a minus sign, so -123456 becomes -123,456 and not -,123,456.
    for (size_t at = point; at > start + 3; at -= 3)
        s.insert(at - 3, ",");
    return s;
}

// Formats whole pence as pounds without going through floating point, so no penny is lost to
// rounding. The sign is printed on its own because the division would lose it for small amounts:
// -5 pence has 0 whole pounds but must read -£0.05.
std::string Pounds(int64_t pence)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s\u00a3%lld.%02lld", pence < 0 ? "-" : "",
                  (long long)(std::llabs(pence) / 100), (long long)(std::llabs(pence) % 100));
    return buffer;
}

// A number for gnuplot's script and data files: plain C notation, never inf or nan.
std::string G(double value)
{
    // Ten significant digits keep game counts and pence exact at the sizes charted here. A value
    // that is not finite becomes 0, so callers that mean "no limit" must clip to a drawn range
    // first, as MainCommands does with the open ends of the bands.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.10g", std::isfinite(value) ? value : 0.0);
    return buffer;
}

// Replaces the file's content with the text and returns whether all of it was accepted. The file
// is opened in binary mode, so line ends go out as they are.
bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the condition so that the file is closed even after a short write.
    // Its result counts too, since buffered data may be flushed only here and a full disk may show
    // up only now.
    return std::fclose(file) == 0 && ok;
}

// Returns the whole file as bytes. A file that can't be opened gives an empty string rather than
// an error; InlineSvg then rejects the empty picture, and RunGnuplot leaves the log's text out of
// its message.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---------------------------------------------------------------------------------------------
// The bands of "Main"
// ---------------------------------------------------------------------------------------------
const SMeterDefinition* MainMeter()
{
    // Returns the first meter called "Main", whatever its case, as a pointer into the global
    // payoutMeters, so the caller must not free it. Returns null when there is none, and callers
    // then leave out bands and thresholds.
    for (const SPriceGroup& group : payoutMeters.groups)
        for (const SMeterDefinition& meter : group.meters)
        {
            // The first meter without a name ends the search of this group; the outer loop goes on
            // with the next group.
            if (!meter.name)
                break;
            if (!strcasecmp(meter.name, "Main"))
                return &meter;
        }
    return nullptr;
}

// A stretch of values of "Main" that gives one band: [low, high), either end possibly infinite.
struct SBandRange
{
    // low belongs to the range and high does not, so a value equal to a threshold falls in the
    // range above it.
    double low, high;
    int32_t band;
};

// The ranges of values between the thresholds, top down, neighbours of the same band merged.
std::vector<SBandRange> BandRanges(const SMeterDefinition& meter)
{
    // Walks down through the thresholds, highest first, with one extra step for everything below
    // the last. Thresholds 300 and 100 give [300, infinity), [100, 300) and (-infinity, 100). The
    // band of a stretch is not worked out here but asked of BandForValue for one sample value
    // inside it.
    const double infinity = std::numeric_limits<double>::infinity();
    int count = std::min<int>(meter.thresholdCount, kMetersPerGroup);
    std::vector<SBandRange> ranges;
    double high = infinity;
    for (int k = 0; k <= count; ++k)
    {
        double low = k < count ? meter.thresholds[k] : -infinity;
        if (low >= high)
            continue; // thresholds out of order: nothing lies between them
        // The lower end belongs to its stretch, so it serves as the sample. The lowest stretch has
        // no finite lower end, and a value one below its upper end is taken instead.
        float sample = k < count ? meter.thresholds[k] : float(high) - 1.0f;
        // With no usable threshold the single stretch is unbounded on both sides and infinity
        // minus one is still infinity, so zero stands in as the sample.
        if (k == count && !std::isfinite(high))
            sample = 0;
        int32_t band = BandForValue(meter, sample);
        // Ranges arrive in descending order, so a neighbour with the same band is joined by
        // lowering the bottom of the last entry; its top stays right.
        if (!ranges.empty() && ranges.back().band == band)
            ranges.back().low = low;
        else
            ranges.push_back({low, high, band});
        // Reached only for a stretch that was used. A threshold skipped above leaves the upper end
        // where it was, so the ranges stay joined without gap or overlap.
        high = low;
    }
    return ranges;
}

// Words a range for the bands table, in whole pence. The test for both ends comes first, since
// otherwise an unbounded range would be caught by the next test and read "below n/a".
std::string RangeText(const SBandRange& range)
{
    if (!std::isfinite(range.low) && !std::isfinite(range.high))
        return "any value";
    if (!std::isfinite(range.low))
        return "below " + Number(range.high, 0);
    if (!std::isfinite(range.high))
        return Number(range.low, 0) + " or more";
    return Number(range.low, 0) + " up to " + Number(range.high, 0);
}

// ---------------------------------------------------------------------------------------------
// Chart data and gnuplot's script
// ---------------------------------------------------------------------------------------------
// Charts over the games draw at most this many points: a run of 100,000 games becomes groups
// of games, each drawn as the lowest to highest value in it and its last value, which keeps
// every swing visible at the width of the page and the page small.
const size_t kMaxPoints = 800;

// One chart on its way from gnuplot to the page. The title is escaped wherever it enters HTML, but
// Figure inserts the caption as it stands, so a caption must already be valid HTML text.
struct SChart
{
    const char* name;  // charts/NAME.svg, charts/NAME.dat
    std::string title; // also the SVG's title
    std::string caption;
    std::string svg; // inlined; empty when gnuplot did not draw it
};

// A gnuplot string of our own words: single quotes take everything literally but a doubled quote.
std::string Quoted(const std::string& fixedText)
{
    // Doubling is how gnuplot writes a single quote inside single quotes: it's becomes 'it''s'.
    // Backslashes need no treatment in this kind of string.
    std::string out = "'";
    for (char c : fixedText)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Opens the commands of each chart. All charts run in one gnuplot process, so the reset is what
// keeps arrows, labels, ranges and a hidden key of one chart out of the next. It leaves the
// terminal, the output file and multiplot mode alone, which lets WriteSimPage set those
// beforehand.
const char* kCommon = "reset\n"
                      "set encoding utf8\n"
                      "set grid lc rgb '#d8dee6' lw 1\n"
                      "set border front lw 1.2 lc rgb '#404040'\n"
                      "set key below horizontal Left reverse height 1 noenhanced\n"
                      "set tics nomirror\n"
                      "set style fill solid 0.85 border lc rgb '#1f4f7f'\n";

// What the command builders need from the run: the text of the five data files plus the ranges and
// counts that scale the axes. Computing both in one pass over the data keeps the axes in step with
// what the files hold.
struct SChartData
{
    std::string main, payout, prizes, rungs, length; // data file texts
    size_t groupSize = 1;                            // games in one point of the charts over games
    double mainLow = 0, mainHigh = 0;                // drawn range of "Main"
    double payoutLow = 0, payoutHigh = 100;
    double lengthWidth = 1; // game seconds in one bar
    // games in the tallest bar of each bar chart
    int32_t mostPrizeGames = 0, mostRungGames = 0, mostLengthGames = 0;
};

// Reduces the run to chart data. Game i is run.games[i] in playing order, and the charts over
// games use the number of games played so far as their x value.
SChartData ChartData(const SSimRun& run, const SSimFigures& f)
{
    SChartData d;
    size_t n = run.games.size();
    size_t points = std::min(n, kMaxPoints);
    // Rounded up, so this is the size of the largest group, not of all of them: 1000 games in 800
    // points give 2, although many of those groups hold a single game. A value above 1 tells
    // MainCommands to draw the shaded band.
    d.groupSize = points ? (n + points - 1) / points : 1;
    std::string& main = d.main;
    main.reserve(points * 48 + 256);
    main += "# The payout meter \"Main\" over the games of the run, in pence.\n"
            "# games played, lowest Main in the group ending there, highest, Main after its last game\n";
    // several cabinets: the meter of each cabinet in turn, from the first cabinet's start
    double start = run.cabinets.empty() ? run.mainAtStart : run.cabinets[0].mainAtStart;
    // A point at zero games makes the curve begin at the axis with the meter's starting value.
    // Lowest, highest and last are the same there, so the band starts with no height.
    main += "0 " + G(start) + " " + G(start) + " " + G(start) + "\n";
    double lowest = start, highest = start;
    CPayoutSums sums(run);
    d.payout = "# The achieved payout over the games of the run, in percent of the stakes.\n"
               "# games played, payout of those games, 95% interval low, high\n";
    double finalHigh = 0, finalLow = 0;
    for (size_t p = 0; p < points; ++p)
    {
        // Integer division spreads the games evenly and leaves none out, since one group's end is
        // the next one's start. With 1000 games and 800 points, group 2 is game 2 alone and group
        // 3 is games 3 and 4. There are never more points than games, so no group is empty and
        // games[to - 1] exists.
        size_t from = p * n / points, to = (p + 1) * n / points;
        double low = run.games[from].mainAfter, high = low;
        for (size_t i = from; i < to; ++i)
        {
            low = std::min(low, double(run.games[i].mainAfter));
            high = std::max(high, double(run.games[i].mainAfter));
        }
        lowest = std::min(lowest, low);
        highest = std::max(highest, high);
        main += G(double(to)) + " " + G(low) + " " + G(high) + " " + G(run.games[to - 1].mainAfter) + "\n";
        double payout = 0, ci[2] = {};
        // Asked for the first `to` games, not for this group alone, so the curve shows the payout
        // so far and its last point covers the whole run.
        sums.Payout(to, payout, ci);
        d.payout += G(double(to)) + " " + G(payout) + " " + G(ci[0]) + " " + G(ci[1]) + "\n";
        // Overwritten at each point; after the loop these hold the interval of the whole run,
        // which sets the payout scale below.
        finalLow = ci[0], finalHigh = ci[1];
    }
    // The floor line, zero and the first threshold are drawn or serve as landmarks, so the scale
    // is widened to take them in even when the meter stayed away from them.
    lowest = std::min(lowest, double(run.mainFloor));
    highest = std::max(highest, 0.0);
    if (const SMeterDefinition* meter = MainMeter(); meter && meter->thresholdCount > 0)
        highest = std::max(highest, double(meter->thresholds[0]));
    // At least 100 pence, so that a meter that hardly moved still gets an axis with some height.
    // For a meter between -200 and 300 the span is 500 and the axis runs from -225 to 340.
    double span = std::max(highest - lowest, 100.0);
    d.mainLow = lowest - 0.05 * span;
    d.mainHigh = highest + 0.08 * span;
    // The payout of the first few games swings widely; the scale is set by the run as a whole.
    d.payoutLow = std::min(0.0, std::floor((finalLow - 5.0) / 10.0) * 10.0);
    // A quarter of headroom above the larger of the configured payout and the interval's upper
    // end, rounded up to a full ten and not below 100. An upper end of 97 gives 121.25 and so an
    // axis up to 130.
    d.payoutHigh =
        std::max(100.0, std::ceil(1.25 * std::max(double(run.payoutPercent), finalHigh) / 10.0) * 10.0);

    d.prizes = "# Prizes won: prize in pence, games\n";
    for (const auto& [prize, games] : f.prizeCounts)
    {
        d.prizes += std::to_string(prize) + " " + std::to_string(games) + "\n";
        d.mostPrizeGames = std::max(d.mostPrizeGames, games);
    }
    d.rungs = "# Opponents beaten: opponents, games\n";
    // Eleven lines, since a game may beat none of the ten opponents. Counts of zero are written as
    // well.
    for (int r = 0; r <= 10; ++r)
    {
        d.rungs += std::to_string(r) + " " + std::to_string(f.rungCounts[r]) + "\n";
        d.mostRungGames = std::max(d.mostRungGames, f.rungCounts[r]);
    }

    // Game length in bars of a round width: 1, 2 or 5 times a power of ten seconds, about 25 bars.
    double shortest = n ? run.games[0].seconds : 0, longest = shortest;
    for (const SSimGame& g : run.games)
        shortest = std::min(shortest, g.seconds), longest = std::max(longest, g.seconds);
    // At least one second, so games of equal length don't give a width of zero and the logarithm
    // below is not negative.
    double rough = std::max((longest - shortest) / 25.0, 1.0);
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    // Takes the first round width that is not below the rough one, so the number of bars stays
    // near 25 or under it. Games from 40 to 400 seconds give 14.4 rough, power 10, and a width of
    // 20.
    d.lengthWidth = rough <= power       ? power
                    : rough <= 2 * power ? 2 * power
                    : rough <= 5 * power ? 5 * power
                                         : 10 * power;
    // The first bar starts at a multiple of the width, so that the bar edges are round numbers
    // too.
    double first = std::floor(shortest / d.lengthWidth) * d.lengthWidth;
    // The extra bar holds a longest game that lies exactly on an edge. From 40 to 400 in steps of
    // 20 the quotient is 18, and the game of 400 seconds needs index 18, hence 19 bars.
    size_t bars = size_t((longest - first) / d.lengthWidth) + 1;
    std::vector<int32_t> counts(bars, 0);
    // The limit to the last bar keeps a quotient that rounding has pushed up from indexing past
    // the end.
    for (const SSimGame& g : run.games)
        ++counts[std::min(bars - 1, size_t((g.seconds - first) / d.lengthWidth))];
    d.length = "# Game length: from, to (game seconds), games\n";
    for (size_t b = 0; b < bars && n; ++b)
    {
        d.length += G(first + double(b) * d.lengthWidth) + " " + G(first + double(b + 1) * d.lengthWidth) +
                    " " + std::to_string(counts[b]) + "\n";
        d.mostLengthGames = std::max(d.mostLengthGames, counts[b]);
    }
    return d;
}

// Builds the commands for the meter's chart. Shading, labels and threshold lines are set up first,
// because gnuplot draws such objects only with the plot command that follows them. The plot
// command itself is one long line whose parts are joined with commas.
std::string MainCommands(const SSimRun& run, const SChartData& d, const std::string& title)
{
    std::string s = kCommon;
    s += "set title " + Quoted(title) + "\n";
    s += "set xlabel 'games played in this run'\nset ylabel 'Main (pence)'\n";
    s += "set xrange [0:" + G(double(run.games.size())) + "]\n";
    s += "set yrange [" + G(d.mainLow) + ":" + G(d.mainHigh) + "]\n";
    s += "set lmargin 10\nset rmargin 10\n";
    std::string thresholds;
    if (const SMeterDefinition* meter = MainMeter())
    {
        // each band's stretch of the scale shaded, warm for the mean bands and cool for the generous
        // ones, and named at the right; the thresholds dashed
        const char* shades[5] = {"#fbe6e4", "#fcf0df", "#f5f5ee", "#e6f3e9", "#e1ecf8"};
        for (const SBandRange& range : BandRanges(*meter))
        {
            // Cuts the band to the drawn range. This also removes the infinite ends, which G would
            // write as 0 and so place the shading wrongly; a band wholly outside the range is
            // skipped.
            double low = std::max(range.low, d.mainLow), high = std::min(range.high, d.mainHigh);
            if (low >= high)
                continue;
            // x is given as a fraction of the graph and y in pence, so the shading spans the full
            // width whatever the number of games. "behind" keeps it under the grid and the curves.
            s += "set object rect from graph 0, first " + G(low) + " to graph 1, first " + G(high) +
                 " behind fc rgb '" + shades[std::clamp(range.band, 0, 4)] + "' fs solid 1.0 noborder\n";
            // Placed just right of the graph, in the margin reserved above, at the middle of the
            // visible part of the band. The label shows the band's real number; only the choice of
            // shade is limited to 0 to 4.
            s += "set label 'band " + std::to_string(range.band) + "' at graph 1.02, first " +
                 G((low + high) / 2) + " left tc rgb '#405060'\n";
        }
        for (int k = 0; k < std::min<int>(meter->thresholdCount, kMetersPerGroup); ++k)
        {
            double t = meter->thresholds[k];
            // The legend lists all thresholds, while a line is drawn only for those inside the
            // visible range.
            thresholds += (k ? ", " : "") + G(t);
            if (t > d.mainLow && t < d.mainHigh)
                s += "set arrow from graph 0, first " + G(t) + " to graph 1, first " + G(t) +
                     " nohead dt 2 lw 1.2 lc rgb '#6b7b8c' front\n";
        }
    }
    s += "plot ";
    // The band between columns 2 and 3 goes first so that the line lies on top of it. With one
    // game in each group lowest and highest are the same, and the band is left out.
    if (d.groupSize > 1)
        s += "'main.dat' using 1:2:3 with filledcurves fc rgb '#9cc3e6' fs solid 0.9 noborder title " +
             Quoted("lowest to highest Main in each group of " + std::to_string(d.groupSize) + " games") +
             ", ";
    s += "'main.dat' using 1:4 with lines lw 1.6 lc rgb '#1f5fa0' title " +
         Quoted(d.groupSize > 1 ? "Main after the last game of each group" : "Main after each game") + ", ";
    // Arrows get no legend entry in gnuplot. Plotting NaN draws nothing but adds an entry with the
    // same dashes and colour.
    if (!thresholds.empty())
        s += "NaN with lines dt 2 lw 1.2 lc rgb '#6b7b8c' title " +
             Quoted("band thresholds (" + thresholds + ")") + ", ";
    s += G(run.mainFloor) + " with lines dt 4 lw 1.4 lc rgb '#b03a2e' title " +
         Quoted("floor of Main (" + G(run.mainFloor) + ")") + "\n";
    return s;
}

// Builds the commands for the payout chart: columns 3 and 4 bound the shaded interval, column 2 is
// the payout, and the configured percentage is a constant line. The interval comes first so that
// both lines stay visible over it. The fixed y range cuts off early swings instead of letting them
// flatten the rest.
std::string PayoutCommands(const SSimRun& run, const SChartData& d, const std::string& title)
{
    std::string s = kCommon;
    s += "set title " + Quoted(title) + "\n";
    s += "set xlabel 'games played in this run'\nset ylabel 'payout (% of the stakes)'\n";
    s += "set lmargin 10\nset rmargin 10\n"; // lined up with the meter's chart above it in payout.png
    s += "set xrange [0:" + G(double(run.games.size())) + "]\n";
    s += "set yrange [" + G(d.payoutLow) + ":" + G(d.payoutHigh) + "]\n";
    s += "plot 'payout.dat' using 1:3:4 with filledcurves fc rgb '#f2c1bb' fs solid 0.9 noborder title "
         "'95% interval', "
         "'payout.dat' using 1:2 with lines lw 1.8 lc rgb '#b03a2e' title 'achieved payout of the games so "
         "far', " +
         G(run.payoutPercent) + " with lines dt 2 lw 1.6 lc rgb '#303030' title " +
         Quoted("configured payout (" + Number(run.payoutPercent, 2) + " %)") + "\n";
    return s;
}

// Builds the bar chart of prizes, with one evenly spaced bar for each prize amount and its count
// written above.
std::string PrizeCommands(const SChartData& d, const std::string& title)
{
    std::string s = kCommon;
    s += "set title " + Quoted(title) + "\n";
    s += "set xlabel 'prize (pence)'\nset ylabel 'games'\nunset key\nset boxwidth 0.7\n";
    // The headroom makes space for the count above the tallest bar: 10 games give an axis up to
    // 13. The added 1 keeps the range from collapsing when the count is zero.
    s += "set yrange [0:" + G(std::ceil(d.mostPrizeGames * 1.15 + 1)) + "]\n";
    s += "set xrange [-0.6:*]\n";
    // Column 0 is gnuplot's own row number, and the prize in column 1 serves just as the tick's
    // text. Prizes of 0, 20 and 500 pence would stand at 0, 1 and 2 instead of at distances that
    // squeeze the small ones together.
    s += "plot 'prizes.dat' using 0:2:xtic(1) with boxes lc rgb '#2f7fc1', "
         "'prizes.dat' using 0:2:2 with labels offset 0,0.8\n";
    return s;
}

// Builds the bar chart of opponents beaten. Unlike the prizes, the x values are the real numbers
// in column 1, and the fixed range leaves half a bar's room beside 0 and 10, so empty rungs keep
// their place.
std::string RungCommands(const SChartData& d, const std::string& title)
{
    std::string s = kCommon;
    s += "set title " + Quoted(title) + "\n";
    s += "set xlabel 'opponents beaten (rung of the ladder reached)'\nset ylabel 'games'\nunset key\n";
    s += "set boxwidth 0.7\nset xtics 1\nset xrange [-0.6:10.6]\n";
    s += "set yrange [0:" + G(std::ceil(d.mostRungGames * 1.15 + 1)) + "]\n";
    s += "plot 'rungs.dat' using 1:2 with boxes lc rgb '#3a9a6a', 'rungs.dat' using 1:2:2 with labels "
         "offset 0,0.8\n";
    return s;
}

// Builds the histogram of game lengths, with the mean as a dashed vertical line across the full
// height. That line is an arrow, so its legend entry again comes from a NaN plot.
std::string LengthCommands(const SSimFigures& f, const SChartData& d, const std::string& title)
{
    std::string s = kCommon;
    s += "set title " + Quoted(title) + "\n";
    s += "set xlabel 'game length (game seconds, name entry to the end; bars of " + G(d.lengthWidth) +
         " s)'\nset ylabel 'games'\n";
    s += "set yrange [0:" + G(std::ceil(d.mostLengthGames * 1.1 + 1)) + "]\n";
    s += "set arrow from first " + G(f.meanSeconds) + ", graph 0 to first " + G(f.meanSeconds) +
         ", graph 1 nohead dt 2 lw 1.6 lc rgb '#b03a2e' front\n";
    // The data file gives the edges of a bar, gnuplot wants its centre and width. A line "40 60 7"
    // becomes a box centred on 50, 7 high and 20 wide, so neighbouring bars touch.
    s += "plot 'length.dat' using (($1+$2)/2):3:($2-$1) with boxes lc rgb '#8a6fb8' title 'games', "
         "NaN with lines dt 2 lw 1.6 lc rgb '#b03a2e' title " +
         Quoted("mean " + Number(f.meanSeconds, 1) + " s") + "\n";
    return s;
}

// ---------------------------------------------------------------------------------------------
// gnuplot as a child
// ---------------------------------------------------------------------------------------------
// Runs PROGRAM -d charts.gp in `chartFolder` (-d: no start-up files of the user or the system can
// change what the script sets), standard error to gnuplot.log there. "" when it ran and exited 0,
// else why not.
std::string RunGnuplot(const std::string& chartFolder)
{
    // The environment variable names another gnuplot to run; unset or empty means the one found on
    // the PATH.
    const char* program = std::getenv("TIDEWICK_GNUPLOT");
    std::string path = program && *program ? program : "gnuplot";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so the folder must change before
    // gnuplot.log is opened by its bare name. This process keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, chartFolder.c_str());
    // With no input to read, gnuplot can't sit waiting for someone to type.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "gnuplot.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string option = "-d", script = "charts.gp";
    // argv takes pointers to writable characters, hence the named strings rather than literals;
    // they must live until the spawn call returns.
    char* argv[] = {path.data(), option.data(), script.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself and does not report through errno, so the
    // result is what goes to strerror. The child gets this process's environment unchanged.
    int error = posix_spawnp(&child, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error)
        return path + " could not be started (" + std::strerror(error) + ")";
    // A script of this size takes well under a second; a minute means gnuplot hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (true)
    {
        // Polls instead of blocking, since a plain waitpid has no time limit. 0 means still
        // running, and an interrupted call is simply tried again.
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return path + " could not be waited for (" + std::strerror(errno) + ")";
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
            // The killed child still has to be waited for, or it would remain as a zombie.
            // Blocking is fine here because SIGKILL can't be ignored.
            waitpid(child, &status, 0);
            return path + " did not finish within a minute";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    std::string log = ReadFile(chartFolder + "/gnuplot.log");
    size_t end = log.find('\n');
    // Just the first line, cut at 200 characters, goes into the message; the full text stays in
    // gnuplot.log. Without a line end `end` is npos, and the limit alone applies.
    std::string first = log.substr(0, std::min<size_t>(end, 200));
    // Exit status 127 is the customary sign that the program could not be executed, for systems
    // where the spawn itself succeeds and the child then finds nothing to run.
    std::string how = WIFEXITED(status) && WEXITSTATUS(status) == 127
                          ? "could not be started"
                          : "failed (" +
                                (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                   : "signal " + std::to_string(WTERMSIG(status))) +
                                ")";
    return path + " " + how + (first.empty() ? "" : ": " + first);
}

// gnuplot's SVG made fit to sit inside the page: from "<svg" on, its title ours, and every id (and
// every reference to one) given the chart's prefix, since the charts share one document and
// gnuplot names the same things alike in each. "" for anything that is not a plain picture.
std::string InlineSvg(const std::string& svg, const std::string& prefix, const std::string& title)
{
    // Whatever stands before the opening tag, such as the XML declaration and doctype, is dropped,
    // as it has no place inside an HTML body.
    size_t start = svg.find("<svg");
    size_t end = svg.rfind("</svg>");
    if (start == std::string::npos || end == std::string::npos || end < start ||
        svg.find("<script") != std::string::npos || svg.find("<foreignObject") != std::string::npos)
        return "";
    std::string out;
    out.reserve(end - start + 256);
    // Writes a new opening tag with our attributes; the copy then starts just behind the old
    // "<svg", so gnuplot's own attributes follow in the same tag.
    out += "<svg class=\"chart\" role=\"img\" aria-label=\"" + HtmlText(title) + "\"";
    // The places where an id is defined or referred to. With the prefix "c1-", id="a" becomes
    // id="c1-a" and url(#a) becomes url(#c1-a), so both ends still match. The leading space keeps
    // longer attribute names that end in "id" from matching, and links without "#" are left alone.
    static const char* const kMarks[] = {" id='", " id=\"", "href='#", "href=\"#", "url(#"};
    bool titled = false;
    // The limit includes the six characters of the closing "</svg>". A step copies one character,
    // or a mark with its prefix, or replaces the whole title.
    for (size_t i = start + 4; i < end + 6;)
    {
        if (!titled && svg.compare(i, 7, "<title>") == 0)
        {
            // only the first title is looked at, so the file is read once whatever it holds
            titled = true;
            size_t close = svg.find("</title>", i);
            // A title that doesn't close inside the picture is copied like any other text.
            if (close != std::string::npos && close < end)
            {
                out += "<title>" + HtmlText(title) + "</title>";
                i = close + 8;
                continue;
            }
        }
        bool marked = false;
        for (const char* mark : kMarks)
        {
            size_t length = std::strlen(mark);
            if (svg.compare(i, length, mark) == 0)
            {
                out.append(mark, length);
                out += prefix;
                i += length;
                marked = true;
                break;
            }
        }
        if (!marked)
            out += svg[i++];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------------
const char* kStyle = R"(<style>
body{font-family:"Liberation Sans",Arial,Helvetica,sans-serif;color:#1b2733;background:#fff;max-width:1040px;margin:1.5em auto;padding:0 1.2em;line-height:1.4}
h1{font-size:1.7em;margin-bottom:.2em}
h2{font-size:1.25em;border-bottom:2px solid #2f7fc1;padding-bottom:.15em;margin-top:2em}
p.sub{margin-top:0;color:#4a5866}
table{border-collapse:collapse;margin:.6em 0 1.2em}
th,td{border:1px solid #c6d0da;padding:.25em .7em;text-align:left;vertical-align:top}
th{background:#eef3f8}
td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.verdict{padding:.5em .8em;border-left:5px solid #2f7fc1;background:#f3f7fb}
.good{color:#17643a;font-weight:bold}
.bad{color:#a11d1d;font-weight:bold}
.notice{border:2px solid #b3261e;background:#fdecea;padding:.6em .9em}
ol.differences li{font-family:"Liberation Mono",monospace;font-size:.88em;white-space:pre-wrap;overflow-wrap:anywhere;margin-bottom:.3em}
figure{margin:1em 0 1.8em}
figcaption{font-size:.92em;color:#3c4a58;margin-top:.3em}
svg.chart{display:block;width:100%;height:auto;border:1px solid #dde3ea}
</style>
)";

// One row of a figure table: what, the value (its element carries the report.json key), the unit.
std::string Row(const std::string& what, const std::string& key, const std::string& value,
                const std::string& unit)
{
    return "<tr><th scope=\"row\">" + HtmlText(what) + "</th><td class=\"n\" data-key=\"" + key + "\">" +
           HtmlText(value) + "</td><td>" + HtmlText(unit) + "</td></tr>\n";
}

// A value with its report.json key, for cells and sentences that hold more than one figure. Keys
// ending in .0 and .1 name the lower and upper end of a pair.
std::string Span(const std::string& key, const std::string& value)
{
    return "<span data-key=\"" + key + "\">" + HtmlText(value) + "</span>";
}

// Wraps a drawn chart with its caption and a link to its data. Without a picture it gives nothing,
// so the section keeps its heading and tables. The link is relative, so it still works when the
// report's folder is moved as a whole.
std::string Figure(const SChart& chart)
{
    if (chart.svg.empty())
        return "";
    return "<figure id=\"figure-" + std::string(chart.name) + "\">\n" + chart.svg + "\n<figcaption>" +
           chart.caption + " Data: <a href=\"charts/" + chart.name + ".dat\">charts/" + chart.name +
           ".dat</a>.</figcaption>\n</figure>\n";
}

// A percentage with one decimal: 1 of 8 gives "12.5". An empty whole gives "0.0" instead of a
// division by zero.
std::string Share(double part, double whole)
{
    return whole > 0 ? Number(100.0 * part / whole, 1) : "0.0";
}

// Assembles the complete HTML in one string and writes no file itself. It expects the five charts
// in their fixed order, with or without pictures, and a cabinetPayout entry in f for each cabinet
// of the run. A non-empty chartsProblem puts the notice at the top.
std::string Page(const SSimRun& run, const SSimFigures& f, const std::vector<SChart>& charts,
                 const std::string& chartsProblem)
{
    size_t n = run.games.size();
    std::string subtitle = Number(double(n), 0) + " games, player " + run.player + ", platform " +
                           run.platform + ", seed " + std::to_string(run.seed);
    std::string p;
    p.reserve(256 * 1024);
    // The policy lets the browser load nothing from elsewhere and run no scripts. Inline styles
    // must stay allowed, because the style sheet below and the styles inside the SVGs depend on
    // them.
    p += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
         "'unsafe-inline'\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    p += "<title>Payout lab report: " + HtmlText(subtitle) + "</title>\n";
    p += kStyle;
    p += "</head>\n<body>\n<h1>Payout lab report</h1>\n<p class=\"sub\">" + HtmlText(subtitle) +
         ". Money in pence (\u00a31.00 = 100 pence); time in game seconds unless said otherwise.</p>\n";
    if (!chartsProblem.empty())
        p += "<p class=\"notice\" id=\"charts-missing\">The charts are missing: " + HtmlText(chartsProblem) +
             ". Every figure is in the tables; the charts' data is in charts/.</p>\n";

    // The run
    p += "<h2>The run</h2>\n<table>\n<tr><th>figure</th><th>value</th><th>unit</th></tr>\n";
    p += Row("player (the bot at the table)", "player", run.player, "");
    p += Row("platform", "platform", run.platform, "");
    p += Row("seed", "seed", std::to_string(run.seed), "");
    p += Row("price of play", "price_pence", Number(run.price, 0), "pence (" + Pounds(run.price) + ")");
    p += Row("configured payout", "configured_payout_percent", Number(run.payoutPercent, 2),
             "% of the stakes");
    p += Row("games played", "games", Number(double(n), 0), "games");
    p += Row("wall time", "wall_seconds", Number(run.wallSeconds, 2), "seconds");
    p += Row("speed", "games_per_second", Number(f.gamesPerSecond, 1), "games a second");
    p += "</table>\n";

    // Money and payout
    bool inside = run.payoutPercent >= f.ci[0] && run.payoutPercent <= f.ci[1];
    // The tiny margin keeps a payout that lies exactly on a limit from being called outside
    // because of floating-point rounding.
    bool allowed = f.payout >= f.allowed[0] - 1e-9 && f.payout <= f.allowed[1] + 1e-9;
    p += "<h2>Money and payout</h2>\n<table>\n<tr><th>figure</th><th>value</th><th>unit</th></tr>\n";
    p += Row("stakes taken", "stakes_pence", Number(double(f.stakes), 0), "pence (" + Pounds(f.stakes) + ")");
    p += Row("prizes won", "prizes_pence", Number(double(f.prizes), 0), "pence (" + Pounds(f.prizes) + ")");
    p += Row("prizes confirmed by the platform", "prizes_paid_pence", Number(double(f.paid), 0),
             "pence (" + Pounds(f.paid) + ")");
    p += Row("achieved payout", "payout_percent", Number(f.payout, 2), "% of the stakes");
    p += "<tr><th scope=\"row\">95% interval of the achieved payout</th><td class=\"n\">" +
         Span("payout_ci95.0", Number(f.ci[0], 2)) + " to " + Span("payout_ci95.1", Number(f.ci[1], 2)) +
         "</td><td>% of the stakes</td></tr>\n";
    p += Row("configured payout", "configured_payout_percent", Number(run.payoutPercent, 2),
             "% of the stakes");
    p += "<tr><th scope=\"row\">payout the meters allow over this run</th><td class=\"n\">" +
         Span("payout_allowed_by_meters.0", Number(f.allowed[0], 2)) + " to " +
         Span("payout_allowed_by_meters.1", Number(f.allowed[1], 2)) + "</td><td>% of the stakes</td></tr>\n";
    p += "</table>\n<p class=\"verdict\" id=\"verdict\">The configured payout of " +
         Number(run.payoutPercent, 2) + "% lies <span class=\"" +
         (inside ? "good\">inside" : "bad\">outside") + "</span> the 95% interval of the achieved payout (" +
         Number(f.ci[0], 2) + "% to " + Number(f.ci[1], 2) + "%). The achieved payout lies <span class=\"" +
         (allowed ? "good\">within" : "bad\">outside") +
         "</span> what the meter \"Main\" allows over these games. The interval comes from the means of "
         "consecutive batches of games, since each game depends on the meter the games before it left.</p>\n";

    // Cabinets
    if (!run.cabinets.empty())
    {
        p += "<h2>Payout per cabinet</h2>\n<p>Each cabinet plays its games with its own variable folder and "
             "meters; the figures above are over all of them, and \"Main\" below is the sum of the "
             "cabinets' meters.</p>\n<table id=\"cabinets\">\n<tr><th>cabinet</th><th>seed</th><th>games</th>"
             "<th>stakes (pence)</th><th>prizes (pence)</th><th>payout (%)</th><th>Main at the start</th>"
             "<th>Main at the end</th><th>unexplained</th><th>stuck games</th></tr>\n";
        for (size_t i = 0; i < run.cabinets.size(); ++i)
        {
            const SSimCabinet& c = run.cabinets[i];
            // The key carries the position in the list, not the cabinet's own number, which has a
            // cell of its own: the first cabinet's seed is "cabinets.0.seed".
            std::string key = "cabinets." + std::to_string(i) + ".";
            auto cell = [&key](const char* name, const std::string& value)
            { return "<td class=\"n\" data-key=\"" + key + name + "\">" + HtmlText(value) + "</td>"; };
            p += "<tr>" + cell("cabinet", std::to_string(c.index)) + cell("seed", std::to_string(c.seed)) +
                 cell("games", Number(c.games, 0)) + cell("stakes_pence", Number(double(c.stakes), 0)) +
                 cell("prizes_pence", Number(double(c.prizes), 0)) +
                 cell("payout_percent", Number(f.cabinetPayout[i], 2)) +
                 cell("main_at_start", Number(c.mainAtStart, 2)) +
                 cell("main_at_end", Number(c.mainAtEnd, 2)) + cell("unexplained", Number(c.unexplained, 0)) +
                 cell("stuck_games", Number(c.stuckGames, 0)) + "</tr>\n";
        }
        // The totals come from the run's own figures, not from adding up the rows. Columns where a
        // total is not given are left empty.
        p += "<tr><th scope=\"row\">all</th><td></td><td class=\"n\">" + Number(double(n), 0) +
             "</td><td class=\"n\">" + Number(double(f.stakes), 0) + "</td><td class=\"n\">" +
             Number(double(f.prizes), 0) + "</td><td class=\"n\">" + Number(f.payout, 2) +
             "</td><td></td><td></td><td></td><td></td></tr>\n</table>\n";
    }

    // Reconciliation
    bool clean = run.unexplained == 0 && run.stuckGames == 0;
    p += "<h2>Reconciliation</h2>\n<p class=\"verdict\" id=\"reconciliation\">";
    p +=
        clean
            ? "<span class=\"good\">Every difference is explained and no game got stuck.</span>"
            : "<span class=\"bad\">Unexplained differences or stuck games: the money does not add up.</span>";
    p += " The platform's ledger (with a platform simulator), the journal, the meter \"Main\" and the hand "
         "history were compared game by game, to the penny.</p>\n";
    p += "<table>\n<tr><th>figure</th><th>value</th><th>unit</th></tr>\n";
    p += Row("differences listed", "differences", Number(double(run.differences.size()), 0), "");
    p += Row("of them without a logged cause", "unexplained", Number(run.unexplained, 0), "");
    p += Row("stuck games (four game hours)", "stuck_games", Number(run.stuckGames, 0), "games");
    p += Row("stakes the platform refused", "stakes_refused", Number(run.stakesRefused, 0), "PLAY presses");
    p += "</table>\n";
    if (run.differences.empty())
        p += "<p id=\"no-differences\">No differences: the records agree.</p>\n";
    else
    {
        p += "<ol class=\"differences\" id=\"differences\">\n";
        for (const std::string& difference : run.differences)
            p += "<li>" + HtmlText(difference) + "</li>\n";
        p += "</ol>\n";
    }

    // The meter "Main" and its bands
    p += "<h2>The payout meter \"Main\"</h2>\n";
    p += Figure(charts[0]);
    p += "<table>\n<tr><th>figure</th><th>value</th><th>unit</th></tr>\n";
    p += Row("Main at the start", "main_at_start", Number(run.mainAtStart, 2), "pence");
    p += Row("Main at the end", "main_at_end", Number(f.mainAtEnd, 2), "pence");
    p += Row("added back by the floor of Main (" + Number(run.mainFloor, 0) + ")", "main_floor_lift_pence",
             Number(run.clampLift, 0), "pence");
    p += "</table>\n";
    // The sum over the bands is the whole for the shares below, so these add up to 100% apart from
    // rounding.
    double bandTotal = 0;
    for (double s : run.bandSeconds)
        bandTotal += s;
    std::vector<SBandRange> ranges;
    // Without a "Main" meter the ranges stay empty, and the bands table shows times with a blank
    // range column.
    if (const SMeterDefinition* meter = MainMeter())
        ranges = BandRanges(*meter);
    p += "<table id=\"bands\">\n<caption>Time spent in each payout band (band 0 the meanest, 4 the most "
         "generous)</caption>\n<tr><th>band</th><th>Main (pence)</th><th>game seconds</th><th>share "
         "(%)</th></tr>\n";
    for (int b = 0; b < 5; ++b)
    {
        std::string where;
        // A band may own several separate stretches, as only neighbours are merged; they are
        // joined with a semicolon. A band that no stretch leads to gets an empty cell.
        for (const SBandRange& range : ranges)
            if (range.band == b)
                where += (where.empty() ? "" : "; ") + RangeText(range);
        p += "<tr><td class=\"n\">" + std::to_string(b) + "</td><td>" + HtmlText(where) +
             "</td><td class=\"n\" data-key=\"band_seconds." + std::to_string(b) + "\">" +
             Number(run.bandSeconds[b], 0) + "</td><td class=\"n\">" + Share(run.bandSeconds[b], bandTotal) +
             "</td></tr>\n";
    }
    p += "</table>\n";

    p += "<h2>Achieved payout over the run</h2>\n";
    p += Figure(charts[1]);

    // Prizes
    p += "<h2>Prizes</h2>\n";
    p += Figure(charts[2]);
    p += "<table id=\"prizes\">\n<tr><th>prize (pence)</th><th>prize</th><th>games</th><th>share of games "
         "(%)</th></tr>\n";
    // The key uses the bare number while the visible cell groups thousands: a prize of 1000 pence
    // shows as 1,000 but has the key "prize_counts.1000".
    for (const auto& [prize, games] : f.prizeCounts)
        p += "<tr><td class=\"n\">" + Number(prize, 0) + "</td><td class=\"n\">" + Pounds(prize) +
             "</td><td class=\"n\" data-key=\"prize_counts." + std::to_string(prize) + "\">" +
             Number(games, 0) + "</td><td class=\"n\">" + Share(games, double(n)) + "</td></tr>\n";
    p += "</table>\n";

    // Ladder
    p += "<h2>Opponents beaten</h2>\n";
    p += Figure(charts[3]);
    p +=
        "<table id=\"rungs\">\n<tr><th>opponents beaten</th><th>games</th><th>share of games (%)</th></tr>\n";
    for (int r = 0; r <= 10; ++r)
        p += "<tr><td class=\"n\">" + std::to_string(r) + "</td><td class=\"n\" data-key=\"rung_counts." +
             std::to_string(r) + "\">" + Number(f.rungCounts[r], 0) + "</td><td class=\"n\">" +
             Share(f.rungCounts[r], double(n)) + "</td></tr>\n";
    p += "</table>\n";

    // Game length
    p += "<h2>Game length</h2>\n";
    p += Figure(charts[4]);
    p += "<table>\n<tr><th>figure</th><th>value</th><th>unit</th></tr>\n";
    p += Row("mean game length", "mean_game_seconds", Number(f.meanSeconds, 1), "game seconds");
    p += Row("mean hands", "mean_hands", Number(f.meanHands, 1), "hands a game");
    p += "</table>\n";
    p += "<p class=\"sub\">Written by tidewick-sim beside report.txt and report.json, which hold the same "
         "figures.</p>\n</body>\n</html>\n";
    return p;
}

} // namespace

// Writes the page and, when there are games, the chart files beside it. Missing charts don't make
// it fail: false means that report.html itself could not be written or put in place.
bool WriteSimPage(const SSimRun& run, const SSimFigures& f, const std::string& folder)
{
    std::string chartFolder = folder + "/charts";
    std::error_code error;
    // A folder that already exists is no error. A real failure is not tested here but shows when
    // the files inside can't be opened.
    std::filesystem::create_directories(chartFolder, error);
    size_t n = run.games.size();
    // The position in this list ties a chart to its commands in texts and to its place in Page.
    // Adding or moving one means changing all three together.
    std::vector<SChart> charts = {
        {"main", "The payout meter \"Main\" after each game, with its band thresholds",
         "Figure 1. The payout meter \"Main\" (pence) over the games of this run. Each game lowers it by "
         "the configured payout of its stake and each prize paid raises it; its band, from the thresholds "
         "drawn dashed, chooses the prize ladder. It never falls below its floor.",
         ""},
        {"payout", "Achieved payout against the configured percentage",
         "Figure 2. The share of the stakes won back as prizes over the first games of the run (red), its "
         "95% "
         "interval (shaded) and the configured payout (dashed); the right end is the run's figure. The "
         "first games swing widely and may run off the scale.",
         ""},
        {"prizes", "Prizes won", "Figure 3. How many games ended with each prize (pence).", ""},
        {"rungs", "Opponents beaten",
         "Figure 4. How many games beat each number of opponents of the ladder of ten.", ""},
        {"length", "Game length",
         "Figure 5. How long the games lasted, in game seconds from the name entry to the end.", ""},
    };
    // The same limit that makes ChartData form groups, so the caption mentions the shaded band
    // exactly when it is drawn.
    if (n > kMaxPoints)
    {
        charts[0].caption += " Each point stands for a group of games: the shaded band runs from the lowest "
                             "to the highest value of Main in it.";
    }
    // Old pictures go before anything can fail. Otherwise a run that draws nothing would leave the
    // charts of an earlier run beside the new report.
    for (const SChart& chart : charts)
        std::filesystem::remove(chartFolder + "/" + chart.name + ".svg", error);
    std::filesystem::remove(folder + "/payout.png", error);

    std::string problem;
    // Drawing needs at least one game, so no data file or script is written. The page says so in
    // its notice.
    if (n == 0)
        problem = "no game was played";
    else
    {
        SChartData d = ChartData(run, f);
        bool written = WriteFile(chartFolder + "/main.dat", d.main) &&
                       WriteFile(chartFolder + "/payout.dat", d.payout) &&
                       WriteFile(chartFolder + "/prizes.dat", d.prizes) &&
                       WriteFile(chartFolder + "/rungs.dat", d.rungs) &&
                       WriteFile(chartFolder + "/length.dat", d.length);
        std::string svgTerminal =
            "set terminal svg size 960,440 dynamic noenhanced font 'Liberation Sans,13' "
            "background rgb 'white'\n";
        std::string script = "# The payout lab's charts, written by tidewick-sim; run in this folder.\n";
        std::string texts[5] = {MainCommands(run, d, charts[0].title),
                                PayoutCommands(run, d, charts[1].title), PrizeCommands(d, charts[2].title),
                                RungCommands(d, charts[3].title), LengthCommands(f, d, charts[4].title)};
        // The terminal and output come before the chart's commands and survive the reset those
        // begin with. Unsetting the output closes the file, so it is complete before the next
        // chart starts.
        for (int c = 0; c < 5; ++c)
            script += svgTerminal + "set output '" + charts[c].name + ".svg'\n" + texts[c] + "unset output\n";
        // payout.png: the meter and the payout, one over the other
        script += "set terminal pngcairo size 1000,860 noenhanced font 'Liberation Sans,11' background rgb "
                  "'white'\nset output '../payout.png'\nset multiplot layout 2,1\n" +
                  texts[0] + texts[1] + "unset multiplot\nunset output\n";
        // The script is written only when all data files were, and gnuplot starts only when the
        // script was too, so it doesn't draw from leftovers of an earlier run.
        written = written && WriteFile(chartFolder + "/charts.gp", script);
        if (!written)
            problem = "the chart files could not be written in " + chartFolder;
        else
            problem = RunGnuplot(chartFolder);
        // Doesn't run at all after a gnuplot failure, and stops at the first unusable picture. The
        // prefixes are c1- to c5-, distinct so that ids from different charts can't clash in the
        // one document.
        for (size_t c = 0; c < charts.size() && problem.empty(); ++c)
        {
            charts[c].svg = InlineSvg(ReadFile(chartFolder + "/" + charts[c].name + ".svg"),
                                      "c" + std::to_string(c + 1) + "-", charts[c].title);
            if (charts[c].svg.empty())
                problem = "gnuplot gave no usable " + std::string(charts[c].name) + ".svg";
        }
        if (!problem.empty())
        {
            // All charts or none: pictures already read are dropped, so the page doesn't show some
            // of them under a notice that says the charts are missing.
            for (SChart& chart : charts)
                chart.svg.clear();
            std::fprintf(stderr, "tidewick-sim: report.html has no charts: %s\n", problem.c_str());
        }
    }
    std::string page = Page(run, f, charts, problem);
    std::string path = folder + "/report.html";
    // The page goes to a temporary name in the same folder and is then renamed over the old one,
    // so report.html is not seen half written and an earlier page survives a failed write.
    if (!WriteFile(path + ".part", page))
        return false;
    // The rename clears the shared error variable on success, so the result reflects this step
    // alone and not a removal that failed earlier.
    std::filesystem::rename(path + ".part", path, error);
    return !error;
}
