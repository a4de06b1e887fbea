// The payout lab's page (report.html) written from made-up runs: text from the run escaped and kept
// away from gnuplot, the page without gnuplot, and the charts' data and SVGs against the figures.
// The page in a real browser is sim_page_browser.py's.
#include "tests/support/TestSupport.h"
#include "tools/sim/SimFigures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace
{

// `games` games at 100 pence with "Main" charged 40 a game, floored at -5000, and a prize now and
// then: every 50th game 1500, every 9th 100.
SSimRun MadeUpRun(int32_t games)
{
    SSimRun run;
    run.player = "caller";
    run.platform = "local";
    run.price = 100;
    run.payoutPercent = 40;
    run.seed = 9;
    float meter = 0;
    for (int32_t i = 0; i < games; ++i)
    {
        SSimGame g;
        g.number = i + 1;
        g.stake = 100;
        g.prize = i % 50 == 49 ? 1500 : i % 9 == 8 ? 100 : 0;
        g.prizeConfirmed = true;
        g.rungReached = g.prize ? 4 + g.prize / 1000 : i % 3;
        g.hands = 5 + i % 7;
        g.seconds = 40 + (i * 37) % 300;
        meter = std::max(meter - 40.0f, -5000.0f) + float(g.prize);
        g.mainAfter = meter;
        run.bandSeconds[i % 5] += g.seconds;
        run.games.push_back(g);
    }
    run.wallSeconds = 2.5;
    return run;
}

// Sets an environment variable for one scope.
class CEnvironment
{
public:
    CEnvironment(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~CEnvironment() { unsetenv(name); }

private:
    const char* name;
};

bool GnuplotInstalled()
{
    return std::system("gnuplot --version >/dev/null 2>&1") == 0;
}

// The numbers of the data lines of a chart's data file.
std::vector<std::vector<double>> DataRows(const std::string& path)
{
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<double> row;
        for (double v; fields >> v;)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(SimPage, TextFromTheRunIsEscapedOnThePageAndNeverReachesGnuplot)
{
    CScratchFolder scratch;
    SSimRun run = MadeUpRun(30);
    run.player = "<b>bold</b>";
    run.platform = "pipe\" onload=\"x";
    run.differences = {"game 3: log: 10:00:00 [ X ] <script>alert(\"x\")</script> & 'q'",
                       "</li></ol><img src=http://example.invalid/x.png>", "line\x01with a control"};
    ASSERT_TRUE(WriteSimReport(run, scratch.Path()));
    std::string page = ReadTextFile(scratch.File("report.html"));
    for (const char* raw : {"<script", "<img", "<b>", "onload=\"", "\x01"})
        EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    for (const char* escaped :
         {"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;",
          "&lt;/li&gt;&lt;/ol&gt;&lt;img src=http://example.invalid/x.png&gt;",
          "<li>line?with a control</li>", "&lt;b&gt;bold&lt;/b&gt;", "pipe&quot; onload=&quot;x"})
        EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
    std::string script = ReadTextFile(scratch.File("charts/charts.gp"));
    ASSERT_FALSE(script.empty());
    for (const char* text : {"bold", "onload", "alert", "example.invalid", "system", "`"})
        EXPECT_EQ(script.find(text), std::string::npos) << text;
}

TEST(SimPage, WithoutAWorkingGnuplotThePageKeepsItsTablesAndSaysWhy)
{
    struct SCase
    {
        const char* program;
        const char* why;
    } cases[] = {{"/nonexistent/gnuplot", "/nonexistent/gnuplot could not be started"},
                 {"/bin/false", "/bin/false failed (exit status 1)"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.program);
        CScratchFolder scratch;
        // a chart and payout.png left by an earlier run must not pass for this run's
        std::filesystem::create_directories(scratch.File("charts"));
        WriteTextFile(scratch.File("charts/main.svg"), "<svg>old</svg>");
        WriteTextFile(scratch.File("payout.png"), "old");
        CEnvironment gnuplot("TIDEWICK_GNUPLOT", c.program);
        testing::internal::CaptureStderr();
        bool written = WriteSimReport(MadeUpRun(40), scratch.Path());
        std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(written);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(std::string("tidewick-sim: report.html has no charts: ") + c.why),
                  std::string::npos)
            << log;
        std::string page = ReadTextFile(scratch.File("report.html"));
        EXPECT_NE(page.find("id=\"charts-missing\">The charts are missing: " + std::string(c.why)),
                  std::string::npos);
        EXPECT_EQ(page.find("<svg"), std::string::npos);
        EXPECT_NE(page.find("data-key=\"stakes_pence\">4,000<"), std::string::npos);
        EXPECT_NE(page.find("data-key=\"rung_counts.10\">"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(scratch.File("payout.png")));
        EXPECT_FALSE(std::filesystem::exists(scratch.File("charts/main.svg")));
    }
}

TEST(SimPage, ChartsAgreeWithTheFiguresAndShareThePageWithoutClashes)
{
    if (!GnuplotInstalled())
        GTEST_SKIP() << "gnuplot is not installed (Debian gnuplot-nox)";
    CScratchFolder scratch;
    // more games than the charts draw points: the meter's chart groups them
    SSimRun run = MadeUpRun(2003);
    ASSERT_TRUE(WriteSimReport(run, scratch.Path()));
    SSimFigures f = ComputeSimFigures(run);
    std::string page = ReadTextFile(scratch.File("report.html"));
    EXPECT_EQ(page.find("charts-missing"), std::string::npos);

    // five inline charts; every id once in the page, every reference to one found
    std::regex svgOpen("<svg ");
    EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), svgOpen), std::sregex_iterator()),
              5);
    std::set<std::string> ids;
    std::regex id(R"re(\sid=['"]([^'"]+)['"])re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "id twice: " << (*it)[1];
    std::regex reference(R"re((?:href=['"]#|url\(#)([^'")]+))re");
    int references = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator();
         ++it)
    {
        ++references;
        EXPECT_TRUE(ids.count((*it)[1])) << "no such id: " << (*it)[1];
    }
    EXPECT_GT(references, 0);
    // nothing the page would fetch
    std::regex fetched(R"re(\s(?:src|href|xlink:href)=['"]?\s*(?:https?:|//))re", std::regex::icase);
    EXPECT_FALSE(std::regex_search(page, fetched));

    std::string png = ReadTextFile(scratch.File("payout.png"));
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");

    // the meter: a start point, then groups of games with their lowest, highest and last value
    auto main = DataRows(scratch.File("charts/main.dat"));
    ASSERT_GE(main.size(), 2u);
    EXPECT_LE(main.size(), 801u);
    EXPECT_EQ(main.back()[0], 2003);
    EXPECT_FLOAT_EQ(main.back()[3], f.mainAtEnd);
    double lowest = 0, highest = 0, drawnLowest = 0, drawnHighest = 0;
    for (const SSimGame& g : run.games)
        lowest = std::min(lowest, double(g.mainAfter)), highest = std::max(highest, double(g.mainAfter));
    for (const auto& row : main)
        drawnLowest = std::min(drawnLowest, row[1]), drawnHighest = std::max(drawnHighest, row[2]);
    EXPECT_FLOAT_EQ(drawnLowest, lowest);
    EXPECT_FLOAT_EQ(drawnHighest, highest);
    // the payout's last point is the report's figure
    auto payout = DataRows(scratch.File("charts/payout.dat"));
    ASSERT_FALSE(payout.empty());
    EXPECT_EQ(payout.back()[0], 2003);
    EXPECT_NEAR(payout.back()[1], f.payout, 1e-6);
    EXPECT_NEAR(payout.back()[2], f.ci[0], 1e-6);
    EXPECT_NEAR(payout.back()[3], f.ci[1], 1e-6);
    // every game in the bars
    for (const char* file : {"charts/prizes.dat", "charts/rungs.dat", "charts/length.dat"})
    {
        double games = 0;
        for (const auto& row : DataRows(scratch.File(file)))
            games += row.back();
        EXPECT_EQ(games, 2003) << file;
    }
}
