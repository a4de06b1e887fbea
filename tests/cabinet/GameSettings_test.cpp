/*
 * Checks how the payout meters are kept in GameSettings.dat, from a plain round trip to files that
 * are broken, unreadable or randomly altered. SaveGameSettings and LoadGameSettings move values
 * between the global payoutMeters and the file, while ComposeGameSettings and ParseGameSettings
 * handle the bytes alone, which lets a test build a bad file or ask for the exact verdict. A file
 * that is refused or cannot be read gives default meters and is moved aside under a new suffix,
 * and the tests follow this through the log line, the files left behind and a count of start hook
 * calls.
 */
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/GameSettings.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace
{

std::string SettingsPath()
{
    return engineCore.GetVariableFolder() + "/GameSettings.dat";
}

// A failed read is not reported here; it shows only when the caller compares the bytes.
std::vector<uint8_t> ReadSettingsBytes()
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(SettingsPath(), bytes);
    return bytes;
}

// Counts calls of the hook that SetUp puts on the first meter, "Main". A load that falls back to
// defaults runs it once, an accepted load not at all.
int startHookCalls = 0;

class GameSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fresh object also drops any hook, so the hook has to be set after this line.
        payoutMeters = CPayoutMeters();
        payoutMeters.groups[0].meters[0].startHook = [](const char*) { ++startHookCalls; };
        startHookCalls = 0;
    }
    void TearDown() override { payoutMeters = CPayoutMeters(); }
    CScratchFolder scratch;
};

} // namespace

TEST_F(GameSettingsTest, RoundTripsUnderDifferentKeys)
{
    payoutMeters.SetMeter("Main", -1234.5f);
    // Values are stored 64 to a group, so this is index 323: group 5, meter 3.
    payoutMeters.values[5 * 64 + 3] = 77.25f; // a slot with no meter defined is kept as well
    engineCore.SetRandomSeed(11);
    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> first = ReadSettingsBytes();
    // The key length is stored low byte first in bytes 4 and 5. The rest of the file takes 4136
    // bytes, so a valid file has between 4168 and 4391.
    uint32_t keyLength = first[4] | first[5] << 8;
    EXPECT_GE(keyLength, 32u);
    EXPECT_LE(keyLength, 255u);
    EXPECT_EQ(first.size(), 4136u + keyLength);

    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> second = ReadSettingsBytes();
    // The same values are saved twice without seeding again, so the second file gets a different
    // key and its bytes differ.
    EXPECT_NE(first, second);

    for (const std::vector<uint8_t>& bytes : {first, second})
    {
        ASSERT_TRUE(WriteFileSafely(SettingsPath(), bytes));
        // Both values are cleared before each load, so a load that changed nothing would be
        // noticed.
        payoutMeters.SetMeter("Main", 0.0f);
        payoutMeters.values[5 * 64 + 3] = 0.0f;
        EXPECT_TRUE(LoadGameSettings());
        EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -1234.5f);
        EXPECT_FLOAT_EQ(payoutMeters.values[5 * 64 + 3], 77.25f);
    }
    EXPECT_EQ(startHookCalls, 0);
}

TEST_F(GameSettingsTest, RangeLimitsApplyOnLoadAndSave)
{
    float settings[kMeterValueCount] = {};
    settings[0] = -9000.0f; // below the floor of "Main"
    ASSERT_TRUE(WriteFileSafely(SettingsPath(), ComposeGameSettings(settings)));
    EXPECT_TRUE(LoadGameSettings());
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -5000.0f);

    // Written straight into the array, which leaves the floor of -5000 for the save to apply.
    payoutMeters.values[0] = -7000.0f;
    ASSERT_TRUE(SaveGameSettings());
    float read[kMeterValueCount];
    std::string error;
    std::vector<uint8_t> bytes = ReadSettingsBytes();
    // Parsed directly, because LoadGameSettings applies the floor itself and would hide a -7000
    // left in the file.
    ASSERT_EQ(ParseGameSettings(bytes.data(), bytes.size(), read, error), SETTINGS_ACCEPTED);
    EXPECT_FLOAT_EQ(read[0], -5000.0f);
}

