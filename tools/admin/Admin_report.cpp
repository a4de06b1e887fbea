// tidewick-admin report: writes the cabinet's page from the files of a variable folder. The
// command, the page's frame and style, and the sections of the journal, the payout meters, the
// hall of fame and the money record live here; the recalled games in Admin_report_games.cpp.
#include "tools/admin/AdminCabinetFiles.h"
#include "tools/admin/AdminCommand.h"
#include "tools/admin/AdminReport.h"
#include "tools/pages/PageText.h"

#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>

namespace
{

// Builds one HTML page by passing a single SPageState through a fixed run of section writers. Each
// adds its HTML to page and its link to contents, and may add lines to summary and problems. The
// journal, the money record and the recalled games also leave figures there for AppendAgreement,
// which therefore has to run after them. A file that cannot be used is named in its section and
// does not stop the run. RunReport then has Page put the pieces together, writes the result and
// takes the exit status from filesRead.
const char* const kUsage =
    "usage: tidewick-admin report [--out DIR] [--games N] [VARIABLE-FOLDER]\n\n"
    "Writes the cabinet's page DIR/cabinet.html from the files the game keeps in\n"
    "VARIABLE-FOLDER (variable/ in the current directory unless told): the journal's\n"
    "meters (Journal.dat), the payout meters with their bands and the price groups\n"
    "(GameSettings.dat), the hall of fame (HighScores.dat), the money record with its\n"
    "open items first (MoneyRecord.jsonl), whether the journal's games agree with the\n"
    "hand history and with the stakes the money record says were taken, and the last N\n"
    "games (10 unless told) of the hand history (HandHistory.1.jsonl, then\n"
    "HandHistory.jsonl), newest first, hand by hand; game 1234 stands under the anchor\n"
    "cabinet.html#game-1234. DIR defaults to report/ in the current directory and is\n"
    "made when missing.\n\n"
    "The page is one file that opens in any browser with no network. A file that is\n"
    "missing or cannot be read is named in its section and on standard error; the page\n"
    "is written all the same. Exit status 0 when the page was written from at least one\n"
    "file, 1 when no file could be read at all or the page could not be written, 2 for\n"
    "a wrong command line.\n";

const char* const kPageName = "cabinet.html";
// Lines of the money record listed on the page, the newest (every open item's line besides).
const size_t kMoneyLinesShown = 1000;

// ---------------------------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------------------------
struct SReportArgs
{
    // Empty until ParseArgs puts in the default. As --out refuses an empty value, empty here can
    // only mean that the option was not given.
    std::string outFolder;      // DIR
    std::string variableFolder; // VARIABLE-FOLDER
    int32_t games = 10;         // games recalled
};

// Options and the folder may come in any order. An option given twice keeps its last value, while
// a second folder is an error. On false the reason and the usage text have already been printed,
// and out may be half filled.
bool ParseArgs(const std::vector<std::string>& args, SReportArgs& out)
{
    bool haveFolder = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--out" || arg == "--games")
        {
            // The next word is taken as the value even when it begins with a dash; only a missing
            // or empty one is refused.
            if (i + 1 >= args.size() || args[i + 1].empty())
            {
                std::fprintf(stderr, "tidewick-admin: %s needs a value\n%s", arg.c_str(), kUsage);
                return false;
            }
            const std::string& value = args[++i];
            if (arg == "--out")
            {
                out.outFolder = value;
                continue;
            }
            char* end = nullptr;
            long games = std::strtol(value.c_str(), &end, 10);
            // "12abc" leaves end at the a and is refused. A number too large for long comes back
            // from strtol as the largest or smallest long, which the range test catches, so the
            // cast to int32_t below cannot lose anything.
            if (!end || *end != '\0' || games < 1 || games > 100000)
            {
                std::fprintf(stderr, "tidewick-admin: --games needs a number from 1 to 100000\n%s", kUsage);
                return false;
            }
            out.games = static_cast<int32_t>(games);
        }
        else if (!arg.empty() && arg[0] == '-')
        {
            std::fprintf(stderr, "tidewick-admin: unknown option \"%s\"\n%s", arg.c_str(), kUsage);
            return false;
        }
        else if (haveFolder)
        {
            std::fprintf(stderr, "tidewick-admin: only one variable folder at a time\n%s", kUsage);
            return false;
        }
        else
        {
            out.variableFolder = arg;
            haveFolder = true;
        }
    }
    // The defaults are filled in only after every word has been seen, since only then is it known
    // what was left out.
    if (out.outFolder.empty())
        out.outFolder = engineCore.CurrentDirectory() + "/report";
    if (!haveFolder)
        out.variableFolder = engineCore.CurrentDirectory() + "/variable";
    return true;
}

// ---------------------------------------------------------------------------------------------
// What each section found
// ---------------------------------------------------------------------------------------------
struct SPageState
{
    std::string folder;                // the variable folder
    // Finished HTML, like contents: Page copies both as they stand, so text that comes from a file
    // has to go through HtmlText before it is added here.
    std::string page;                  // the sections, in order
    std::string contents;              // the list of links at the top
    std::vector<std::string> summary;  // the lines of the box at the top, already HTML
    // Decides the exit status: at 0 the command ends with 1 even though the page was written. A
    // file counts once its contents have been accepted, not when its bytes were merely read.
    int32_t filesRead = 0;             // sections that found their file
    // Plain text, not HTML. RunReport prints the lines after the page has been written and puts
    // the program's name before each.
    std::vector<std::string> problems; // one line each for standard error
    // for the cross-checks: -1 where the file could not tell
    int64_t journalGames = -1;    // the journal's "Total Game Plays"
    // AppendMoneyRecord sets this to 0 only once the record has been read, so 0 means a record
    // without a taken stake and -1 means that no record could be read.
    int64_t stakesTaken = -1;     // stakes the money record says the platform took
    int64_t owedGames = 0;        // of those, games not played yet
    // Filled by AppendRecalledGames, the last of the four figures to arrive before AppendAgreement
    // compares them.
    int64_t historyLastGame = -1; // the last game number in the hand history
};

// Tells one trouble twice, in the section being written and on standard error. The first text is
// put into the page unescaped, so callers escape file names and error texts themselves; the second
// is plain.
void Problem(SPageState& state, const std::string& html, const std::string& line)
{
    state.page += "<p class=\"problem\">" + html + "</p>\n";
    state.problems.push_back(line);
}

