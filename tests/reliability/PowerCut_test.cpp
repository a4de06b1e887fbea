// Power cuts while files are written: the game, a writer that saves every file the game keeps
// through the game's own savers, and the platform simulator are killed (SIGKILL) at random moments
// — inside their file writes through a preloaded library, or after a random delay — and restarted.
// Every file must hold the old or the new version, never a torn one, none may be lost, and the game
// and the simulator must start again with their meters and money intact. The hand history, which
// is appended to, must keep every earlier line whole; a line torn by the cut is skipped when read
// and closed before the next one is appended.
//
// A kill stops the process, not the machine: what the kernel had accepted still reaches the disk,
// so these trials prove the write-then-rename discipline, not the disk's own ordering after fsync.
//
// POWERCUT_TRIALS sets the trials per program (default 12) and POWERCUT_FOLDER where their files go
// (default /tmp; a kill leaves the same files on a memory file system, where the syncs cost
// nothing); tests/reliability/powercut-long.sh runs the long campaign.
#include "app/OptionStore.h"
#include "app/SafeFile.h"
#include "app/UserFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "game/HandHistoryLines.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/shell/Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace
{

int Trials()
{
    const char* text = std::getenv("POWERCUT_TRIALS");
    int trials = text ? std::atoi(text) : 0;
    return trials > 0 ? trials : 12;
}

std::string ScratchParent()
{
    const char* folder = std::getenv("POWERCUT_FOLDER");
    return folder && folder[0] ? folder : "/tmp";
}

// The settings' values; false when the file is missing or not accepted whole.
bool ReadSettings(const std::string& path, std::vector<float>& values)
{
    std::vector<uint8_t> bytes;
    values.assign(kMeterValueCount, 0.0f);
    std::string error;
    return ReadWholeFile(path, bytes) &&
           ParseGameSettings(bytes.data(), bytes.size(), values.data(), error) == SETTINGS_ACCEPTED;
}

// The round each file of the writer holds; -1 missing, -2 torn or not readable whole.
struct SRounds
{
    int64_t journal, settings, scores, saved, user;
};

SRounds WriterRounds(const std::string& folder)
{
    SRounds rounds;
    rounds.journal = JournalFileTotal(folder + "/variable/Journal.dat", "Game Launches");
    std::vector<float> values;
    struct stat info;
    std::string settingsPath = folder + "/variable/GameSettings.dat";
    rounds.settings = stat(settingsPath.c_str(), &info) != 0 ? -1
                      : ReadSettings(settingsPath, values)   ? int64_t(values[kMeterValueCount - 1])
                                                             : -2;

    std::vector<uint8_t> bytes;
    std::string error;
    rounds.scores = -1;
    if (ReadWholeFile(folder + "/variable/HighScores.dat", bytes))
    {
        std::vector<SHighScoreEntry> entries;
        rounds.scores = -2;
        if (ParseHighScores(bytes.data(), bytes.size(), entries, error))
            for (const SHighScoreEntry& entry : entries)
                if (entry.name == "ROUND")
                    rounds.scores = std::max<int64_t>(rounds.scores, entry.score);
    }

    rounds.saved = -1;
    if (ReadWholeFile(folder + "/variable/Save.dat", bytes))
    {
        uint32_t words[4];
        rounds.saved = -2;
        if (bytes.size() == sizeof words)
        {
            std::memcpy(words, bytes.data(), sizeof words);
            if (words[0] == words[1] && words[1] == words[2] && words[2] == words[3])
                rounds.saved = words[0];
        }
    }

    rounds.user = -1;
    if (FileExists(folder + "/User.ini"))
    {
        COptionStore options;
        LoadUserFile(options, folder + "/User.ini");
        const char* round = options.FindUser("round");
        const char* padding = options.FindUser("padding");
        rounds.user = -2;
        if (options.Count() == 2 && round && padding && std::strlen(padding) == 200 &&
            std::atoll(padding) == std::atoll(round))
            rounds.user = std::atoll(round);
    }
    return rounds;
}

// The writer's hand history, its older copy first: "hand N" and "game N" for each whole line, the
// lines skipped as torn, and the longest whole line's length.
struct SHistory
{
    std::vector<std::string> entries;
    int32_t skipped = 0;
    size_t longest = 0;
};

SHistory ReadWriterHistory(const std::string& folder)
{
    SHistory history;
    for (const char* name : {"/variable/HandHistory.1.jsonl", "/variable/HandHistory.jsonl"})
    {
        std::vector<SHistoryLine> lines;
        std::vector<std::string> raw;
        int32_t skipped = 0;
        if (!std::filesystem::exists(folder + name) || !ReadHandHistory(folder + name, lines, &skipped, &raw))
            continue;
        history.skipped += skipped;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            history.entries.push_back(lines[i].isGame ? "game " + std::to_string(lines[i].game.game)
                                                      : "hand " + std::to_string(lines[i].hand.game));
            history.longest = std::max(history.longest, raw[i].size());
        }
    }
    return history;
}

