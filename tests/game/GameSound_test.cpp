// What the speakers get from the real game: the game loop with the real scene, menu and table, a
// scripted comma-dialect platform and a player's clicks, on virtual time, its sound sent through the
// operator's setting TIDEWICK_AUDIO_WAV into a WAV file that keeps up with the game frame by frame.
// A whole menu minute (the pirate's greeting, coins, the rules, the hall of fame) and a clicked
// match (name entry, the cut, a minute and a half of hands) must never reach full scale, and the
// music, wherever it plays alone, must sit at its level. The recordings stay in <build>/sound/ for
// sox. Skips when the media set was not built. Also the operator's sound test with --levels.
#include "app/EngineCore.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/PlatformLink.h"
#include "game/GameLoop.h"
#include "media/AudioDevice.h"
#include "media/MediaLibrary.h"
#include "media/Sound.h"
#include "platform/AudioOut.h"
#include "poker/ActionCode.h"
#include "poker/GameState.h"
#include "poker/TableState.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/ScreensEnvironment.h"
#include "tests/support/AudioLevels.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

using ScreensEnvironment::Item;
using ScreensEnvironment::NowMs;

// The music is mastered to -20 LUFS (assets/gen/sounds.py) and the output turns it down by its
// master gain.
const double kMusicFileLufs = -20.0;

std::atomic<int32_t> platformCredit{0};

SPeerStep Answer(const std::string& command)
{
    if (command == "CGET\r\n")
        return {"CTEL," + std::to_string(platformCredit.load()) + "\r\n"};
    if (command == "BGET\r\n" || command.rfind("BADD,", 0) == 0)
        return {"BTEL,0\r\n"};
    if (command.rfind("CUSE,", 0) == 0)
    {
        platformCredit -= std::atoi(command.c_str() + 5);
        return {"CTEL," + std::to_string(platformCredit.load()) + "\r\n"};
    }
    return {};
}

// What the player does, decided once a frame from the time the screen has been shown.
struct SPlayer
{
    std::function<void(int64_t menuMs)> onMenu; // the menu, from when it was first seen
    int64_t tableMs = 0;                        // how long the match goes on before the game is ended
};

struct SRun
{
    SPlayer player;
    int64_t screenSinceMs = -1;
    int64_t tableSinceMs = -1; // first seen; the table hands over to other screens between rungs
    int32_t screen = -1;
    int32_t framesOnScreen = 0;
    bool pressed = false;
    int32_t quietFrames = 0; // frames before the next press at the table
    int32_t turns = 0;
    std::vector<std::pair<int64_t, bool>> effectsByFrame; // (ms, a sound other than the music plays)
    bool caughtUp = true;
} run;

// Presses at a design position (the null driver's window is 800 x 600, as the design).
void PressAt(float x, float y)
{
    ScreensEnvironment::Press(int32_t(x), int32_t(y));
    run.pressed = true;
}

void PressItem(const char* row)
{
    if (CImage2D* item = Item(row))
    {
        ScreensEnvironment::PressOn(item);
        run.pressed = true;
    }
}

void TypeName(int32_t frame)
{
    static const char kName[] = "SOUND";
    static const float kRowX[10] = {80, 152, 213, 290, 358, 432, 499, 580, 654, 723};
    static const float kLastRowX[6] = {80, 152, 220, 290, 358, 432};
    const int32_t firstKey = 50; // the panel is in after a second
    if (frame < firstKey || (frame - firstKey) % 3 != 0)
        return;
    int32_t key = (frame - firstKey) / 3;
    if (key < int32_t(sizeof kName) - 1)
    {
        int index = kName[key] - 'A';
        float x = index < 20 ? kRowX[index % 10] : kLastRowX[index - 20];
        PressAt(x, index < 10 ? 400.0f : index < 20 ? 475.0f : 550.0f);
    }
    else if (key == int32_t(sizeof kName) - 1 + 5)
        PressAt(694, 550); // ENTER
}

// At the table: the cut is pressed, and at each turn the player checks, else calls, and raises
// every third turn it can.
void PlayTable()
{
    const STableState& t = tableState;
    if (run.quietFrames > 0)
    {
        --run.quietFrames;
        return;
    }
    if (t.state == TABLE_CUT)
    {
        PressAt(400, 330);
        run.quietFrames = 25;
        return;
    }
    if (t.state != TABLE_PLAYER_TURN)
        return;
    auto shown = [&](int32_t code) { return t.buttons[code - ACTION_RAISE].shown; };
    int32_t choice = run.turns % 3 == 2 && shown(ACTION_RAISE) ? ACTION_RAISE
                     : shown(ACTION_CHECK)                     ? ACTION_CHECK
                     : shown(ACTION_CALL)                      ? ACTION_CALL
                                                               : 0;
    if (!choice)
        return;
    const SButtonPlace& button = t.buttons[choice - ACTION_RAISE];
    PressAt(button.left + button.width / 2, button.top + button.height / 2);
    ++run.turns;
    run.quietFrames = 12;
}