// Files a loader set aside beside `name` ("Journal.dat.damaged", ...), for the section to name.
std::string KeptAsideHtml(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    std::error_code error;
    // The error code forms are used so that a folder that is missing or cannot be listed gives no
    // names instead of throwing an exception out of the report.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
    {
        // "<name>.<why>" or "<name>.<why>.<n>"; a ".tmp" a power cut left is no such copy
        std::string file = entry->path().filename().string();
        // The dot belongs to the comparison: it keeps out the file itself, as "Journal.dat" is not
        // a copy of "Journal.dat", and also a name such as "Journal.dat2".
        if (file.compare(0, name.size() + 1, name + ".") != 0)
            continue;
        std::string why = file.substr(name.size() + 1);
        // Drops a trailing number: "Journal.dat.damaged.2" gives "damaged.2" and then "damaged".
        // Without a second dot find returns npos and substr keeps the whole word.
        why = why.substr(0, why.find('.'));
        if (why == "unreadable" || why == "foreign" || why == "incompatible" || why == "damaged")
            found.push_back(file);
    }
    if (found.empty())
        return "";
    // A directory is listed in no set order; sorting gives the same page for the same folder.
    std::sort(found.begin(), found.end());
    std::string out = "<p class=\"problem\">The game set aside earlier copies it could not use:";
    for (const std::string& file : found)
        out += " <code>" + HtmlText(file) + "</code>";
    return out + ".</p>\n";
}

// Reads a kept file for a section; false (after saying so in the section) when there is none or it
// cannot be read.
bool ReadSectionFile(SPageState& state, const std::string& name, const char* missingMeaning,
                     std::vector<uint8_t>& bytes)
{
    std::string path = state.folder + "/" + name;
    std::string error;
    EKeptFileRead read = ReadKeptFile(path, bytes, size_t(16) << 20, error);
    if (read == KEPT_FILE_MISSING)
        Problem(state, "No <code>" + HtmlText(name) + "</code> in this folder: " + missingMeaning + ".",
                "no " + path);
    else if (read != KEPT_FILE_READ)
        Problem(state, "<code>" + HtmlText(name) + "</code> cannot be read: " + HtmlText(error) + ".",
                "cannot read " + path + ": " + error);
    // Done whatever the outcome of the read. Copies set aside matter most when the file itself is
    // gone, and on a good read they still tell the operator that an earlier one was given up.
    state.page += KeptAsideHtml(state.folder, name);
    return read == KEPT_FILE_READ;
}

// A number with fixed decimals, the whole part grouped with commas: "-1,234.50"; never "-0.00".
std::string Decimals(double value, int decimals)
{
    char text[64];
    // The digits are made from the absolute value so that the grouping below never meets a minus
    // sign; the sign is put back at the end.
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
    std::string s = text;
    size_t point = s.find('.');
    std::string whole = s.substr(0, point);
    // Works from the right, so a comma already placed does not shift the places still to come:
    // "1234567" becomes "1234,567" and then "1,234,567". Three digits or fewer get no comma.
    for (size_t at = whole.size(); at > 3; at -= 3)
        whole.insert(at - 3, ",");
    // The sign depends on the rounded text and not on the value alone: -0.004 with two decimals
    // reads "0.00", which holds nothing but zeros and a point, so no minus is set.
    bool negative = value < 0 && s.find_first_not_of("0.") != std::string::npos;
    return (negative ? "-" : "") + whole + (point == std::string::npos ? "" : s.substr(point));
}