// After a trial the history holds what it held before, then both lines of every completed round,
// then none, one or both lines of the round being written at the cut, in that order, each once; a
// move to the older copy may drop the oldest lines, but never more than an older copy's worth.
// A line torn by the cut is skipped and closed, never joined to the next.
void ExpectHistory(const SHistory& after, const SHistory& before, int64_t done, int64_t first, int trial)
{
    std::vector<std::string> expected = before.entries;
    auto both = [&](int64_t round)
    {
        expected.push_back("hand " + std::to_string(round));
        expected.push_back("game " + std::to_string(round));
    };
    for (int64_t round = first; round <= done; ++round)
        both(round);
    size_t whole = expected.size();
    both(done >= 0 ? done + 1 : first);
    bool matches = false;
    for (size_t end = whole; end <= whole + 2 && !matches; ++end)
        matches = after.entries.size() <= end && std::equal(after.entries.begin(), after.entries.end(),
                                                            expected.begin() + (end - after.entries.size()));
    size_t kept = after.longest ? kHandHistoryLimit / 2 / after.longest : 0;
    // where the history parts from the whole rounds expected (aligned at their ends)
    size_t offset = whole >= after.entries.size() ? whole - after.entries.size() : 0, differs = 0;
    while (differs < after.entries.size() && offset + differs < expected.size() &&
           after.entries[differs] == expected[offset + differs])
        ++differs;
    EXPECT_TRUE(matches && after.entries.size() >= std::min(whole, kept))
        << "HandHistory.jsonl after trial " << trial << ": " << after.entries.size() << " whole lines for "
        << whole << " expected (or up to 2 more of the round cut); line " << differs << " is "
        << (differs < after.entries.size() ? after.entries[differs] : "-") << " for "
        << (offset + differs < expected.size() ? expected[offset + differs] : "-");
    EXPECT_LE(after.skipped, before.skipped + 1) << "more than one torn line in trial " << trial;
}

// The last "done N" line of the writer, or -1.
int64_t LastDone(const std::string& output)
{
    int64_t last = -1;
    size_t at = 0;
    while ((at = output.find("done ", at)) != std::string::npos)
    {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            break; // a line cut by the kill is not a completed round
        last = std::atoll(output.c_str() + at + 5);
        at = end;
    }
    return last;
}

void ExpectOldOrNew(const char* file, int64_t value, int64_t before, int64_t done, int64_t first, int trial)
{
    // after the trial: the last round completed, or the one after it (being written at the cut);
    // with no round completed: the file as it was, or the trial's first round
    int64_t oldValue = done >= 0 ? done : before;
    int64_t newValue = done >= 0 ? done + 1 : first;
    EXPECT_TRUE(value == oldValue || value == newValue)
        << file << " holds " << value << " after trial " << trial << " (expected " << oldValue << " or "
        << newValue << "; -1 lost, -2 torn)";
}

} // namespace

