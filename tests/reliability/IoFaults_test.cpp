// A failing flash card: one write, fsync or rename of a kept file fails with EIO or ENOSPC, once,
// through a preloaded library (IoFaultShim.c). A sweep fails every such call in turn, of a short
// durable payout-lab run against the platform simulator and of the game's start and stop, and each
// run must end with every kept file readable and every count on disk equal to what was played: no
// record is lost for good to one failed call. A disk that stays full must make the lab's
// reconciliation of the disk fail, with one error-log line for the failure streak.
#include "app/SafeFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/MoneyRecord.h"
#include "game/HandHistoryLines.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace
{

const int kLabGames = 3;

std::vector<std::string> FaultEnvironment(long long at, int error, const std::string& under,
                                          const std::string& report, long long times = 1)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string asanOptions = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                              "verify_asan_link_order=0:detect_leaks=0";
    return {std::string("LD_PRELOAD=") + IOFAULT_SHIM,
            "IOFAULT_AT=" + std::to_string(at),
            "IOFAULT_ERRNO=" + std::to_string(error),
            "IOFAULT_TIMES=" + std::to_string(times),
            "IOFAULT_UNDER=" + under,
            "IOFAULT_REPORT=" + report,
            "ASAN_OPTIONS=" + asanOptions};
}

// What the shim reported: the calls it counted, and the call that failed ("" when none did).
struct SFaultReport
{
    long long calls = -1;
    std::string failed;
};

SFaultReport ReadReport(const std::string& path)
{
    SFaultReport report;
    std::ifstream in(path);
    std::string word;
    if (in >> word >> report.calls)
    {
        std::getline(in, word);
        std::getline(in, report.failed);
    }
    return report;
}

bool SettingsReadable(const std::string& path)
{
    std::vector<uint8_t> bytes;
    float values[kMeterValueCount];
    std::string error;
    return ReadWholeFile(path, bytes) &&
           ParseGameSettings(bytes.data(), bytes.size(), values, error) == SETTINGS_ACCEPTED;
}

SChildRequest LabRequest(const std::string& out)
{
    SChildRequest request;
    request.program = TIDEWICK_SIM_PROGRAM;
    request.arguments = {"--games",    std::to_string(kLabGames),
                         "--seed",     "7",
                         "--player",   "caller",
                         "--platform", "pipe",
                         "--durable",  "--out",
                         out};
    request.timeoutSeconds = 120;
    return request;
}

// What the disk of one lab run holds, checked without the lab's own reconciliation: the journal
// counts every game, the money record has every stake taken once under numbers that never repeat,
// and the hand history has every game's hands in order and closes every game once. Empty when all of it
// holds.
std::string LostRecords(const std::string& variable)
{
    std::string lost;
    const int32_t plays = JournalFileTotal(variable + "/Journal.dat", "Total Game Plays");
    if (plays != kLabGames)
        lost += "Journal.dat counts " + std::to_string(plays) + " games; ";
    if (!SettingsReadable(variable + "/GameSettings.dat"))
        lost += "GameSettings.dat does not read; ";

    std::ifstream record(variable + "/MoneyRecord.jsonl");
    std::string text;
    std::set<int64_t> numbers;
    int stakesTaken = 0;
    while (std::getline(record, text))
    {
        SMoneyLine line;
        if (!ParseMoneyLine(text, line))
            continue;
        if (!numbers.insert(line.number).second)
            lost += "money record line " + std::to_string(line.number) + " twice; ";
        const bool takenNow =
            line.resolves == 0 && (line.outcome == "confirmed" || line.outcome == "settled taken");
        if (line.item == "stake" && (takenNow || line.outcome == "resolved taken"))
            ++stakesTaken;
    }
    if (stakesTaken != kLabGames)
        lost += "the money record takes " + std::to_string(stakesTaken) + " stakes; ";

    std::vector<SHistoryLine> lines;
    std::map<int32_t, int> closing;
    if (!ReadHandHistory(variable + "/HandHistory.jsonl", lines))
        lost += "HandHistory.jsonl does not read; ";
    // hands numbered 1, 2, ... within each game, none missing or twice
    std::map<int32_t, int32_t> lastHand;
    for (const SHistoryLine& line : lines)
        if (line.isGame)
            ++closing[line.game.game];
        else if (line.hand.hand != ++lastHand[line.hand.game])
        {
            lost += "game " + std::to_string(line.hand.game) + ": hand " + std::to_string(line.hand.hand) +
                    " follows hand " + std::to_string(lastHand[line.hand.game] - 1) + "; ";
            lastHand[line.hand.game] = line.hand.hand;
        }
    for (int32_t game = 1; game <= kLabGames; ++game)
        if (closing[game] != 1)
            lost +=
                "game " + std::to_string(game) + " has " + std::to_string(closing[game]) + " closing lines; ";
    return lost;
}