// ---------------------------------------------------------------------------------------------
// The journal
// ---------------------------------------------------------------------------------------------
std::string DurationText(int64_t seconds)
{
    char text[64];
    // Hours are not turned into days, while minutes and seconds are padded to two digits: 3725
    // seconds give "1 h 02 min 05 s".
    std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// The games of "Game Plays" by the payout band they were played in, one bar a band from 0 to the
// highest band counted or that "Main" can give, each labelled with its count.
std::string BandChart(const SJournalElement& plays)
{
    std::vector<int64_t> counts;
    // Entry 0 is the element's total, so the bands start at 1; counting it as well would take
    // every game twice.
    for (size_t i = 1; i < plays.entries.size(); ++i)
    {
        const std::string& tag = plays.entries[i].tag;
        // Only "Level" followed by exactly one digit is a band. Other tags are passed over here
        // but still have their row in the journal's table.
        if (tag.size() != 6 || tag.compare(0, 5, "Level") != 0 || tag[5] < '0' || tag[5] > '9')
            continue;
        size_t band = size_t(tag[5] - '0');
        // The list grows to the highest band seen and the gaps are zero: if "Level7" is the only
        // tag, bands 0 to 6 are drawn with a count of 0.
        if (counts.size() <= band)
            counts.resize(band + 1, 0);
        counts[band] += plays.entries[i].value;
    }
    if (counts.empty())
        return "";
    // every band the meter "Main" can give, counted or not
    const SMeterDefinition& main = payoutMeters.groups[0].meters[0];
    // Only ever lengthens the list, so a counted band is not lost when the meter has fewer
    // thresholds than that. The cap of 10 matches the single digit a tag can carry.
    if (main.name)
        counts.resize(std::max<size_t>(counts.size(), std::min<size_t>(main.thresholdCount, 10)), 0);
    // At least 1, so that a journal with zeros in all its bands divides by 1 and not by 0 when the
    // bars are measured.
    int64_t most = std::max<int64_t>(1, *std::max_element(counts.begin(), counts.end()));
    const int left = 80, width = 700, rowHeight = 26, top = 30;
    int height = top + int(counts.size()) * rowHeight + 30;
    std::string title = "Games played in each payout band";
    std::string svg = "<figure><svg class=\"chart\" role=\"img\" aria-label=\"" + title +
                      "\" viewBox=\"0 0 900 " + std::to_string(height) + "\" width=\"900\" height=\"" +
                      std::to_string(height) + "\"><title>" + title + "</title>\n<text x=\"" +
                      std::to_string(left) + "\" y=\"18\" font-size=\"15\" font-weight=\"bold\">" + title +
                      "</text>\n";
    for (size_t band = 0; band < counts.size(); ++band)
    {
        int y = top + int(band) * rowHeight;
        // Bars are measured against the fullest band, not against the sum: with counts of 50 and
        // 200 they are 175 and 700 units long. The longest ends at 780 of the picture's 900, which
        // leaves room for its number.
        int bar = int(double(counts[band]) / double(most) * width);
        svg += "<g class=\"band-bar\" data-band=\"" + std::to_string(band) + "\"><text x=\"" +
               std::to_string(left - 8) + "\" y=\"" + std::to_string(y + 17) +
               "\" text-anchor=\"end\" font-size=\"13\">band " + std::to_string(band) + "</text><rect x=\"" +
               std::to_string(left) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
               std::to_string(bar) + "\" height=\"" + std::to_string(rowHeight - 6) +
               "\" fill=\"#6a8fb3\"/><text class=\"count\" x=\"" + std::to_string(left + bar + 6) +
               "\" y=\"" + std::to_string(y + 17) + "\" font-size=\"13\">" + ReportNumber(counts[band]) +
               "</text></g>\n";
    }
    svg +=
        "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(height - 8) +
        "\" font-size=\"13\">games, by the band of the meter Main when each began; band 0 pays least, band 4 "
        "most</text>\n";
    return svg + "</svg><figcaption>From the journal's \"Game Plays\".</figcaption></figure>\n";
}

// Writes the table of meters, then the band chart, then leaves the count of games for the
// cross-check. When the file is missing, foreign or damaged, journalGames stays at -1.
void AppendJournal(SPageState& state)
{
    state.page += "<section id=\"journal\">\n<h2>Journal meters</h2>\n";
    state.contents += "<li><a href=\"#journal\">Journal meters</a></li>\n";
    std::vector<uint8_t> bytes;
    // Each early return closes the section tag itself, because the next section is added to the
    // same string straight after it.
    if (!ReadSectionFile(state, "Journal.dat", "the game has not saved its journal here yet", bytes))
    {
        state.page += "</section>\n";
        return;
    }
    SJournalFile file;
    std::string error;
    EJournalParse result = ParseJournalFile(bytes.data(), bytes.size(), file, error);
    if (result != JOURNAL_PARSED)
    {
        Problem(state,
                "<code>Journal.dat</code> is " +
                    std::string(result == JOURNAL_FOREIGN ? "not a journal of this game" : "damaged") + ": " +
                    HtmlText(error) + ".",
                state.folder + "/Journal.dat: " + error);
        state.page += "</section>\n";
        return;
    }
    // Counted only now, after the parse: a journal that was read but refused must not make the run
    // look as if it had found something.
    ++state.filesRead;
    state.page += "<p>Written by version " + HtmlText(file.programVersion) + "; journal version " +
                  std::to_string(file.journalVersion) +
                  " (the runs of the game that recorded anything). The meters only grow.</p>\n"
                  "<table class=\"meters\"><thead><tr><th>meter</th><th>part</th><th>value</th>"
                  "<th>unit</th></tr></thead><tbody>\n";
    for (const SJournalElement& element : file.elements)
    {
        // what the element counts: its unit, and the value as an operator reads it
        auto unit = [&element](int32_t value) -> std::string
        {
            if (element.name == "Game Duration")
                return "seconds (" + DurationText(value) + ")";
            if (element.name == "Cash") // the prizes the platform refused, in pence
                return "pence (" + ReportPounds(value) + ")";
            // These three count events of the machine. An element with any other name falls
            // through to "games", so a new one that counts something else needs its own case here.
            if (element.name == "Game Launches" || element.name == "Game Exits" ||
                element.name == "Failed Bounds Range")
                return "times";
            return "games";
        };
        for (size_t i = 0; i < element.entries.size(); ++i)
        {
            const SJournalEntry& entry = element.entries[i];
            // The key is built from the tag as the file has it, while the visible cell may read
            // "band 3 (Level3)". Entry 0 has no tag part, so a total has the key "journal/" and
            // the element's name.
            std::string key = "journal/" + HtmlText(element.name) + (i ? "/" + HtmlText(entry.tag) : "");
            std::string tag = entry.tag;
            // the game tags "Game Plays" by band as "Level0" to "Level9"
            if (tag.size() == 6 && tag.compare(0, 5, "Level") == 0 && tag[5] >= '0' && tag[5] <= '9')
                tag = "band " + tag.substr(5) + " (" + tag + ")";
            state.page += std::string("<tr") + (i ? " class=\"tag\"" : "") + "><td>" +
                          (i ? "" : HtmlText(element.name)) + "</td><td>" + (i ? HtmlText(tag) : "total") +
                          "</td><td class=\"num\" data-key=\"" + key + "\">" + ReportNumber(entry.value) +
                          "</td><td>" + unit(entry.value) + "</td></tr>\n";
        }
    }
    state.page += "</tbody></table>\n";
    // A second pass, since the chart is a figure of its own and may only follow once the table is
    // closed.
    for (const SJournalElement& element : file.elements)
        if (element.name == "Game Plays")
            state.page += BandChart(element);
    state.page += "</section>\n";
    // Entry 0 is the total. An element without entries is passed over and leaves -1 behind, which
    // reads as not known and not as zero games.
    for (const SJournalElement& element : file.elements)
        if (element.name == "Total Game Plays" && !element.entries.empty())
            state.journalGames = element.entries[0].value;
    if (state.journalGames >= 0)
        state.summary.push_back("Games played: <strong>" + ReportNumber(state.journalGames) +
                                "</strong> (journal)");
}

// ---------------------------------------------------------------------------------------------
// The payout meters
// ---------------------------------------------------------------------------------------------
// A scale of a meter's values coloured by the band each stretch gives, its thresholds marked and
// the value read from the file drawn over it: where the meter stands and how far the next band is.
std::string MeterChart(const SMeterDefinition& meter, float value)
{
    // At least one threshold is copied, as front() and back() below need an element to stand on.
    const int count = std::clamp<int>(meter.thresholdCount, 1, kMetersPerGroup);
    std::vector<double> thresholds(meter.thresholds, meter.thresholds + count);
    std::sort(thresholds.begin(), thresholds.end());
    double low =
        std::min({thresholds.front(), double(value), meter.minimum != 0 ? double(meter.minimum) : 1e300});
    double high =
        std::max({thresholds.back(), double(value), meter.maximum != 0 ? double(meter.maximum) : -1e300});
    double margin = std::max(100.0, (high - low) * 0.1);
    // An end gets a margin unless it is the meter's own limit. With thresholds 0 and 1000, the
    // value at 200 and no limits, the margin is 100 and the scale runs from -100 to 1,100. A
    // minimum of -500 would make the left end exactly -500, as nothing can be drawn beyond it.
    if (meter.minimum == 0 || meter.minimum > low)
        low -= margin;
    if (meter.maximum == 0 || meter.maximum < high)
        high += margin;
    const double left = 40, width = 820, top = 34, barHeight = 40;
    // Maps pence to a place in the picture, from 40 to 860. On a scale from -100 to 300, the value
    // 0 lies a quarter of the way along, at 245.
    auto x = [&](double v) { return left + (v - low) / (high - low) * width; };
    auto num = [](double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", v);
        return std::string(text);
    };
    static const char* const kBandColours[] = {"#9db4c8", "#b7d3a8", "#e8dc8c", "#f0b770", "#e88a6a"};
    std::string name = HtmlText(meter.name);
    std::string title = "Payout meter " + name + ": its bands and where it stands";
    std::string svg = "<svg class=\"chart\" role=\"img\" aria-label=\"" + title +
                      "\" viewBox=\"0 0 900 150\" width=\"900\" height=\"150\"><title>" + title +
                      "</title>\n";
    // the stretches between thresholds, each in its band's colour
    std::vector<double> edges = {low};
    // Thresholds that fall on an end of the scale are left out, as they would cut off a stretch of
    // no width there.
    for (double t : thresholds)
        if (t > low && t < high)
            edges.push_back(t);
    edges.push_back(high);
    // Moves on by whole runs: j starts one past i, so each round takes at least one stretch and
    // the loop ends.
    for (size_t i = 0; i + 1 < edges.size();)
    {
        // neighbouring stretches of the same band are drawn as one
        int32_t band = BandForValue(meter, float((edges[i] + edges[i + 1]) / 2));
        size_t j = i + 1;
        // Each stretch is asked for its band at its middle, so it does not matter here to which
        // side a value right on a threshold belongs. The bands come from BandForValue and not from
        // the sorted order, so the colours agree with the band shown in the table.
        while (j + 1 < edges.size() && BandForValue(meter, float((edges[j] + edges[j + 1]) / 2)) == band)
            ++j;
        // There are five colours; a band outside 0 to 4 borrows the nearest one, while its label
        // still gives the true number.
        const char* colour = kBandColours[std::clamp(band, 0, 4)];
        double x0 = x(edges[i]), x1 = x(edges[j]);
        svg += "<rect x=\"" + num(x0) + "\" y=\"" + num(top) + "\" width=\"" + num(x1 - x0) + "\" height=\"" +
               num(barHeight) + "\" fill=\"" + colour + "\" stroke=\"#555\" stroke-width=\"0.5\"/>\n";
        // A stretch of 50 units or less has no room for its label and shows its colour only.
        if (x1 - x0 > 50)
            svg += "<text x=\"" + num((x0 + x1) / 2) + "\" y=\"" + num(top + 25) +
                   "\" text-anchor=\"middle\" font-size=\"14\">band " + std::to_string(band) + "</text>\n";
        i = j;
    }
    for (double t : thresholds)
        if (t >= low && t <= high)
            svg += "<line x1=\"" + num(x(t)) + "\" y1=\"" + num(top) + "\" x2=\"" + num(x(t)) + "\" y2=\"" +
                   num(top + barHeight + 6) + "\" stroke=\"#333\"/><text x=\"" + num(x(t)) + "\" y=\"" +
                   num(top + barHeight + 20) + "\" text-anchor=\"middle\" font-size=\"12\">" +
                   Decimals(t, 0) + "</text>\n";
    // the value, with its label kept inside the picture
    double at = x(value);
    // Only the label is held between 130 and 770; the red line stays at the true place. With the
    // value near an end the two therefore stand apart.
    double labelAt = std::clamp(at, left + 90, left + width - 90);
    svg += "<line x1=\"" + num(at) + "\" y1=\"" + num(top - 6) + "\" x2=\"" + num(at) + "\" y2=\"" +
           num(top + barHeight + 6) + "\" stroke=\"#b00\" stroke-width=\"3\"/>\n<text x=\"" + num(labelAt) +
           "\" y=\"20\" text-anchor=\"middle\" font-size=\"14\" fill=\"#b00\" font-weight=\"bold\">now " +
           Decimals(value, 2) + " p, band " + std::to_string(BandForValue(meter, value)) + "</text>\n";
    svg +=
        "<text x=\"" + num(left + width / 2) + "\" y=\"" + num(top + barHeight + 42) +
        "\" text-anchor=\"middle\" font-size=\"13\">value of " + name +
        " (pence): prizes paid less the payout share of the stakes; band 0 pays least, band 4 most</text>\n";
    return svg + "</svg>\n";
}

// The price groups come from the program itself and are written even when GameSettings.dat is
// missing. The values, the bands and the charts need the file and stop with it.
void AppendPayoutMeters(SPageState& state)
{
    state.page += "<section id=\"meters\">\n<h2>Payout meters</h2>\n";
    state.contents += "<li><a href=\"#meters\">Payout meters</a></li>\n";

    // the price groups as this program defines them; User.ini may change them on a cabinet
    state.page +=
        "<h3>Price groups</h3>\n<p>As built into this program (the user options PRICEOFPLAY, "
        "MAXIMUMPRIZE and PAYOUTPERCENTAGE of a cabinet's <code>User.ini</code> may change them).</p>\n"
        "<table><thead><tr><th>group</th><th>price of play</th><th>maximum prize</th>"
        "<th>payout percentage</th><th>meters</th></tr></thead><tbody>\n";
    for (int group = 0; group < payoutMeters.PriceGroupCount(); ++group)
    {
        const SPriceGroup& g = payoutMeters.groups[group];
        std::string names;
        for (int m = 0; m < payoutMeters.MeterCount(group); ++m)
            names += (m ? ", " : "") + HtmlText(g.meters[m].name);
        std::string key = "price/" + std::to_string(group);
        state.page += "<tr><td>" + std::to_string(group) + "</td><td class=\"num\" data-key=\"" + key +
                      "/priceOfPlay\">" + ReportPounds(g.priceOfPlay) + "</td><td class=\"num\" data-key=\"" +
                      key + "/maximumPrize\">" + ReportPounds(g.maximumPrize) +
                      "</td><td class=\"num\" data-key=\"" + key + "/payoutPercentage\">" +
                      Decimals(g.payoutPercentage, 1) + " %</td><td>" + names + "</td></tr>\n";
    }
    state.page += "</tbody></table>\n<h3>Meters</h3>\n";

    std::vector<uint8_t> bytes;
    if (!ReadSectionFile(state, "GameSettings.dat", "the game has not saved its meters here yet", bytes))
    {
        state.page += "</section>\n";
        return;
    }
    static float settings[kMeterValueCount];
    std::string error;
    ESettingsParse result = ParseGameSettings(bytes.data(), bytes.size(), settings, error);
    // settings is read only past this test; for any other result the section ends without showing
    // a single value.
    if (result != SETTINGS_ACCEPTED)
    {
        Problem(state,
                "<code>GameSettings.dat</code> is " +
                    std::string(result == SETTINGS_FOREIGN ? "not a settings file of this game" : "damaged") +
                    ": " + HtmlText(error) + ".",
                state.folder + "/GameSettings.dat: " + error);
        state.page += "</section>\n";
        return;
    }
    ++state.filesRead;
    state.page +=
        "<p>Each meter holds the prizes paid less the payout share of the stakes, in pence: above 0 "
        "the cabinet has paid more than its target, below 0 less. Its value picks the payout band "
        "of the next game: the first threshold at or below the value gives the band.</p>\n"
        "<table><thead><tr><th>group</th><th>meter</th><th>value</th><th>payout band</th>"
        "<th>band thresholds (pence)</th><th>limits (pence)</th></tr></thead><tbody>\n";
    // Gathered apart while the rows are written, because the figures have to come after the table
    // that the same loop is still filling.
    std::string charts;
    for (int group = 0; group < kPriceGroupCount; ++group)
        for (int m = 0; m < payoutMeters.MeterCount(group); ++m)
        {
            const SMeterDefinition& meter = payoutMeters.groups[group].meters[m];
            // The file's values lie in one flat array, group after group, with kMetersPerGroup
            // places for each group even where it has fewer meters. Group 1 therefore starts at
            // index kMetersPerGroup, not right after the last meter used in group 0.
            float value = settings[group * kMetersPerGroup + m];
            int32_t band = BandForValue(meter, value);
            std::string thresholds;
            for (int t = 0; t < std::min<int>(meter.thresholdCount, kMetersPerGroup); ++t)
                thresholds += (t ? ", " : "") + Decimals(meter.thresholds[t], 0);
            std::string limits =
                (meter.minimum != 0 ? "at least " + Decimals(meter.minimum, 0) : "no minimum") + ", " +
                (meter.maximum != 0 ? "at most " + Decimals(meter.maximum, 0) : "no maximum");
            std::string key = "meter/" + std::to_string(group) + "/" + HtmlText(meter.name);
            state.page += "<tr><td>" + std::to_string(group) + "</td><td>" + HtmlText(meter.name) +
                          "</td><td class=\"num\" data-key=\"" + key + "/value\">" + Decimals(value, 2) +
                          " p</td><td class=\"num\" data-key=\"" + key + "/band\">" + std::to_string(band) +
                          "</td><td>" + thresholds + "</td><td>" + limits + "</td></tr>\n";
            charts += "<figure>" + MeterChart(meter, value) + "<figcaption>Group " + std::to_string(group) +
                      ", meter " + HtmlText(meter.name) + ": " + Decimals(value, 2) + " pence, payout band " +
                      std::to_string(band) + ".</figcaption></figure>\n";
            // Only the first meter of the first group goes into the box at the top, the same one
            // BandChart takes for its bands.
            if (group == 0 && m == 0)
                state.summary.push_back("Meter " + HtmlText(meter.name) + ": <strong>" + Decimals(value, 2) +
                                        " p</strong>, payout band <strong>" + std::to_string(band) +
                                        "</strong>");
        }
    state.page += "</tbody></table>\n" + charts + "</section>\n";
}

// ---------------------------------------------------------------------------------------------
// The hall of fame
// ---------------------------------------------------------------------------------------------
void AppendHallOfFame(SPageState& state)
{
    state.page += "<section id=\"fame\">\n<h2>Hall of fame</h2>\n";
    state.contents += "<li><a href=\"#fame\">Hall of fame</a></li>\n";
    std::vector<uint8_t> bytes;
    if (!ReadSectionFile(state, "HighScores.dat", "the game shows its made-up table until the first save",
                         bytes))
    {
        state.page += "</section>\n";
        return;
    }
    std::vector<SHighScoreEntry> entries;
    std::string error;
    // Unlike the other parsers' results, a failure here does not always end the section: the
    // entries read before the damage are kept and shown. The file still does not count in
    // filesRead.
    if (!ParseHighScores(bytes.data(), bytes.size(), entries, error))
    {
        Problem(state,
                "<code>HighScores.dat</code> is damaged: " + HtmlText(error) + ". The " +
                    std::to_string(entries.size()) + " entries read before the damage are shown.",
                state.folder + "/HighScores.dat: " + error);
        // With nothing saved from the damage there is no table at all, so the row "no entries"
        // below is left to a sound file that is empty.
        if (entries.empty())
        {
            state.page += "</section>\n";
            return;
        }
    }
    else
        ++state.filesRead;
    state.page += "<p>Best first, as the file keeps them; the cabinet shows the first ten.</p>\n"
                  "<table class=\"fame\"><thead><tr><th>place</th><th>name</th><th>score</th>"
                  "<th>made on (cabinet time)</th><th>kept</th></tr></thead><tbody>\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const SHighScoreEntry& entry = entries[i];
        // A lifetime of 0 is no limit, not one that has run out.
        std::string kept = entry.lifetime == 0 ? "for good" : ReportNumber(entry.lifetime) + " seconds more";
        if (!entry.extraValues.empty())
            kept += ", " + std::to_string(entry.extraValues.size()) + " extra values";
        state.page += "<tr class=\"fame-entry\"><td class=\"num\">" + std::to_string(i + 1) +
                      "</td><td class=\"name\">" + HtmlText(entry.name) + "</td><td class=\"num score\">" +
                      ReportNumber(entry.score) + "</td><td>" + HtmlText(HighScoreDateText(entry.date)) +
                      "</td><td>" + kept + "</td></tr>\n";
    }
    if (entries.empty())
        state.page += "<tr><td colspan=\"5\">no entries</td></tr>\n";
    state.page += "</tbody></table>\n</section>\n";
}