TEST(PowerCut, EverySavedFileIsOldOrNewAfterAKill)
{
    CScratchFolder scratch(ScratchParent());
    std::mt19937 random(20261213);
    const int kRounds = 40;
    // a first complete run gives every file a first version
    SChildRequest request;
    request.program = POWERCUT_WRITER_PROGRAM;
    request.arguments = {scratch.Path(), "1", "1"};
    SChildResult first = RunChild(request);
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.errors;
    SRounds before = WriterRounds(scratch.Path());
    ASSERT_EQ(before.journal, 1);
    ASSERT_EQ(before.user, 1);
    SHistory history = ReadWriterHistory(scratch.Path());
    ASSERT_EQ(history.entries, (std::vector<std::string>{"hand 1", "game 1"}));

    int cuts = 0;
    for (int trial = 0; trial < Trials() && !HasFailure(); ++trial)
    {
        int64_t firstRound = 100 + int64_t(trial) * 100;
        request.arguments = {scratch.Path(), std::to_string(firstRound), std::to_string(kRounds)};
        request.environment = PowerCutEnvironment(kRounds * 3, random(), scratch.File("cuts.log"));
        SChildResult run = RunChild(request);
        cuts += run.signal == SIGKILL;
        int64_t done = LastDone(run.output);
        if (run.exited)
        {
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            EXPECT_EQ(done, firstRound + kRounds - 1);
        }
        SRounds after = WriterRounds(scratch.Path());
        ExpectOldOrNew("Journal.dat", after.journal, before.journal, done, firstRound, trial);
        ExpectOldOrNew("GameSettings.dat", after.settings, before.settings, done, firstRound, trial);
        ExpectOldOrNew("HighScores.dat", after.scores, before.scores, done, firstRound, trial);
        ExpectOldOrNew("Save.dat", after.saved, before.saved, done, firstRound, trial);
        ExpectOldOrNew("User.ini", after.user, before.user, done, firstRound, trial);
        SHistory historyAfter = ReadWriterHistory(scratch.Path());
        ExpectHistory(historyAfter, history, done, firstRound, trial);
        history = std::move(historyAfter);
        before = after;
    }
    std::printf("writer: %d trials, %d cut by a kill inside a write, %zu history lines kept, %d torn:\n%s",
                Trials(), cuts, history.entries.size(), history.skipped,
                PowerCutSummary(scratch.File("cuts.log")).c_str());
    EXPECT_GT(cuts, 0) << "no trial was cut: the preloaded library did not act";
}

