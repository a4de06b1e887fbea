// The payout lab as CI runs it: short runs of tidewick-sim per player kind against the stand-alone
// arithmetic, and faulted runs against the platform simulator on each TCP dialect. A run fails on
// any difference in the money without a logged cause, on a stuck game, or on a payout outside what
// the meters allow; these tests also read the report to see that it says what the run did.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace
{

std::string SimProgram()
{
    return (std::filesystem::path(TIDEWICK_SHELL_PROGRAM).parent_path() / "tidewick-sim").string();
}

// Runs the lab; returns its exit status, its standard output in `output`.
int RunSim(const std::string& arguments, std::string& output)
{
    std::string command = SimProgram() + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The number after "\"key\": " in the report.
double JsonNumber(const std::string& json, const std::string& key)
{
    size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? -1e9 : std::atof(json.c_str() + at + key.size() + 4);
}

// The two numbers of "\"key\": [a, b".
std::pair<double, double> JsonPair(const std::string& json, const std::string& key)
{
    size_t at = json.find("\"" + key + "\": [");
    if (at == std::string::npos)
        return {-1e9, -1e9};
    const char* p = json.c_str() + at + key.size() + 5;
    char* end = nullptr;
    double a = std::strtod(p, &end);
    double b = std::strtod(end + 1, nullptr);
    return {a, b};
}

} // namespace

TEST(Sim, EveryPlayerKindPlaysWholeGamesWhoseMoneyAddsUp)
{
    struct SCase
    {
        const char* player;
        int games;
    } cases[] = {{"idle", 100}, {"random", 300}, {"caller", 300}, {"tight", 300}, {"strong", 150}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.player);
        CScratchFolder scratch;
        std::string output;
        int status = RunSim("--games " + std::to_string(c.games) + " --seed 7 --player " + c.player +
                                " --out " + scratch.Path(),
                            output);
        ASSERT_EQ(status, 0) << output;
        std::string json = ReadTextFile(scratch.File("report.json"));
        EXPECT_EQ(JsonNumber(json, "games"), c.games);
        EXPECT_EQ(JsonNumber(json, "stakes_pence"), 100.0 * c.games);
        EXPECT_EQ(JsonNumber(json, "unexplained"), 0);
        EXPECT_EQ(JsonNumber(json, "stuck_games"), 0);
        double payout = JsonNumber(json, "payout_percent");
        auto allowed = JsonPair(json, "payout_allowed_by_meters");
        EXPECT_GE(payout, allowed.first);
        EXPECT_LE(payout, allowed.second);
        auto ci = JsonPair(json, "payout_ci95");
        EXPECT_LE(ci.first, payout);
        EXPECT_GE(ci.second, payout);
        EXPECT_TRUE(std::filesystem::file_size(scratch.File("payout.png")) > 100);
        EXPECT_TRUE(std::filesystem::exists(scratch.File("variable/Journal.dat")));
        EXPECT_TRUE(std::filesystem::exists(scratch.File("variable/HandHistory.jsonl")));
    }
}

TEST(Sim, PriceAndPayoutOptionsSetWhatTheGamesAreChargedAndTheMeterFloorHolds)
{
    CScratchFolder scratch;
    std::string output;
    // the idle player never wins: "Main" falls by 50 a game to its floor and stays there
    ASSERT_EQ(
        RunSim("--games 120 --seed 3 --player idle --price 200 --payout 25 --out " + scratch.Path(), output),
        0)
        << output;
    std::string json = ReadTextFile(scratch.File("report.json"));
    EXPECT_EQ(JsonNumber(json, "price_pence"), 200);
    EXPECT_EQ(JsonNumber(json, "configured_payout_percent"), 25);
    EXPECT_EQ(JsonNumber(json, "stakes_pence"), 24000);
    EXPECT_EQ(JsonNumber(json, "prizes_pence"), 0);
    EXPECT_EQ(JsonNumber(json, "main_at_end"), -5000);
    EXPECT_EQ(JsonNumber(json, "main_floor_lift_pence"), 120 * 50 - 5000);

    // a second run from the first run's settings file starts at the floor
    CScratchFolder second;
    std::string again;
    ASSERT_EQ(RunSim("--games 5 --seed 4 --player tight --settings " +
                         scratch.File("variable/GameSettings.dat") + " --out " + second.Path(),
                     again),
              0)
        << again;
    EXPECT_EQ(JsonNumber(ReadTextFile(second.File("report.json")), "main_at_start"), -5000);
}