// Runs `runOne(k)` for k = 1 .. calls, four at a time; the failures come back in order of k.
std::vector<std::string> Sweep(long long calls, const std::function<std::string(long long)>& runOne)
{
    std::atomic<long long> next{1};
    std::mutex guard;
    std::map<long long, std::string> failures;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back(
            [&]()
            {
                for (long long k = next++; k <= calls; k = next++)
                {
                    std::string failure = runOne(k);
                    if (!failure.empty())
                    {
                        std::lock_guard<std::mutex> lock(guard);
                        failures[k] = failure;
                    }
                }
            });
    for (std::thread& worker : workers)
        worker.join();
    std::vector<std::string> listed;
    for (const auto& [k, failure] : failures)
        listed.push_back("call " + std::to_string(k) + ": " + failure);
    return listed;
}

} // namespace

TEST(IoFaults, NoFailingCallOfADurableLabRunLosesARecord)
{
    CScratchFolder scratch;
    // the calls a run without a fault makes; every run of the sweep makes the same ones
    const std::string clean = scratch.File("clean");
    SChildRequest count = LabRequest(clean);
    count.environment = FaultEnvironment(0, EIO, clean + "/variable", scratch.File("clean.report"));
    SChildResult counted = RunChild(count);
    ASSERT_TRUE(counted.exited && counted.exitCode == 0) << counted.output << counted.errors;
    ASSERT_EQ(LostRecords(clean + "/variable"), "");
    const long long calls = ReadReport(scratch.File("clean.report")).calls;
    ASSERT_GT(calls, 30) << "the lab run made too few file calls to be a sweep";

    std::vector<std::string> failures = Sweep(
        calls,
        [&](long long k) -> std::string
        {
            const std::string out = scratch.File("run-" + std::to_string(k));
            const std::string report = out + ".report";
            SChildRequest request = LabRequest(out);
            // odd calls fail as a failing card does, even ones as a full one
            request.environment = FaultEnvironment(k, k % 2 ? EIO : ENOSPC, out + "/variable", report);
            SChildResult run = RunChild(request);
            // A run of a fraction of a second that is still going at the time-out (seen
            // once in the sanitizer build, with the machine loaded) left no report and says
            // nothing of lost records: it runs once more, and a second such run fails.
            if (!run.exited && run.seconds >= request.timeoutSeconds && ReadReport(report).calls < 0)
            {
                std::filesystem::remove_all(out);
                run = RunChild(request);
            }
            SFaultReport fault = ReadReport(report);
            if (fault.failed.empty())
                return "no call failed (" + std::to_string(fault.calls) + " calls; the lab " +
                       (run.exited ? "exited with " + std::to_string(run.exitCode)
                                   : "was stopped after " + std::to_string(int(run.seconds)) + " s") +
                       "): " + run.errors.substr(run.errors.size() > 2000 ? run.errors.size() - 2000 : 0);
            std::string problem;
            if (!run.exited || run.exitCode != 0)
            {
                // the lab lists its differences at the end of its report
                const std::string listing = ReadTextFile(out + "/report.txt");
                const size_t listed = listing.find("reconciliation:");
                problem += "the lab's reconciliation failed: " +
                           (listed == std::string::npos ? run.output : listing.substr(listed)) + "; ";
            }
            problem += LostRecords(out + "/variable");
            if (problem.empty())
                std::filesystem::remove_all(out);
            return problem.empty() ? "" : fault.failed + ": " + problem;
        });
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << calls << " failing calls lost a record:\n"
                                  << [&]
    {
        std::string all;
        for (const std::string& failure : failures)
            all += "  " + failure + "\n";
        return all;
    }();
    std::printf("the sweep failed each of %lld calls of a %d-game durable lab run once\n", calls, kLabGames);
}