// ---------------------------------------------------------------------------------------------
// The money record
// ---------------------------------------------------------------------------------------------
std::string MoneyHeld(int64_t pence)
{
    // A negative amount marks one that was not known; 0 is a real amount and is shown as such.
    return pence >= 0 ? ReportPounds(pence) : "unknown";
}

// Uses the record in two forms: the single lines for the list, the totals and the count of taken
// stakes, and CMoneyRecord for the open items and owed games that follow from them. It also leaves
// stakesTaken and owedGames for the cross-check.
void AppendMoneyRecord(SPageState& state)
{
    state.page += "<section id=\"money\">\n<h2>Money record</h2>\n";
    state.contents += "<li><a href=\"#money\">Money record</a></li>\n";
    std::string path = state.folder + "/" + CMoneyRecord::kFileName;
    std::vector<SMoneyLine> lines;
    int skipped = 0;
    std::error_code ignored;
    // Asked first because ReadMoneyLines answers only yes or no; a cabinet that has never taken
    // money would otherwise look like one with an unreadable record.
    if (!std::filesystem::exists(path, ignored))
    {
        Problem(
            state,
            "No <code>MoneyRecord.jsonl</code> in this folder: no stake or prize has been asked for here.",
            "no " + path);
        state.page += "</section>\n";
        return;
    }
    if (!ReadMoneyLines(path, lines, skipped))
    {
        Problem(state, "<code>MoneyRecord.jsonl</code> cannot be read.", "cannot read " + path);
        state.page += "</section>\n";
        return;
    }
    ++state.filesRead;
    // the record as the game rebuilds it: which items are open, which games are owed
    CMoneyRecord record;
    // Has to be set before Load goes through the lines. The operator's word is answered by the
    // game, and the report only shows where things stand.
    record.answersOperator = false;
    record.Load(path);
    const std::vector<SOpenMoneyItem>& open = record.OpenItems();

    if (open.empty())
        state.page +=
            "<p class=\"allclear\" id=\"money-open\">No open items: every stake and prize is settled.</p>\n";
    else
    {
        state.page += "<div class=\"open\" id=\"money-open\"><h3>OPEN: no stake is taken until these are "
                      "settled</h3>\n<p>Check the platform's own records, then settle each with "
                      "<code>tidewick-admin money resolve LINE taken|not-taken</code>.</p>\n"
                      "<table><thead><tr><th>line</th><th>item</th><th>amount</th><th>game</th>"
                      "<th>money held before</th></tr></thead><tbody>\n";
        for (const SOpenMoneyItem& item : open)
            state.page += "<tr class=\"open-item\"><td class=\"num\"><a href=\"#money-" +
                          std::to_string(item.number) + "\">" + std::to_string(item.number) +
                          "</a></td><td>" + (item.stake ? "stake" : "prize") +
                          "</td><td class=\"num\" data-pence=\"" + std::to_string(item.pence) + "\">" +
                          ReportPounds(item.pence) + "</td><td class=\"num\">" + ReportNumber(item.game) +
                          "</td><td class=\"num\">" + MoneyHeld(item.before) + "</td></tr>\n";
        state.page += "</tbody></table></div>\n";
        // Open items stop the game from taking stakes, so they are also told in the box at the
        // top, with a link down to this block.
        state.summary.push_back("<strong class=\"alert\">Open money items: " + std::to_string(open.size()) +
                                "</strong> (<a href=\"#money-open\">see the money record</a>)");
    }
    if (record.OwedGames() > 0)
        state.page += "<p class=\"open\">Games owed to players (a stake taken after all): <strong>" +
                      std::to_string(record.OwedGames()) +
                      "</strong>; the next PLAY starts one without a stake.</p>\n";
    if (skipped)
        Problem(state,
                std::to_string(skipped) +
                    " line(s) of the record could not be read (a torn last line after a power cut is one).",
                path + ": " + std::to_string(skipped) + " unreadable line(s)");

    // stakes the platform took: told at once, or found taken later
    state.stakesTaken = 0;
    // Kept apart from stakesTaken, as such a stake was taken but its game is not in the journal
    // yet. AppendAgreement subtracts it.
    state.owedGames = record.OwedGames();
    for (const SMoneyLine& line : lines)
    {
        // Only an item's own line may count through these two outcomes. A line that settles an
        // earlier one has resolves above 0 and counts solely as "resolved taken", so no line adds
        // more than one stake.
        bool takenNow = line.resolves == 0 && (line.outcome == MoneyOutcomeName(MoneyOutcome::Confirmed) ||
                                               line.outcome == MoneyOutcomeName(MoneyOutcome::SettledTaken));
        if (line.item == "stake" && (takenNow || line.outcome == "resolved taken"))
            ++state.stakesTaken;
    }

    // totals per item and outcome
    std::map<std::string, std::pair<int, int64_t>> totals;
    for (const SMoneyLine& line : lines)
    {
        // The key is the item and its outcome together, such as "stake resolved taken", and the
        // map keeps the rows in alphabetical order. Lines are counted, not items, so an item
        // settled later adds its settling line as well.
        auto& total = totals[line.item + " " + line.outcome];
        ++total.first;
        total.second += line.pence;
    }
    state.page += "<h3>Totals by outcome</h3>\n<table><thead><tr><th>item and outcome</th><th>lines</th>"
                  "<th>amount</th></tr></thead><tbody>\n";
    for (const auto& [what, total] : totals)
        state.page += "<tr><td>" + HtmlText(what) + "</td><td class=\"num\">" + std::to_string(total.first) +
                      "</td><td class=\"num\">" + ReportPounds(total.second) + "</td></tr>\n";
    state.page += "</tbody></table>\n";

    // the newest lines, newest first, and every line of an item still open, marked; a record of years
    // would make a page no browser opens with ease, and "tidewick-admin money" prints it whole
    auto isOpen = [&open](int64_t number)
    {
        return std::any_of(open.begin(), open.end(),
                           [number](const SOpenMoneyItem& i) { return i.number == number; });
    };
    // The test guards the unsigned subtraction: with fewer lines than the limit it would wrap
    // round to a huge number and leave out every line.
    const size_t older = lines.size() > kMoneyLinesShown ? lines.size() - kMoneyLinesShown : 0;
    state.page +=
        std::string(older ? "<h3>The newest " + ReportNumber(kMoneyLinesShown) +
                                " lines, newest first</h3>\n<p>" + ReportNumber(older) +
                                " older lines are left out but for those of open items; "
                                "<code>tidewick-admin money</code> prints them all.</p>\n"
                          : "<h3>Every line, newest first</h3>\n") +
        "<p>Money held is the credit and bank for a stake, the bank "
        "for a prize, as the platform showed it before and after; a later line that settles an item "
        "names the item's line.</p>\n<table class=\"money\"><thead><tr><th>line</th>"
        "<th>time (UTC)</th><th>game</th><th>item</th><th>amount</th><th>outcome</th>"
        "<th>money before</th><th>after</th><th>how</th></tr></thead><tbody>\n";
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    {
        bool openLine = isOpen(line->number);
        // lines.rend() - line is the line's place counted from the oldest, starting at 1. With
        // 1,200 lines older is 200: the newest has place 1200 and is shown, and places 200 down to
        // 1 are skipped unless they are open. With older at 0 nothing is skipped. The loop goes on
        // to the end because an open item may be the very oldest line.
        if (size_t(lines.rend() - line) <= older && !openLine)
            continue;
        // Escaped before the link and the OPEN mark are put round it; escaping the finished cell
        // would show their tags as text.
        std::string outcome = HtmlText(line->outcome);
        if (line->resolves > 0)
            outcome += " (line <a href=\"#money-" + std::to_string(line->resolves) + "\">" +
                       std::to_string(line->resolves) + "</a>)";
        if (openLine)
            outcome = "<strong>OPEN</strong> " + outcome;
        state.page += "<tr id=\"money-" + std::to_string(line->number) + "\"" +
                      (openLine ? " class=\"open-item\"" : "") + " data-line=\"" +
                      std::to_string(line->number) + "\"><td class=\"num\">" + std::to_string(line->number) +
                      "</td><td>" + HtmlText(line->time) + "</td><td class=\"num\">" +
                      ReportNumber(line->game) + "</td><td>" + HtmlText(line->item) +
                      "</td><td class=\"num\" data-pence=\"" + std::to_string(line->pence) + "\">" +
                      ReportPounds(line->pence) + "</td><td>" + outcome + "</td><td class=\"num\">" +
                      MoneyHeld(line->before) + "</td><td class=\"num\">" + MoneyHeld(line->after) +
                      "</td><td>" + HtmlText(line->how) + "</td></tr>\n";
    }
    if (lines.empty())
        state.page += "<tr><td colspan=\"9\">no lines</td></tr>\n";
    state.page += "</tbody></table>\n</section>\n";
}