TEST_F(GameSettingsTest, ShortForeignOrBrokenFilesAreMovedAsideAndGiveDefaults)
{
    payoutMeters.SetMeter("Main", -300.0f);
    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> valid = ReadSettingsBytes();
    // The low byte is enough, as a key is at most 255 bytes long.
    uint32_t keyLength = valid[4];

    // The expected verdict also decides the suffix of the kept copy: ".damaged" or ".foreign".
    struct SCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        ESettingsParse result;
    };
    std::vector<SCase> cases;
    cases.push_back({"short", std::vector<uint8_t>(valid.begin(), valid.end() - 1), SETTINGS_FOREIGN});
    {
        std::vector<uint8_t> bytes = valid;
        // The remainder keeps the new position inside the key: with a key of 40 bytes, 39 becomes
        // 0. Only the position is wrong, not the layout.
        bytes[0] = static_cast<uint8_t>((valid[0] + 1) % keyLength); // another key position
        cases.push_back({"key position", bytes, SETTINGS_FOREIGN});
        bytes = valid;
        bytes[4] = 0x2C;
        bytes[5] = 0x01; // key length 300
        cases.push_back({"key length", bytes, SETTINGS_FOREIGN});
        bytes = valid;
        bytes[0] = bytes[4]; // position equal to the key length
        bytes[1] = 0;
        cases.push_back({"position outside the key", bytes, SETTINGS_FOREIGN});
    }
    {
        // The file is well formed and only a value in it is unusable, so it counts as damaged, not
        // foreign.
        float settings[kMeterValueCount] = {};
        settings[0] = std::numeric_limits<float>::quiet_NaN();
        cases.push_back({"not a number", ComposeGameSettings(settings), SETTINGS_DAMAGED});
    }

    for (const SCase& c : cases)
    {
        engineCore.ResetForTests();
        startHookCalls = 0;
        ASSERT_TRUE(WriteFileSafely(SettingsPath(), c.bytes));
        // Differs from the default of 0, so the fall back to defaults can be seen.
        payoutMeters.SetMeter("Main", 55.0f);
        EXPECT_FALSE(LoadGameSettings()) << c.what;
        EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), 0.0f) << c.what;
        EXPECT_EQ(startHookCalls, 1) << c.what;
        // the next save would replace the file: it is moved aside first, with one line in the log
        bool damaged = c.result == SETTINGS_DAMAGED;
        std::string kept = SettingsPath() + (damaged ? ".damaged" : ".foreign");
        std::string line = engineCore.LastLogLine();
        EXPECT_NE(
            line.find(std::string("[ GameSettings ] ") + (damaged ? "Damaged " : "Not a settings file ")),
            std::string::npos)
            << c.what << ": " << line;
        EXPECT_NE(line.find("; kept as " + kept), std::string::npos) << c.what << ": " << line;
        std::vector<uint8_t> moved;
        EXPECT_TRUE(ReadWholeFile(kept, moved)) << c.what;
        EXPECT_EQ(moved, c.bytes) << c.what;
        EXPECT_FALSE(FileExists(SettingsPath())) << c.what;
        // Removes the kept copy, so that the next case cannot pass on this one's file.
        std::remove(kept.c_str());

        float read[kMeterValueCount] = {};
        std::string error;
        EXPECT_EQ(ParseGameSettings(c.bytes.data(), c.bytes.size(), read, error), c.result) << c.what;
        EXPECT_FALSE(error.empty());
    }

    // a missing file is a first start: defaults, and nothing in the log
    engineCore.ResetForTests();
    startHookCalls = 0;
    EXPECT_FALSE(LoadGameSettings());
    EXPECT_EQ(startHookCalls, 1);
    EXPECT_STREQ(engineCore.LastLogLine(), "");
}

namespace
{

int settingsReadFault = 0, settingsAsideFault = 0;
// Gives the error number to fail with, or 0 for no fault. Names such as
// "GameSettings.dat.unreadable" match too, and any operation other than "read" gets
// settingsAsideFault.
int SettingsFault(const char* operation, const std::string& path)
{
    if (path.find("GameSettings.dat") == std::string::npos)
        return 0;
    return std::string(operation) == "read" ? settingsReadFault : settingsAsideFault;
}

// Clears the global hook even when a failed ASSERT leaves the test early, so later tests do not
// inherit the faults.
struct SSettingsFaults
{
    SSettingsFaults() { safeFileFault = SettingsFault; }
    ~SSettingsFaults() { safeFileFault = nullptr; }
};

} // namespace