TEST(IoFaults, ADiskThatStaysFullFailsTheLabsReconciliationWithOneLinePerStreak)
{
    CScratchFolder scratch;
    const std::string clean = scratch.File("clean");
    SChildRequest count = LabRequest(clean);
    count.environment = FaultEnvironment(0, EIO, clean + "/variable", scratch.File("clean.report"));
    ASSERT_EQ(RunChild(count).exitCode, 0);
    const long long calls = ReadReport(scratch.File("clean.report")).calls;

    // the disk fills before the last journal save (its write, fsync and rename are the last calls)
    const std::string out = scratch.File("full");
    SChildRequest request = LabRequest(out);
    request.environment = FaultEnvironment(calls - 2, ENOSPC, out + "/variable", out + ".report", 0);
    SChildResult run = RunChild(request);
    EXPECT_TRUE(run.exited && run.exitCode == 1) << "the lab passed a journal the disk never took:\n"
                                                 << run.output;
    const std::string differences = ReadTextFile(out + "/report.txt");
    EXPECT_NE(differences.find("Journal.dat on the disk"), std::string::npos) << differences;
    // memory was right all along: only the disk shows the loss
    EXPECT_EQ(JournalFileTotal(out + "/variable/Journal.dat", "Game Exits"), 0);

    const std::string log = ReadTextFile(out + "/variable/output/error.txt");
    size_t streaks = 0;
    for (size_t at = log.find("Journal.dat; the old file is kept"); at != std::string::npos;
         at = log.find("Journal.dat; the old file is kept", at + 1))
        ++streaks;
    EXPECT_EQ(streaks, 1u) << "the tries of one failure streak logged more than one line:\n" << log;
    EXPECT_NE(log.find("Ending with files not saved"), std::string::npos) << log;
}

TEST(IoFaults, NoFailingCallOfTheGamesStartAndStopLosesItsCount)
{
    CScratchFolder scratch;
    auto gameRun = [&](const std::string& folder, std::vector<std::string> environment)
    {
        SChildRequest request;
        request.program = TIDEWICK_GAME_PROGRAM;
        request.folder = folder;
        environment.insert(environment.end(), {"TIDEWICK_VIDEO=null", "ALSOFT_DRIVERS=null"});
        request.environment = environment;
        return RunChild(request);
    };
    // a cabinet that has run once, copied for every run of the sweep
    const std::string base = scratch.File("base");
    std::filesystem::create_directories(base);
    ASSERT_EQ(gameRun(base, {}).exitCode, 0);
    ASSERT_EQ(JournalFileTotal(base + "/variable/Journal.dat", "Game Launches"), 1);
    const std::string counting = scratch.File("counting");
    std::filesystem::copy(base, counting, std::filesystem::copy_options::recursive);
    ASSERT_EQ(gameRun(counting, FaultEnvironment(0, EIO, counting, scratch.File("counting.report"))).exitCode,
              0);
    const long long calls = ReadReport(scratch.File("counting.report")).calls;
    ASSERT_GE(calls, 6) << "the journal's and the meters' saves at the stop are not all counted";

    std::vector<std::string> failures =
        Sweep(2 * calls,
              [&](long long run) -> std::string
              {
                  const long long k = (run + 1) / 2;
                  const std::string folder = scratch.File("game-" + std::to_string(run));
                  std::filesystem::copy(base, folder, std::filesystem::copy_options::recursive);
                  SChildResult result = gameRun(
                      folder, FaultEnvironment(k, run % 2 ? EIO : ENOSPC, folder, folder + ".report"));
                  if (ReadReport(folder + ".report").failed.empty())
                      return "no call failed";
                  std::string problem;
                  if (!result.exited || result.exitCode != 0)
                      problem += "the game did not end cleanly; ";
                  if (JournalFileTotal(folder + "/variable/Journal.dat", "Game Launches") != 2 ||
                      JournalFileTotal(folder + "/variable/Journal.dat", "Game Exits") != 2)
                      problem += "Journal.dat lost the run's launch or exit; ";
                  if (!SettingsReadable(folder + "/variable/GameSettings.dat"))
                      problem += "GameSettings.dat does not read; ";
                  return problem;
              });
    EXPECT_TRUE(failures.empty()) << failures.front();
    std::printf("the sweep failed each of %lld calls of the game's start and stop once with EIO and once "
                "with ENOSPC\n",
                calls);
}