TEST(PowerCut, TheGameRestartsWithItsMetersAfterAKill)
{
    CScratchFolder scratch(ScratchParent());
    std::mt19937 random(777);
    const std::string userText = "[fullscreen]=[0]\r\n[bpp]=[32]\r\n[ThreadPrioritySetting]=[normal]\r\n";
    ASSERT_TRUE(WriteTextFile(scratch.File("User.ini"), userText));
    SChildRequest request;
    request.program = TIDEWICK_GAME_PROGRAM;
    request.folder = scratch.Path();
    request.environment = {"TIDEWICK_VIDEO=null", "ALSOFT_DRIVERS=null"};
    SChildResult clean = RunChild(request);
    ASSERT_TRUE(clean.exited && clean.exitCode == 0) << clean.output << clean.errors;
    const std::string journalPath = scratch.File("variable/Journal.dat");
    const std::string settingsPath = scratch.File("variable/GameSettings.dat");
    int32_t launches = JournalFileTotal(journalPath, "Game Launches");
    ASSERT_EQ(launches, 1);
    std::vector<float> settings, read;
    ASSERT_TRUE(ReadSettings(settingsPath, settings));
    long runUs = long(clean.seconds * 1e6);

    int cuts = 0, kills = 0;
    for (int trial = 0; trial < Trials() && !HasFailure(); ++trial)
    {
        SChildRequest cut = request;
        // half the trials die inside a file write, half at a random moment of the whole run
        if (trial % 2 == 0)
        {
            cut.environment = PowerCutEnvironment(6, random(), scratch.File("cuts.log"));
            cut.environment.push_back("TIDEWICK_VIDEO=null");
            cut.environment.push_back("ALSOFT_DRIVERS=null");
        }
        else
            cut.killAfterMicroseconds = long(random() % uint32_t(std::max(1L, runUs + runUs / 4)));
        SChildResult run = RunChild(cut);
        cuts += trial % 2 == 0 && run.signal == SIGKILL;
        kills += trial % 2 == 1 && run.signal == SIGKILL;
        if (run.exited)
        {
            ASSERT_EQ(run.exitCode, 0) << run.errors;
        }

        int32_t now = JournalFileTotal(journalPath, "Game Launches");
        EXPECT_TRUE(now == launches || now == launches + 1)
            << "Journal.dat holds " << now << " launches after trial " << trial << ", was " << launches
            << " (-1 lost, -2 torn)";
        launches = now;
        EXPECT_TRUE(ReadSettings(settingsPath, read))
            << "GameSettings.dat lost or torn after trial " << trial;
        EXPECT_EQ(read, settings) << "the payout meters changed after trial " << trial;
        COptionStore options;
        LoadUserFile(options, scratch.File("User.ini"));
        EXPECT_TRUE(options.FindUser("bpp") && std::strcmp(options.FindUser("bpp"), "32") == 0 &&
                    options.FindUser("ThreadPrioritySetting"))
            << "User.ini lost or torn after trial " << trial << ":\n"
            << ReadTextFile(scratch.File("User.ini"));
    }
    // the game starts again from what the cuts left and counts on from there
    SChildResult after = RunChild(request);
    ASSERT_TRUE(after.exited && after.exitCode == 0) << after.errors;
    EXPECT_EQ(JournalFileTotal(journalPath, "Game Launches"), launches + 1);
    std::printf("game: %d trials, %d cut inside a write, %d killed at a random moment:\n%s", Trials(), cuts,
                kills, PowerCutSummary(scratch.File("cuts.log")).c_str());
    EXPECT_GT(cuts, 0);
}

TEST(PowerCut, TheSimulatorKeepsItsMoneyAfterAKill)
{
    CScratchFolder scratch(ScratchParent());
    std::mt19937 random(4242);
    const std::string ledgerPath = scratch.File("money.ledger");
    SChildRequest request = ShellRequest(scratch.Path(), ledgerPath);
    std::string coins;
    for (int i = 0; i < 30; ++i)
        coins += "coin 5\n";
    int32_t credit = 0;
    int cuts = 0;
    for (int trial = 0; trial < Trials() && !HasFailure(); ++trial)
    {
        SChildRequest cut = request;
        cut.input = coins + "quit\n";
        cut.environment = PowerCutEnvironment(40, random(), scratch.File("cuts.log"));
        SChildResult run = RunChild(cut);
        cuts += run.signal == SIGKILL;
        // the last credit the simulator confirmed: every confirmed coin is on disk
        int32_t confirmed = credit;
        size_t at = 0;
        while ((at = run.output.find("credit ", at)) != std::string::npos)
        {
            if (run.output.find('\n', at) == std::string::npos)
                break;
            confirmed = std::atoi(run.output.c_str() + at + 7);
            at += 7;
        }
        SLedger ledger;
        bool existed = false;
        std::string error;
        ASSERT_TRUE(ReadLedger(ledgerPath, ledger, existed, error)) << "trial " << trial << ": " << error;
        ASSERT_TRUE(existed) << "the ledger was lost in trial " << trial;
        EXPECT_TRUE(ledger.credit == confirmed || ledger.credit == confirmed + 5)
            << "ledger credit " << ledger.credit << " after trial " << trial << ", confirmed " << confirmed;
        credit = ledger.credit;
    }
    SChildRequest status = request;
    status.input = "status\nquit\n";
    SChildResult after = RunChild(status);
    ASSERT_TRUE(after.exited && after.exitCode == 0) << after.errors;
    EXPECT_NE(after.output.find("credit " + std::to_string(credit) + " bank 0"), std::string::npos)
        << after.output;
    std::printf("simulator: %d trials, %d cut inside a write:\n%s", Trials(), cuts,
                PowerCutSummary(scratch.File("cuts.log")).c_str());
    EXPECT_GT(cuts, 0);
}