// Whether a sound of the scene other than the music is playing.
bool EffectsPlaying()
{
    for (const SMediaInstance& instance : mediaLibrary.Instances())
        if (instance.kind == MEDIA_SOUND && instance.object.sound &&
            std::string(instance.rowName) != "Loop.1#Music" && instance.object.sound->IsPlaying())
            return true;
    return false;
}

// After every frame: the recording catches up with the frame, then the player acts.
bool OnFrame()
{
    run.caughtUp = AudioOut::CatchUp(5000) && run.caughtUp;
    run.effectsByFrame.push_back({NowMs(), EffectsPlaying()});
    if (run.pressed)
    {
        ScreensEnvironment::Release();
        run.pressed = false;
    }
    if (gameState.screenMode != run.screen)
    {
        run.screen = gameState.screenMode;
        run.screenSinceMs = NowMs();
        run.framesOnScreen = 0;
    }
    ++run.framesOnScreen;
    const int64_t onScreenMs = NowMs() - run.screenSinceMs;
    switch (gameState.screenMode)
    {
        case SCREEN_MENU:
            if (run.player.onMenu)
                run.player.onMenu(onScreenMs);
            break;
        case SCREEN_NAME_ENTRY:
            TypeName(run.framesOnScreen);
            break;
        case SCREEN_TABLE:
            if (run.tableSinceMs < 0)
                run.tableSinceMs = NowMs();
            if (NowMs() - run.tableSinceMs >= run.player.tableMs)
                engineCore.quitRequested = true; // the operator ends the game: enough heard
            else
                PlayTable();
            break;
        default:
            break;
    }
    return true;
}

struct SRecording
{
    AudioTest::SStereo sound;
    SAudioLevels levels;
    std::vector<bool> musicAlone; // per 100 ms step: only the music played in and around it
};

class GameSoundTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { opened = ScreensEnvironment::OpenDevices(BACKEND_NULL); }
    static void TearDownTestSuite() { ScreensEnvironment::Close(); }

    void SetUp() override
    {
        if (!opened)
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(2000);
        highScoreTable.SetCapacity(10);
        run = SRun();
    }

    void TearDown() override
    {
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(0);
        CPlatformCommunicationProtocols::SetPortsForTests(0, 0);
        engineCore.quitRequested = false;
    }

    // Runs the game loop with `player`, its sound recorded through TIDEWICK_AUDIO_WAV into
    // <build>/sound/NAME.wav.
    SRecording Record(const std::string& name, const SPlayer& player)
    {
        SRecording recording;
        const std::string folder = std::string(TIDEWICK_BINARY_DIR) + "/sound";
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name + ".wav";
        run.player = player;

        // the game's audio device, opened on the speakers with the operator's setting in place
        audioDevice.Stop();
        setenv("TIDEWICK_AUDIO_WAV", path.c_str(), 1);
        AudioOut::SelectOutput(AUDIO_OUTPUT_SPEAKERS);
        EXPECT_TRUE(audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND));
        unsetenv("TIDEWICK_AUDIO_WAV");
        EXPECT_EQ(AUDIO_OUTPUT_WAV_FILE, AudioOut::OpenedKind());
        const int64_t startMs = NowMs();

        CFakeTcpPeer peer(Answer);
        CPlatformCommunicationProtocols::SetPortsForTests(peer.port, peer.port);
        EXPECT_TRUE(platformLink.Attach(3));
        videoDevice.TogglePostFrameCallback(OnFrame);
        RunGameLoop();
        videoDevice.TogglePostFrameCallback(OnFrame);
        platformLink.Detach();
        peer.Join();

        // the scene is torn down: closing the device closes the output and completes the file
        audioDevice.Stop();
        EXPECT_FALSE(AudioOut::IsOpen());
        EXPECT_TRUE(run.caughtUp) << "the recording fell behind the game";
        recording.levels = AudioOut::Levels();
        EXPECT_TRUE(AudioTest::ReadWav(path, recording.sound));
        AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
        audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND);

        // a step counts as the music alone when no other sound played from a frame before it to a
        // frame after it
        const size_t steps = recording.sound.left.size() / AudioLevels::kStepFrames;
        recording.musicAlone.assign(steps, true);
        for (const auto& [ms, effects] : run.effectsByFrame)
        {
            if (!effects)
                continue;
            int64_t at = ms - startMs;
            for (int64_t step = (at - 80) / 100; step <= (at + 80) / 100; ++step)
                if (step >= 0 && step < int64_t(steps))
                    recording.musicAlone[size_t(step)] = false;
        }
        std::printf("%s: %s\n", path.c_str(), AudioOut::DescribeLevels(recording.levels).c_str());
        return recording;
    }

    // The checks both recordings must pass.
    static void ExpectClean(const SRecording& recording, double minimumSeconds)
    {
        const AudioTest::SStereo& sound = recording.sound;
        ASSERT_GE(double(sound.left.size()) / 44100, minimumSeconds);
        EXPECT_EQ(0u, AudioLevels::FullScaleSamples(sound));
        EXPECT_EQ(0u, recording.levels.clipped);
        // the master gain leaves the game's own mix its headroom: the limiter is a last resort that
        // touches it rarely and by less than can be heard, so the music never pumps
        EXPECT_LT(double(recording.levels.limitedFrames), 0.01 * double(recording.levels.frames));
        EXPECT_GT(recording.levels.deepestGain, std::pow(10.0, -1.0 / 20.0));

        size_t aloneBlocks = 0;
        auto musicAlone = [&](size_t step)
        {
            for (size_t s = step; s < step + AudioLevels::kStepsPerBlock; ++s)
                if (s >= recording.musicAlone.size() || !recording.musicAlone[s])
                    return false;
            ++aloneBlocks;
            return true;
        };
        const double musicLufs = AudioLevels::Loudness(sound, musicAlone);
        const double wanted = kMusicFileLufs + AudioOut::MasterGainDb();
        std::printf("the music alone (%.1f s of it): %.2f LUFS, wanted %.2f; the whole: %.2f LUFS\n",
                    double(aloneBlocks) / 10, musicLufs, wanted, AudioLevels::Loudness(sound));
        EXPECT_GE(aloneBlocks, 100u) << "less than ten seconds of the music alone to measure";
        EXPECT_NEAR(wanted, musicLufs, 2.0);
    }

    static bool opened;
    CScratchFolder scratch; // the variable folder the game loop saves into
};
bool GameSoundTest::opened = false;