// ---------------------------------------------------------------------------------------------
// Do the records agree?
// ---------------------------------------------------------------------------------------------
// Every game the journal counts was bought by a stake the platform took (or is a game a stake
// found taken later owes the player), and the hand history numbers its games by the journal's
// count: three records kept apart by the game that must tell the same story.
void AppendAgreement(SPageState& state)
{
    // One row of the comparison. what goes into the page as it stands, so it has to be valid HTML;
    // key becomes the end of the cell's data-key.
    struct SCheck
    {
        const char* key;
        std::string what;
        int64_t left, right; // -1: a file could not tell
        std::string leftName, rightName;
    };
    // The figures are copied here, so they must be final by now. The stakes are lessened by the
    // games still owed: 120 stakes taken with 1 game owed should meet 119 games in the journal. An
    // unknown count is passed on as -1 before anything is subtracted, or it would turn into
    // another number.
    const SCheck checks[] = {
        {"games",
         "Games counted by the journal against the last game the hand history holds (a game the platform "
         "ended before its first hand leaves no line there)",
         state.journalGames, state.historyLastGame, "journal", "hand history"},
        {"stakes",
         "Games counted by the journal against the stakes the money record says the platform took, less the "
         "games "
         "still owed to players (on a cabinet whose journal and money record started together)",
         state.journalGames, state.stakesTaken < 0 ? -1 : state.stakesTaken - state.owedGames, "journal",
         "money record"},
    };
    state.page +=
        "<section id=\"agreement\">\n<h2>Do the records agree?</h2>\n<table><thead><tr><th>check</th>"
        "<th>one record</th><th>the other</th><th>verdict</th></tr></thead><tbody>\n";
    state.contents += "<li><a href=\"#agreement\">Do the records agree?</a></li>\n";
    int differences = 0;
    for (const SCheck& check : checks)
    {
        // Both sides have to be known before they may agree or differ. Without this, two missing
        // files would compare -1 with -1 and be reported as agreeing.
        bool known = check.left >= 0 && check.right >= 0;
        bool agree = known && check.left == check.right;
        // Adds 1 only for a true difference; a row that cannot be compared raises no alert.
        differences += known && !agree;
        auto figure = [](int64_t value, const std::string& name)
        { return value >= 0 ? ReportNumber(value) + " (" + name + ")" : "not known (" + name + ")"; };
        state.page += "<tr><td>" + check.what + "</td><td class=\"num\">" +
                      figure(check.left, check.leftName) + "</td><td class=\"num\">" +
                      figure(check.right, check.rightName) + "</td><td data-key=\"agree/" + check.key + "\"" +
                      (known && !agree ? " class=\"alert\"" : "") + ">" +
                      (!known  ? "cannot compare"
                       : agree ? "agree"
                               : "DIFFER") +
                      "</td></tr>\n";
    }
    state.page += "</tbody></table>\n</section>\n";
    if (differences)
        state.summary.push_back("<strong class=\"alert\">The records differ in " +
                                std::to_string(differences) + " check" + (differences == 1 ? "" : "s") +
                                "</strong> (<a href=\"#agreement\">see which</a>)");
}