// A settings file the game may not read must not put "Main" back to 0 for good (that changes the
// payout band): it is moved aside, or when that fails too, never written over in this run.
TEST_F(GameSettingsTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    payoutMeters.SetMeter("Main", -2200.0f); // band 4
    ASSERT_TRUE(SaveGameSettings());
    const std::vector<uint8_t> saved = ReadSettingsBytes();
    // Held by pointer so that the faults can be lifted before the test ends, for the last load.
    auto faults = std::make_unique<SSettingsFaults>();

    // a folder in the file's place, and a read the disk refuses
    for (int readError : {0, EACCES})
    {
        SCOPED_TRACE(readError);
        engineCore.ResetForTests();
        if (readError == 0)
        {
            // mkdir fails while the file saved above still has this name.
            std::remove(SettingsPath().c_str());
            ASSERT_EQ(mkdir(SettingsPath().c_str(), 0755), 0);
        }
        else
            ASSERT_TRUE(WriteFileSafely(SettingsPath(), saved));
        settingsReadFault = readError;
        settingsAsideFault = 0;
        EXPECT_FALSE(LoadGameSettings());
        std::string line = engineCore.LastLogLine();
        EXPECT_NE(line.find("[ GameSettings ] Cannot read " + SettingsPath()), std::string::npos) << line;
        EXPECT_NE(line.find("kept as " + SettingsPath() + ".unreadable"), std::string::npos) << line;
        // Only the second round has file contents to compare; in the first a folder was moved.
        if (readError != 0)
        {
            std::vector<uint8_t> moved;
            EXPECT_TRUE(ReadWholeFile(SettingsPath() + ".unreadable", moved));
            EXPECT_EQ(moved, saved);
        }
        EXPECT_TRUE(SaveGameSettings()); // a fresh file under the old name
        std::filesystem::remove_all(SettingsPath() + ".unreadable");
    }

    engineCore.ResetForTests();
    settingsReadFault = EACCES;
    // Now moving aside fails as well, so the only copy stays under its own name and the save below
    // must refuse to replace it.
    settingsAsideFault = EROFS;
    ASSERT_TRUE(WriteFileSafely(SettingsPath(), saved));
    EXPECT_FALSE(LoadGameSettings());
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), 0.0f);
    EXPECT_NE(std::string(engineCore.LastLogLine()).find("not written over"), std::string::npos);
    payoutMeters.ChargeGame(100);
    EXPECT_FALSE(SaveGameSettings());
    EXPECT_EQ(ReadSettingsBytes(), saved);
    faults.reset();

    // the next run that can read it finds "Main" where it was
    EXPECT_TRUE(LoadGameSettings());
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -2200.0f);
    EXPECT_EQ(payoutMeters.PayoutBand("Main"), 4);
}

// Parsing must be all or nothing: an accepted file gives finite values only, and a refused one
// leaves the caller's array as it was. The loop ends after 3000 rounds or three seconds, whichever
// comes first.
TEST_F(GameSettingsTest, FuzzedFilesNeverCrash)
{
    payoutMeters.SetMeter("Main", -2500.0f);
    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> valid = ReadSettingsBytes();
    CMutator mutator(4136);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i)
    {
        std::vector<uint8_t> bytes = mutator.Mutate(valid);
        float read[kMeterValueCount];
        // The 1.0 marks untouched slots; any other value after a refusal means that the parser
        // wrote before it had checked everything.
        std::fill(std::begin(read), std::end(read), 1.0f);
        std::string error;
        if (ParseGameSettings(bytes.data(), bytes.size(), read, error) == SETTINGS_ACCEPTED)
        {
            for (float value : read)
                ASSERT_TRUE(std::isfinite(value));
        }
        else
        {
            for (float value : read)
                ASSERT_EQ(value, 1.0f) << "a refused file changed the settings";
        }
    }
}