namespace
{

// What tidewick-admin prints for a file of the lab's variable folder.
std::string AdminJson(const std::string& command, const std::string& file)
{
    std::string output;
    std::string line =
        std::string(TIDEWICK_BINARY_DIR) + "/tools/admin/tidewick-admin " + command + " --json " + file;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    return output;
}

size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++count;
    return count;
}

// A report file without the lines that carry the wall time (the speed, the wall seconds).
std::string WithoutWallTime(const std::string& path)
{
    std::istringstream in(ReadTextFile(path));
    std::string kept, line;
    while (std::getline(in, line))
        if (line.rfind("speed: ", 0) != 0 && line.find("wall_seconds") == std::string::npos &&
            line.find("games_per_second") == std::string::npos)
            kept += line + "\n";
    return kept;
}

void ExpectSameReports(const std::string& expected, const std::string& actual)
{
    for (const char* name : {"report.txt", "report.json", "report.html"})
    {
        SCOPED_TRACE(name);
        std::string want = WithoutWallTime(expected + "/" + name);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(want, WithoutWallTime(actual + "/" + name));
    }
}

} // namespace

// A run long enough for the hand history to roll over twice: the games before the older file's
// first are gone by design, and the check of the disk asks closing lines only of the games kept.
TEST(Sim, AHandHistoryThatRolledOverStillReconciles)
{
    CScratchFolder scratch;
    std::string output;
    ASSERT_EQ(RunSim("--games 2000 --seed 2 --player random --out " + scratch.Path(), output), 0) << output;
    EXPECT_TRUE(std::filesystem::exists(scratch.File("variable/HandHistory.1.jsonl")));
    EXPECT_NE(output.find(" 0 differences"), std::string::npos) << output;
}

TEST(Sim, CabinetsGiveOneResultForAnyJobsAndForMergedShards)
{
    CScratchFolder scratch;
    const std::string run = "--games 60 --seed 21 --player random --cabinets 3 ";
    std::string output;
    ASSERT_EQ(RunSim(run + "--jobs 1 --out " + scratch.File("one"), output), 0) << output;
    ASSERT_EQ(RunSim(run + "--jobs 2 --out " + scratch.File("two"), output), 0) << output;
    // two shards of unequal size (cabinet 0; cabinets 1 and 2) merged in the other order
    ASSERT_EQ(RunSim(run + "--shard 1/2 --out " + scratch.File("part1"), output), 0) << output;
    ASSERT_EQ(RunSim(run + "--shard 2/2 --out " + scratch.File("part2"), output), 0) << output;
    EXPECT_TRUE(std::filesystem::exists(scratch.File("part1/cabinet-0/report.txt")));
    EXPECT_FALSE(std::filesystem::exists(scratch.File("part1/cabinet-1")));
    ASSERT_EQ(
        RunSim("merge " + scratch.File("merged") + " " + scratch.File("part2") + " " + scratch.File("part1"),
               output),
        0)
        << output;
    ExpectSameReports(scratch.File("one"), scratch.File("two"));
    ExpectSameReports(scratch.File("one"), scratch.File("merged"));

    // the cabinets are the lab's own runs: cabinet 0 plays the run's seed, as a run of one cabinet
    ASSERT_EQ(RunSim("--games 60 --seed 21 --player random --out " + scratch.File("alone"), output), 0);
    ExpectSameReports(scratch.File("alone"), scratch.File("one/cabinet-0"));

    // the report over all is the sum of the cabinets', each with its own meters and seed
    std::string json = ReadTextFile(scratch.File("one/report.json"));
    EXPECT_EQ(JsonNumber(json, "games"), 180);
    EXPECT_EQ(JsonNumber(json, "stakes_pence"), 18000);
    double prizes = 0, allowedLow = 0, allowedHigh = 0;
    std::string seeds;
    for (int k = 0; k < 3; ++k)
    {
        std::string cabinet = ReadTextFile(scratch.File("one/cabinet-" + std::to_string(k) + "/report.json"));
        prizes += JsonNumber(cabinet, "prizes_pence");
        // what each cabinet's meter allows, in pence, adds up to what the run's allow
        auto allowed = JsonPair(cabinet, "payout_allowed_by_meters");
        allowedLow += allowed.first * JsonNumber(cabinet, "stakes_pence") / 100;
        allowedHigh += allowed.second * JsonNumber(cabinet, "stakes_pence") / 100;
        seeds += std::to_string(uint32_t(JsonNumber(cabinet, "seed"))) + " ";
        EXPECT_TRUE(std::filesystem::exists(
            scratch.File("one/cabinet-" + std::to_string(k) + "/variable/Journal.dat")));
    }
    EXPECT_EQ(JsonNumber(json, "prizes_pence"), prizes);
    auto allowed = JsonPair(json, "payout_allowed_by_meters");
    EXPECT_NEAR(allowed.first * 18000 / 100, allowedLow, 1.0);
    EXPECT_NEAR(allowed.second * 18000 / 100, allowedHigh, 1.0);
    EXPECT_EQ(seeds, "21 2654435782 1013904247 ");
    EXPECT_NE(json.find("\"cabinets\": ["), std::string::npos);
    EXPECT_NE(ReadTextFile(scratch.File("one/report.txt")).find("payout per cabinet"), std::string::npos);
}