// ---------------------------------------------------------------------------------------------
// Saving to the disk
// ---------------------------------------------------------------------------------------------
// A save or append the disk refused leaves its file marked in the running game, which tries again
// and takes no stake meanwhile; what reaches the operator is the one line each such streak writes
// to the error log (and the line of a game that ended with files still unsaved). The page lists
// those lines, newest first.
const char* const kUnsavedMarks[] = {"; no stake is taken until it is saved", "Ending with files not saved"};
// Limits only the rows in the table; the heading and the summary still give the full count.
const size_t kDiskLinesShown = 20;

// Searches the error log for the marks above as plain pieces of text, so they have to follow the
// game's wording: a message reworded there would no longer be counted here. The log is not one of
// the files counted in filesRead, so a folder holding nothing else still ends with status 1.
void AppendDiskTrouble(SPageState& state)
{
    state.page += "<section id=\"disk\">\n<h2>Saving to the disk</h2>\n";
    state.contents += "<li><a href=\"#disk\">Saving to the disk</a></li>\n";
    std::string path = state.folder + "/output/error.txt";
    std::vector<uint8_t> bytes;
    std::string error;
    EKeptFileRead read = ReadKeptFile(path, bytes, size_t(4) << 20, error);
    if (read == KEPT_FILE_MISSING)
    {
        state.page +=
            "<p>No <code>output/error.txt</code>: the game has logged nothing here.</p>\n</section>\n";
        return;
    }
    if (read != KEPT_FILE_READ)
    {
        Problem(state, "<code>output/error.txt</code> cannot be read: " + HtmlText(error) + ".",
                "cannot read " + path + ": " + error);
        state.page += "</section>\n";
        return;
    }
    std::vector<std::string> found;
    std::string text(bytes.begin(), bytes.end());
    // Cuts the log into lines by position. from always moves past the newline or to the end of the
    // text, so the loop ends, and a last line without a newline is still looked at.
    for (size_t from = 0; from < text.size();)
    {
        size_t end = text.find('\n', from);
        std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? text.size() : end + 1;
        // A log with Windows line ends would otherwise carry the carriage return into the page.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Stops at the first mark found, so a line that holds both is listed and counted once.
        for (const char* mark : kUnsavedMarks)
            if (line.find(mark) != std::string::npos)
            {
                found.push_back(line);
                break;
            }
    }
    if (found.empty())
    {
        state.page +=
            "<p class=\"allclear\" data-key=\"disk/failures\">No failed save in "
            "<code>output/error.txt</code> (the log starts afresh at 128 KiB, so older lines may be "
            "gone).</p>\n</section>\n";
        return;
    }
    state.summary.push_back(
        "<strong class=\"alert\">Saves the disk refused: " + ReportNumber(int64_t(found.size())) +
        "</strong> (<a href=\"#disk\">see which</a>)");
    state.page += "<div class=\"open\"><h3 data-key=\"disk/failures\">The disk refused " +
                  ReportNumber(int64_t(found.size())) + " save" + (found.size() == 1 ? "" : "s") +
                  "</h3><p>While a file stays unsaved the game tries again and takes no stake. A line "
                  "here says a save failed, not that it still does: a full or failing card wants "
                  "replacing all the same.</p></div>\n<table><thead><tr><th>error.txt, newest first"
                  "</th></tr></thead><tbody>\n";
    size_t shown = 0;
    // The log grows at its end, so found has the oldest line first and is walked backwards.
    for (auto line = found.rbegin(); line != found.rend() && shown < kDiskLinesShown; ++line, ++shown)
        state.page += "<tr><td><code>" + HtmlText(*line) + "</code></td></tr>\n";
    if (found.size() > kDiskLinesShown)
        state.page +=
            "<tr><td>and " + ReportNumber(int64_t(found.size() - kDiskLinesShown)) + " older</td></tr>\n";
    state.page += "</tbody></table>\n</section>\n";
}