// A new player's menu minute: the greeting and the bubbles, a coin at 10 s, the rules at 20 s (they
// close by themselves), the hall of fame at 40 s, another coin at 50 s, and MENU at 60 s.
TEST_F(GameSoundTest, AMenuMinuteNeverReachesFullScale)
{
    platformCredit = 0;
    SPlayer player;
    player.onMenu = [](int64_t ms)
    {
        auto at = [&](int64_t when) { return ms >= when && ms < when + 40; };
        if (at(10000) || at(50000))
            platformCredit += 100;
        if (at(20000))
            PressItem("RulesButton");
        if (at(40000))
            PressItem("HighScoresButton");
        if (at(60000))
            PressItem("MenuButton");
    };
    SRecording recording = Record("menu-minute", player);
    ExpectClean(recording, 60.0);
}

// A clicked match: PLAY after three seconds of the menu, a name typed, the cut, and a minute and a
// half of hands played by clicking.
TEST_F(GameSoundTest, AClickedMatchNeverReachesFullScale)
{
    platformCredit = 300;
    SPlayer player;
    player.onMenu = [](int64_t ms)
    {
        if (ms >= 3000 && ms < 3040)
            PressItem("PlayButton");
    };
    player.tableMs = 90000;
    SRecording recording = Record("match", player);
    EXPECT_GT(run.turns, 5) << "the match was not played";
    ExpectClean(recording, 90.0);
}

} // namespace

// The operator's sound test prints what went out: a sine at -3 dBFS comes out at -3 dBFS plus the
// master gain, nothing at full scale, and the file holds the same.
TEST(AdminSoundTest, LevelsShowWhatWentOut)
{
    CScratchFolder scratch;
    ASSERT_TRUE(AudioTest::WriteBytes(
        "tone.wav", AudioTest::MakeWav(AudioTest::Sine(1000, 0.5, 44100, 1, 32768 * 0.7079), 1, 44100)));
    const std::string admin = std::string(TIDEWICK_BINARY_DIR) + "/tools/admin/tidewick-admin";
    ASSERT_EQ(0, std::system((admin + " soundtest --levels --out out.wav tone.wav >said.txt 2>&1").c_str()));
    const std::string said = ReadTextFile(scratch.File("said.txt"));
    const size_t at = said.find("levels: ");
    ASSERT_NE(std::string::npos, at) << said;
    double seconds = 0, peakDb = 0;
    ASSERT_EQ(2, std::sscanf(said.c_str() + at, "levels: %lf s, peak %lf dBFS", &seconds, &peakDb)) << said;
    EXPECT_NEAR(-3.0 + CAudioMaster::kDefaultGainDb, peakDb, 0.05) << said;
    EXPECT_NE(std::string::npos, said.find(", 0 samples at full scale;")) << said;
    AudioTest::SStereo out;
    ASSERT_TRUE(AudioTest::ReadWav(scratch.File("out.wav"), out));
    EXPECT_NEAR(seconds, double(out.left.size()) / 44100, 0.05);
    EXPECT_NEAR(-3.0 + CAudioMaster::kDefaultGainDb, AudioLevels::TruePeakDb(out), 0.05);
}