TEST(Sim, CabinetsAgainstTheSimulatorDrawTheirOwnFaultsAndCountEveryOutcome)
{
    CScratchFolder scratch;
    std::string output;
    ASSERT_EQ(RunSim("--games 20 --seed 6 --player caller --platform pipe --faults 9:0.1 --reply-timeout 200 "
                     "--cabinets 2 --jobs 2 --out " +
                         scratch.Path(),
                     output),
              0)
        << output;
    // the outcome counts of the run are the cabinets' summed, line by line
    auto counts = [](const std::string& path)
    {
        std::map<std::string, long> byOutcome;
        std::istringstream in(ReadTextFile(path));
        std::string line;
        while (std::getline(in, line))
        {
            size_t tab = line.rfind('\t');
            byOutcome[line.substr(0, tab)] += std::atol(line.c_str() + tab + 1);
        }
        return byOutcome;
    };
    auto expected = counts(scratch.File("cabinet-0/money-outcomes.txt"));
    for (const auto& [outcome, count] : counts(scratch.File("cabinet-1/money-outcomes.txt")))
        expected[outcome] += count;
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(counts(scratch.File("money-outcomes.txt")), expected);
    // each cabinet's simulator drew faults of its own seed: the first faults of the two audit logs
    // differ (one seed would give both the same first faults, the games starting alike)
    auto faults = [](const std::string& path)
    {
        std::string named, text = ReadTextFile(path);
        size_t at = text.find(" -- fault ");
        for (int i = 0; i < 4 && at != std::string::npos; ++i, at = text.find(" -- fault ", at + 1))
            named += text.substr(at, text.find('\n', at) - at) + "\n";
        return named;
    };
    EXPECT_NE(faults(scratch.File("cabinet-0/shell.audit")), faults(scratch.File("cabinet-1/shell.audit")));
}

TEST(Sim, MergeRefusesFoldersThatAreNotOneWholeRun)
{
    CScratchFolder scratch;
    const std::string run = "--games 10 --seed 4 --player caller --cabinets 2 ";
    std::string output;
    ASSERT_EQ(RunSim(run + "--shard 1/2 --out " + scratch.File("a"), output), 0) << output;
    ASSERT_EQ(RunSim(run + "--shard 2/2 --out " + scratch.File("b"), output), 0) << output;
    ASSERT_EQ(
        RunSim("--games 10 --seed 5 --player caller --cabinets 2 --shard 2/2 --out " + scratch.File("c"),
               output),
        0);
    struct SCase
    {
        std::string folders;
        const char* says;
    } cases[] = {
        {scratch.File("a"), "cabinet 1 of 2 is missing"},
        {scratch.File("a") + " " + scratch.File("a") + " " + scratch.File("b"), "is in both"},
        {scratch.File("a") + " " + scratch.File("c"), "belongs to another run"},
        {scratch.File("a") + " " + scratch.Path() + "/nowhere", "holds no cabinet-* folders"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.folders);
        std::string said;
        EXPECT_EQ(RunSim("merge " + scratch.File("out") + " " + c.folders, said), 2);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(scratch.File("out/report.txt")));
    }
}

