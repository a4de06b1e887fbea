// tidewick-admin journal / settings / scores, run as the operator runs them, on files the game's
// own code wrote into a scratch variable folder.
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <sys/wait.h>

namespace
{

using SRun = SCommandResult;

// The arguments are added unquoted, so "journal a b" reaches the program as three words. The error
// file and the data files are named relative to the current folder, so the test's CScratchFolder
// has to exist before this is called.
SRun RunAdmin(const std::string& arguments)
{
    return RunCapturedCommand(std::string(TIDEWICK_BINARY_DIR) + "/tools/admin/tidewick-admin " + arguments,
                              "stderr.txt");
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(AdminCabinetFiles, PrintsWhatTheGameWrote)
{
    CScratchFolder scratch;
    CJournal journalToWrite;
    // The launch and the starts are separate counts: the report must show 2 game plays, not 3,
    // both of them under Level2, the tag for CountGameStart(2).
    journalToWrite.CountGameLaunch();
    journalToWrite.CountGameStart(2);
    journalToWrite.CountGameStart(2);
    ASSERT_TRUE(journalToWrite.Save(nullptr));

    // SaveGameSettings takes no argument and works from the global payoutMeters, so the meters are
    // reset first to drop whatever an earlier test left. One charge of 100 then puts Main at
    // -40.00 in band 3. The second reset keeps that charge out of later tests.
    payoutMeters = CPayoutMeters();
    payoutMeters.ChargeGame(100);
    ASSERT_TRUE(SaveGameSettings());
    payoutMeters = CPayoutMeters();

    CHighScoreTable scores;
    // The quotes in the name tell the two outputs apart: the plain table prints them as they are,
    // JSON has to put a backslash before them.
    scores.Add("ANNA \"Q\"", 42, 0);
    ASSERT_TRUE(scores.Save(nullptr));

    SRun journalRun = RunAdmin("journal");
    EXPECT_EQ(journalRun.status, 0) << journalRun.err;
    EXPECT_TRUE(Has(journalRun.out, "journal version 1")) << journalRun.out;
    EXPECT_TRUE(Has(journalRun.out, "Total Game Plays                   2")) << journalRun.out;
    EXPECT_TRUE(Has(journalRun.out, "  Level2                           2")) << journalRun.out;
    SRun journalJson = RunAdmin("journal --json variable/Journal.dat");
    EXPECT_EQ(journalJson.status, 0);
    EXPECT_TRUE(
        Has(journalJson.out,
            "{\"name\": \"Game Plays\", \"total\": 2, \"tags\": [{\"tag\": \"Level2\", \"value\": 2}]}"))
        << journalJson.out;

    SRun settingsRun = RunAdmin("settings");
    EXPECT_EQ(settingsRun.status, 0) << settingsRun.err;
    EXPECT_TRUE(Has(settingsRun.out, "Main")) << settingsRun.out;
    EXPECT_TRUE(Has(settingsRun.out, "-40.00     3  -5000.00 to none")) << settingsRun.out;
    SRun settingsJson = RunAdmin("settings --json");
    EXPECT_TRUE(
        Has(settingsJson.out, "\"value\": -40.00, \"band\": 3, \"minimum\": -5000.00, \"maximum\": null"))
        << settingsJson.out;

    SRun scoresRun = RunAdmin("scores");
    EXPECT_EQ(scoresRun.status, 0) << scoresRun.err;
    EXPECT_TRUE(Has(scoresRun.out, "  1. ANNA \"Q\"")) << scoresRun.out;
    SRun scoresJson = RunAdmin("scores --json");
    EXPECT_TRUE(Has(scoresJson.out, "{\"name\": \"ANNA \\\"Q\\\"\", \"score\": 42,")) << scoresJson.out;
}

TEST(AdminCabinetFiles, RefusesDamagedForeignAndMissingFiles)
{
    CScratchFolder scratch;
    CJournal journalToWrite;
    ASSERT_TRUE(journalToWrite.Save(nullptr));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile("variable/Journal.dat", bytes));
    // Losing a single byte must be enough to have the journal refused. The vector must not be
    // empty here, since size() - 1 would wrap round to a huge size.
    bytes.resize(bytes.size() - 1);
    ASSERT_TRUE(WriteFileSafely("cut.dat", bytes));
    ASSERT_TRUE(WriteTextFile("text.dat", "this is not a file of the game, only some text\n"));

    // Status 1 means the file could not be used, status 2 that the command line was wrong. The
    // undamaged journal doubles as the foreign file for "settings", and missing.dat is never
    // written.
    struct SCase
    {
        const char* arguments;
        int exitCode;
        const char* message;
    } cases[] = {
        {"journal cut.dat", 1, "a damaged journal"},
        {"journal text.dat", 1, "not a Tidewick journal"},
        {"settings variable/Journal.dat", 1, "not a Tidewick settings file"},
        {"scores text.dat", 1, "damaged high-score file"},
        {"scores missing.dat", 1, "cannot read"},
        {"scores --csv", 2, "unknown option"},
        {"journal a b", 2, "only one file"},
    };
    for (const SCase& c : cases)
    {
        SRun run = RunAdmin(c.arguments);
        EXPECT_EQ(run.status, c.exitCode) << c.arguments;
        EXPECT_EQ(run.out, "") << c.arguments; // no numbers at all from a file that is not whole
        EXPECT_TRUE(Has(run.err, c.message)) << c.arguments << ": " << run.err;
    }
    // This test saves no settings file, so help has to be answered without one.
    EXPECT_EQ(RunAdmin("settings --help").status, 0);
}