// ---------------------------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------------------------
const char* const kStyle = R"(
body { font-family: "Liberation Sans", Arial, sans-serif; margin: 24px auto; max-width: 1000px; color: #111;
       background: #fff; line-height: 1.4; }
h1 { margin-bottom: 4px; } h2 { border-bottom: 2px solid #246; padding-bottom: 2px; margin-top: 36px; }
table { border-collapse: collapse; margin: 8px 0 16px; }
th, td { border: 1px solid #bbb; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #e8eef4; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.tag td { color: #333; } tr.tag td:nth-child(2) { padding-left: 24px; }
.problem { background: #fff3cd; border-left: 6px solid #c90; padding: 6px 10px; }
.open { background: #fde2e2; border: 3px solid #b00; padding: 6px 12px; margin: 8px 0; }
.open h3 { color: #b00; margin: 4px 0; }
tr.open-item td { background: #fde2e2; font-weight: bold; }
.allclear { background: #e3f4e1; border-left: 6px solid #393; padding: 6px 10px; }
.alert { color: #b00; }
.summary { background: #f2f5f8; border: 1px solid #ccd; padding: 8px 16px; }
.summary li, .contents li { margin: 2px 0; }
figure { margin: 8px 0 20px; } figcaption { font-size: 14px; color: #333; }
svg.chart { display: block; max-width: 100%; height: auto; font-family: "Liberation Sans", Arial, sans-serif; }
section.game { border: 1px solid #99a; border-radius: 6px; padding: 4px 14px 10px; margin: 16px 0; }
section.game h3 { margin: 8px 0 2px; font-size: 22px; }
.hand { border-top: 1px dashed #aab; margin-top: 8px; }
.hand h4 { margin: 8px 0 2px; }
.handinfo, .gameend { margin: 2px 0 4px; }
.card { display: inline-block; min-width: 30px; padding: 1px 4px; margin: 1px 3px 1px 0; border: 1px solid #444;
        border-radius: 4px; background: #fff; color: #111; font-weight: bold; font-size: 18px;
        text-align: center; font-family: "DejaVu Sans", "Liberation Sans", sans-serif; }
.card.red { color: #c00; }
.none { color: #666; font-style: italic; }
.timer { color: #666; } .winner { color: #060; } .handname { font-weight: bold; }
table.streets { width: 100%; } table.streets th { width: 60px; } table.streets td.board { min-width: 240px; white-space: nowrap; }
code { background: #eef; padding: 0 3px; }
)";

std::string NowText()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The time is taken in UTC, so the page reads the same whatever time zone the computer is set
    // to, and it can be held against the UTC times of the money record.
    gmtime_r(&now, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// Puts the pieces in their final order: the box of summary lines, the links, then the sections. It
// can only be called when all writers are done, as the first two stand above text that was written
// before them.
std::string Page(const SPageState& state)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Cabinet report: " +
                      HtmlText(state.folder) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
    out += "<h1>Cabinet report</h1>\n<p>From the files in <code>" + HtmlText(state.folder) +
           "</code>, written " + NowText() +
           ". Amounts of money are pounds and pence; the meters of the payout bands are kept in "
           "pence; chips are the table's own.</p>\n";
    // An empty list would leave an empty grey box on the page.
    if (!state.summary.empty())
    {
        out += "<ul class=\"summary\">\n";
        for (const std::string& line : state.summary)
            out += "<li>" + line + "</li>\n";
        out += "</ul>\n";
    }
    out += "<nav><ul class=\"contents\">\n" + state.contents + "</ul></nav>\n" + state.page +
           "</body>\n</html>\n";
    return out;
}

// The order of the calls is the order on the page, and each writer can count on what the earlier
// ones left in state. Nothing is written to the disk before the whole page has been gathered.
int RunReport(const std::vector<std::string>& args)
{
    SReportArgs options;
    if (!ParseArgs(args, options))
        return 2;
    SPageState state;
    state.folder = options.variableFolder;
    AppendJournal(state);
    AppendPayoutMeters(state);
    AppendHallOfFame(state);
    AppendMoneyRecord(state);
    AppendDiskTrouble(state);
    // the games come last on the page, the cross-checks before them
    std::string games, gameLinks, problem;
    // The games are gathered in strings of their own, because historyLastGame is needed for the
    // cross-checks while the games themselves are to stand below them.
    if (AppendRecalledGames(state.folder, options.games, games, gameLinks, problem, state.historyLastGame))
        ++state.filesRead;
    else
        state.problems.push_back(problem);
    // Comes after every step that sets one of its four figures; moved up, it would find -1 and say
    // that it cannot compare.
    AppendAgreement(state);
    state.page += games;
    state.contents += gameLinks;

    std::string pagePath = options.outFolder + "/" + kPageName;
    std::error_code error;
    std::filesystem::create_directories(options.outFolder, error);
    // A folder that already exists is no error for create_directories, so running the report again
    // simply replaces the page.
    if (error || !WriteFileSafely(pagePath, Page(state)))
    {
        std::fprintf(stderr, "tidewick-admin: cannot write \"%s\"\n", pagePath.c_str());
        return 1;
    }
    // Troubles go to standard error and the page's path to standard output, so a script can take
    // the path without sorting out other lines.
    for (const std::string& line : state.problems)
        std::fprintf(stderr, "tidewick-admin: %s\n", line.c_str());
    std::printf("%s\n", pagePath.c_str());
    // Checked last on purpose: the page exists by now and names each missing file, and only the
    // exit status tells that there was nothing to show.
    if (state.filesRead == 0)
    {
        std::fprintf(stderr, "tidewick-admin: nothing could be read from \"%s\"\n", state.folder.c_str());
        return 1;
    }
    return 0;
}

// Nothing else here calls RunReport; this object, made before main starts, ties the command's
// name, help line and usage text to it.
CAdminCommand registerReport({"report", "write the cabinet's page (report/cabinet.html) from its kept files",
                              kUsage, RunReport});

} // namespace

// Groups the digits in threes from the right, as in "-1,234,567". Used for counts, and by
// ReportPounds for the whole pounds.
std::string ReportNumber(int64_t value)
{
    // The sign is taken off in unsigned arithmetic, because the smallest int64_t has no positive
    // counterpart and negating it as a signed number would overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in wherever the digits still to come are a multiple of three: in "1234567"
        // before the 2, with six left, and before the 5, with three left. The test on i keeps a
        // six-digit number from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Works in whole pence throughout, so no rounding can creep in as it might with a floating-point
// amount.
std::string ReportPounds(int64_t pence)
{
    uint64_t magnitude = pence < 0 ? 0 - static_cast<uint64_t>(pence) : static_cast<uint64_t>(pence);
    char rest[8];
    // Always two digits, so 5 pence give ".05" and not ".5".
    std::snprintf(rest, sizeof rest, ".%02u", unsigned(magnitude % 100));
    // The sign comes from the pence and not from the whole pounds: -5 pence have 0 pounds, and the
    // minus would be lost. They come out as a minus, the pound sign and "0.05"; -123456 pence give
    // "1,234.56" in the same way.
    return (pence < 0 ? "-\u00a3" : "\u00a3") + ReportNumber(int64_t(magnitude / 100)) + rest;
}