TEST(Sim, KeepsTheFilesTheGameKeeps)
{
    // the lab starts up with the game's own steps: a hall of fame of the game's ten entries (the
    // store is built with room for a hundred until the start-up limits it), one launch and one
    // exit in the journal, and no running marker left behind
    CScratchFolder scratch;
    std::string output;
    ASSERT_EQ(RunSim("--games 150 --seed 5 --player caller --out " + scratch.Path(), output), 0) << output;
    std::string scores = AdminJson("scores", scratch.File("variable/HighScores.dat"));
    EXPECT_EQ(Occurrences(scores, "\"score\": "), 10u) << scores;
    std::string journal = AdminJson("journal", scratch.File("variable/Journal.dat"));
    EXPECT_NE(journal.find("{\"name\": \"Game Launches\", \"total\": 1,"), std::string::npos) << journal;
    EXPECT_NE(journal.find("{\"name\": \"Game Exits\", \"total\": 1,"), std::string::npos) << journal;
    EXPECT_NE(journal.find("{\"name\": \"Total Game Plays\", \"total\": 150,"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scratch.File("variable/output/executing")));
}

// A second run into a folder holding the first one's kept files would start from that cabinet's
// money and list every figure as a difference: it is refused, and the first run's files stay.
TEST(Sim, AFolderHoldingAnEarlierRunIsRefused)
{
    for (const char* cabinets : {"--cabinets 1", "--cabinets 2"})
    {
        SCOPED_TRACE(cabinets);
        CScratchFolder scratch;
        std::string run =
            std::string("--games 3 --seed 7 --player caller ") + cabinets + " --out " + scratch.Path();
        std::string output;
        ASSERT_EQ(RunSim(run, output), 0) << output;
        std::string journal =
            scratch.File(std::string(cabinets) == "--cabinets 1" ? "variable/Journal.dat"
                                                                 : "cabinet-1/variable/Journal.dat");
        std::string kept = ReadTextFile(journal);
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(RunSim(run, output), 2);
        EXPECT_NE(output.find("already holds the kept files of an earlier run"), std::string::npos) << output;
        EXPECT_EQ(ReadTextFile(journal), kept);
    }
}

TEST(Sim, BadArgumentsAreRefusedWithAReason)
{
    const char* bad[] = {"--games 0 --seed 1 --player idle --out /tmp/x",
                         "--games 5 --seed 1 --player nobody --out /tmp/x",
                         "--games 5 --player idle --out /tmp/x",
                         "--games 5 --seed 1 --player idle --out /tmp/x --platform carrier-pigeon",
                         "--games 5 --seed 1 --player idle --out /tmp/x --payout 101",
                         "--games 5 --seed 1 --player idle --out /tmp/x --faults 1:0.1",
                         "--games 5 --seed 1 --player idle --out /tmp/x --settings /nonexistent/file",
                         "--games 5 --seed 1 --player idle --out /tmp/x --cabinets 0",
                         "--games 5 --seed 1 --player idle --out /tmp/x --cabinets 4 --shard 0/2",
                         "--games 5 --seed 1 --player idle --out /tmp/x --cabinets 4 --shard 3/2",
                         "--games 5 --seed 1 --player idle --out /tmp/x --cabinets 2 --shard 1/3",
                         "--games 5 --seed 1 --player idle --out /tmp/x --jobs 0",
                         "merge /tmp/x"};
    for (const char* arguments : bad)
    {
        SCOPED_TRACE(arguments);
        std::string output;
        EXPECT_EQ(RunSim(arguments, output), 2);
        EXPECT_NE(output.find("tidewick-sim: "), std::string::npos) << output;
    }
    std::string help;
    EXPECT_EQ(RunSim("--help", help), 0);
    EXPECT_NE(help.find("--platform"), std::string::npos);
}

TEST(Sim, FaultedPlatformRunsListEveryDifferenceWithItsCause)
{
    // the link's own lines for what the faults did: dropped connections opened again, and stakes
    // and prizes whose answers were lost settled from the platform's money
    std::string settled;
    for (const char* dialect : {"pipe", "comma", "line"})
    {
        SCOPED_TRACE(dialect);
        CScratchFolder scratch;
        std::string output;
        int status = RunSim(std::string("--games 40 --seed 11 --player caller --platform ") + dialect +
                                " --faults 5:0.15 --reply-timeout 200 --out " + scratch.Path(),
                            output);
        std::string text = ReadTextFile(scratch.File("report.txt"));
        EXPECT_EQ(status, 0) << output << text;
        EXPECT_NE(ReadTextFile(scratch.File("shell.audit")).find("fault "), std::string::npos);
        EXPECT_EQ(JsonNumber(ReadTextFile(scratch.File("report.json")), "unexplained"), 0) << text;
        settled += ReadTextFile(scratch.File("variable/output/error.txt"));
    }
    EXPECT_NE(settled.find("Reconnected to the platform"), std::string::npos);
    EXPECT_NE(settled.find("without a confirmation"), std::string::npos);
}
