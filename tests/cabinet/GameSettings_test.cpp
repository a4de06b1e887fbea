/*
 * Checks that the payout meters survive a trip through the settings file and that an unusable file
 * puts them back to defaults. The fixture gives each test a scratch folder and fresh global meters
 * with a counting start hook. The tests save or compose a file there, alter the meters or the
 * bytes, load again and compare. ParseGameSettings is also called directly where the plain true or
 * false from LoadGameSettings tells too little.
 */
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/GameSettings.h"
#include "tests/cabinet/Mutator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

std::string SettingsPath()
{
    return engineCore.GetVariableFolder() + "/GameSettings.dat";
}

std::vector<uint8_t> ReadSettingsBytes()
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(SettingsPath(), bytes);
    return bytes;
}

// Lives outside the fixture because the lambda in SetUp captures nothing and so can reach no
// member; SetUp zeroes it for each test.
int startHookCalls = 0;

class GameSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
    payoutMeters.values[5 * 64 + 3] = 77.25f; // a slot with no meter defined is kept as well
    engineCore.SetRandomSeed(11);
    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> first = ReadSettingsBytes();
    uint32_t keyLength = first[4] | first[5] << 8;
    EXPECT_GE(keyLength, 32u);
    EXPECT_LE(keyLength, 255u);
    // Only the key makes the size vary: a key of 32 bytes gives 4168 bytes in all.
    EXPECT_EQ(first.size(), 4136u + keyLength);

    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> second = ReadSettingsBytes();
    // The meters did not change between the two saves, so the difference comes from the key.
    EXPECT_NE(first, second);

    for (const std::vector<uint8_t>& bytes : {first, second})
    {
        ASSERT_TRUE(WriteFileSafely(SettingsPath(), bytes));
        // Overwritten first, so that a load that restored nothing would fail the checks below.
        payoutMeters.SetMeter("Main", 0.0f);
        payoutMeters.values[5 * 64 + 3] = 0.0f;
        EXPECT_TRUE(LoadGameSettings());
        EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -1234.5f);
        EXPECT_FLOAT_EQ(payoutMeters.values[5 * 64 + 3], 77.25f);
    }
    // A successful load must leave the start hook alone; a refused one calls it once, as the
    // broken files further down show.
    EXPECT_EQ(startHookCalls, 0);
}

TEST_F(GameSettingsTest, RangeLimitsApplyOnLoadAndSave)
{
    float settings[kMeterValueCount] = {};
    settings[0] = -9000.0f; // below the floor of "Main"
    ASSERT_TRUE(WriteFileSafely(SettingsPath(), ComposeGameSettings(settings)));
    EXPECT_TRUE(LoadGameSettings());
    EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), -5000.0f);

    // Written straight into the array, past SetMeter, so the limit has to be applied by the save.
    payoutMeters.values[0] = -7000.0f;
    ASSERT_TRUE(SaveGameSettings());
    float read[kMeterValueCount];
    std::string error;
    std::vector<uint8_t> bytes = ReadSettingsBytes();
    // Parsed directly, since LoadGameSettings applies the limit too and would hide a value below
    // it in the file.
    ASSERT_EQ(ParseGameSettings(bytes.data(), bytes.size(), read, error), SETTINGS_ACCEPTED);
    EXPECT_FLOAT_EQ(read[0], -5000.0f);
}

TEST_F(GameSettingsTest, MissingShortForeignOrBrokenFilesGiveDefaults)
{
    payoutMeters.SetMeter("Main", -300.0f);
    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> valid = ReadSettingsBytes();
    uint32_t keyLength = valid[4];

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
        // The modulo keeps the position inside the key (39 becomes 0 with 40 key bytes), so a
        // range check alone cannot refuse this file.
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
        float settings[kMeterValueCount] = {};
        // The composed file is well formed apart from this value, hence damaged and not foreign.
        settings[0] = std::numeric_limits<float>::quiet_NaN();
        cases.push_back({"not a number", ComposeGameSettings(settings), SETTINGS_DAMAGED});
    }

    for (const SCase& c : cases)
    {
        engineCore.ResetForTests();
        startHookCalls = 0;
        ASSERT_TRUE(WriteFileSafely(SettingsPath(), c.bytes));
        // A value other than the default, so that the 0 below proves the refused load reset the
        // meter.
        payoutMeters.SetMeter("Main", 55.0f);
        EXPECT_FALSE(LoadGameSettings()) << c.what;
        EXPECT_FLOAT_EQ(payoutMeters.MeterValue("Main"), 0.0f) << c.what;
        EXPECT_EQ(startHookCalls, 1) << c.what;
        // only a file of ours with a broken value is worth a log line
        EXPECT_EQ(std::string(engineCore.LastLogLine()).empty(), c.result != SETTINGS_DAMAGED) << c.what;

        float read[kMeterValueCount] = {};
        std::string error;
        EXPECT_EQ(ParseGameSettings(c.bytes.data(), c.bytes.size(), read, error), c.result) << c.what;
        EXPECT_FALSE(error.empty());
    }

    std::remove(SettingsPath().c_str());
    startHookCalls = 0;
    EXPECT_FALSE(LoadGameSettings());
    EXPECT_EQ(startHookCalls, 1);
}

TEST_F(GameSettingsTest, FuzzedFilesNeverCrash)
{
    payoutMeters.SetMeter("Main", -2500.0f);
    ASSERT_TRUE(SaveGameSettings());
    std::vector<uint8_t> valid = ReadSettingsBytes();
    CMutator mutator(4136);
    auto start = std::chrono::steady_clock::now();
    // Stops after 3000 rounds or three seconds, whichever comes first, so a slow machine tries
    // fewer mutations.
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i)
    {
        std::vector<uint8_t> bytes = mutator.Mutate(valid);
        float read[kMeterValueCount];
        // A marker value: a refused file must leave the caller's array untouched, so each element
        // has to be 1 still.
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
