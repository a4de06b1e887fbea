// The game loop with the real scene, menu and platform link (a scripted comma-dialect platform),
// on virtual time; a scripted match stands in for the table and notes what the loop had recorded
// before it ran. The files the loop saves are watched in the variable folder, so the order of the
// saves is seen as the disk sees it.
#include "app/EngineCore.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/MoneyRecord.h"
#include "cabinet/PayoutMeters.h"
#include "cabinet/PlatformLink.h"
#include "game/GameLoop.h"
#include "screens/SceneSetUp.h"
#include "poker/GameState.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/ScreensEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ScreensEnvironment::Item;
using ScreensEnvironment::NowMs;

const int64_t kMatchMs = 61500; // each scripted match lasts this long

std::atomic<int32_t> platformCredit{0};
// the platform asks the game to end with its first answer after a stake it took
std::atomic<bool> killAfterStake{false};
std::atomic<bool> killDue{false};

SPeerStep Answer(const std::string& command)
{
    if ((command == "CGET\r\n" || command == "BGET\r\n") && killDue.exchange(false))
        return {"KILL\r\n"};
    if (command == "CGET\r\n")
        return {"CTEL," + std::to_string(platformCredit.load()) + "\r\n"};
    if (command == "BGET\r\n")
        return {"BTEL,0\r\n"};
    if (command.rfind("CUSE,", 0) == 0)
    {
        platformCredit -= std::atoi(command.c_str() + 5);
        killDue = killAfterStake.load();
        return {"CTEL," + std::to_string(platformCredit.load()) + "\r\n"};
    }
    return {};
}

// What a scripted match saw when it started.
struct SMatchStart
{
    int32_t totalPlays;              // "Total Game Plays" so far
    int32_t band;                    // the payout band the game state holds
    int32_t bandAfterCharge;         // the band of "Main" once the game was charged
    std::vector<int32_t> levelPlays; // "Game Plays" tagged "Level0" to "Level4"
    int32_t duration;                // "Game Duration" so far
    float mainMeter;                 // the payout meter "Main"
    bool returnedFromMatch;
};

struct SScript
{
    int gamesWanted = 0;      // PLAY this many times, then MENU
    bool quitInMatch = false; // the first match sets the quit flag
    int64_t menuSeenMs = -1;  // when the current menu was first seen
    bool clicked = false;
    bool pressed = false;
    std::vector<SMatchStart> matches;
    std::string variableFolder;
} script;

// Plays the menu as a player would: two seconds after it shows, PLAY (or MENU when enough games
// were played).
bool PlayTheMenu()
{
    if (script.pressed)
    {
        ScreensEnvironment::Release();
        script.pressed = false;
    }
    CImage2D* play = Item("PlayButton");
    if (!play || !play->IsVisible() || gameState.screenMode != SCREEN_MENU)
    {
        script.menuSeenMs = -1;
        script.clicked = false;
        return true;
    }
    if (script.menuSeenMs < 0)
        script.menuSeenMs = NowMs();
    if (script.clicked || NowMs() - script.menuSeenMs < 2000)
        return true;
    bool more = int(script.matches.size()) < script.gamesWanted;
    ScreensEnvironment::PressOn(Item(more ? "PlayButton" : "MenuButton"));
    script.pressed = script.clicked = true;
    return true;
}

std::vector<int32_t> LevelPlays()
{
    std::vector<int32_t> plays;
    for (int band = 0; band < 5; ++band)
        plays.push_back(journal.TagValue("Game Plays", ("Level" + std::to_string(band)).c_str()));
    return plays;
}

void ScriptedMatch()
{
    SMatchStart start;
    start.totalPlays = journal.Total("Total Game Plays");
    start.band = gameState.payoutBand;
    start.bandAfterCharge = payoutMeters.PayoutBand("Main");
    start.levelPlays = LevelPlays();
    start.duration = journal.Total("Game Duration");
    start.mainMeter = payoutMeters.MeterValue("Main");
    start.returnedFromMatch = gameState.returnedFromMatch;
    script.matches.push_back(start);

    gameState.screenMode = SCREEN_TABLE;
    script.menuSeenMs = -1; // the next menu is a new one
    script.clicked = false;
    Clock::AdvanceVirtualClockMs(kMatchMs);
    gameState.newHallOfFameEntry = highScoreTable.Add("WINNER", 100000, 0);
    // an old save file, so that its removal by the saves shows
    WriteTextFile(script.variableFolder + "/Save.dat", "");
    if (script.quitInMatch)
        engineCore.quitRequested = true;
}

// Files replaced (renamed into place) or removed in a folder, in order.
class CFolderWatch
{
public:
    explicit CFolderWatch(const std::string& folder)
    {
        handle = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(handle, folder.c_str(), IN_MOVED_TO | IN_DELETE);
    }
    ~CFolderWatch() { close(handle); }
    std::vector<std::string> Events()
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[8192];
        ssize_t length;
        while ((length = read(handle, buffer, sizeof(buffer))) > 0)
            for (char* at = buffer; at < buffer + length;)
            {
                auto* event = reinterpret_cast<inotify_event*>(at);
                names.push_back(std::string(event->mask & IN_DELETE ? "-" : "") + event->name);
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    int handle = -1;
};

class GameLoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { opened = ScreensEnvironment::OpenDevices(BACKEND_NULL); }
    static void TearDownTestSuite() { ScreensEnvironment::Close(); }

    void SetUp() override
    {
        if (!opened)
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(2000);
        SetMatchRunnerForTests(ScriptedMatch);
        highScoreTable.SetCapacity(10);
        script = SScript();
        script.variableFolder = scratch.File("variable");
        killAfterStake = killDue = false;
        moneyRecord.ForgetForTests();
    }

    void TearDown() override
    {
        SetMatchRunnerForTests(nullptr);
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(0);
        CPlatformCommunicationProtocols::SetPortsForTests(0, 0);
        engineCore.quitRequested = false;
    }

    // Runs the loop against the scripted platform; the platform's commands.
    std::vector<std::string> Run()
    {
        CFakeTcpPeer peer(Answer);
        peer.acceptAgain = true; // a link that settles a stake reads the money on a fresh connection
        CPlatformCommunicationProtocols::SetPortsForTests(peer.port, peer.port);
        EXPECT_TRUE(platformLink.Attach(3));
        videoDevice.TogglePostFrameCallback(PlayTheMenu);
        RunGameLoop();
        videoDevice.TogglePostFrameCallback(PlayTheMenu);
        platformLink.Detach();
        peer.Join();
        return peer.Commands();
    }

    static size_t Stakes(const std::vector<std::string>& commands)
    {
        size_t stakes = 0;
        for (const std::string& command : commands)
            stakes += command == "CUSE,100\r\n";
        return stakes;
    }

    static bool opened;
    CScratchFolder scratch;
};
bool GameLoopTest::opened = false;

TEST_F(GameLoopTest, EachPaidGameIsCountedChargedTimedAndSavedInOrder)
{
    platformCredit = 300;
    script.gamesWanted = 2;
    const int32_t plays = journal.Total("Total Game Plays");
    const int32_t duration = journal.Total("Game Duration");
    const float mainBefore = payoutMeters.MeterValue("Main");
    const int32_t bandBefore = payoutMeters.PayoutBand("Main");
    std::vector<int32_t> levelPlays = LevelPlays();
    std::filesystem::create_directories(script.variableFolder);
    CFolderWatch watch(script.variableFolder);

    std::vector<std::string> commands = Run();

    EXPECT_FALSE(engineCore.quitRequested);
    EXPECT_EQ(Stakes(commands), 2u);
    ASSERT_EQ(script.matches.size(), 2u);
    for (size_t game = 0; game < 2; ++game)
    {
        SCOPED_TRACE("game " + std::to_string(game + 1));
        const SMatchStart& start = script.matches[game];
        // counted and charged before the match, timed after it
        EXPECT_EQ(start.totalPlays, plays + int32_t(game) + 1);
        EXPECT_EQ(start.duration, duration + 61 * int32_t(game));
        EXPECT_LT(start.mainMeter, game == 0 ? mainBefore : script.matches[0].mainMeter);
        EXPECT_EQ(start.returnedFromMatch, game == 1);
        // the band is read before the game is charged, and tags the play
        EXPECT_EQ(start.band, game == 0 ? bandBefore : script.matches[0].bandAfterCharge);
        ++levelPlays[size_t(start.band)];
        EXPECT_EQ(start.levelPlays, levelPlays);
    }
    EXPECT_EQ(journal.Total("Total Game Plays"), plays + 2);
    EXPECT_EQ(journal.Total("Game Duration"), duration + 2 * 61) << "whole seconds of each match";

    // the meters right after the charge, then everything after the match
    const std::vector<std::string> saves = {"GameSettings.dat", "Journal.dat",      "HighScores.dat",
                                            "-Save.dat",        "GameSettings.dat", "Journal.dat"};
    std::vector<std::string> expected = saves;
    expected.insert(expected.end(), saves.begin(), saves.end());
    EXPECT_EQ(watch.Events(), expected);

    // the saved journal holds what the loop counted
    CJournal saved;
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.Total("Total Game Plays"), journal.Total("Total Game Plays"));
    EXPECT_EQ(saved.Total("Game Duration"), journal.Total("Game Duration"));

    EXPECT_TRUE(mediaLibrary.Instances().empty()) << "the scene is torn down";
}

TEST_F(GameLoopTest, LeavingTheMenuPlaysNothing)
{
    platformCredit = 300;
    script.gamesWanted = 0;
    const int32_t plays = journal.Total("Total Game Plays");
    EXPECT_EQ(Stakes(Run()), 0u);
    EXPECT_TRUE(script.matches.empty());
    EXPECT_EQ(journal.Total("Total Game Plays"), plays);
    EXPECT_TRUE(mediaLibrary.Instances().empty());
}

TEST_F(GameLoopTest, TheQuitFlagInAMatchSavesAndEndsWithoutAMenu)
{
    platformCredit = 300;
    script.gamesWanted = 2;
    script.quitInMatch = true;
    const int32_t plays = journal.Total("Total Game Plays");
    Run();
    EXPECT_EQ(script.matches.size(), 1u);
    EXPECT_EQ(journal.Total("Total Game Plays"), plays + 1);
    EXPECT_TRUE(FileExists(script.variableFolder + "/Journal.dat"));
    EXPECT_TRUE(FileExists(script.variableFolder + "/HighScores.dat"));
    EXPECT_TRUE(mediaLibrary.Instances().empty());
}

// The platform took the stake and then asked the game to end: the game is counted, charged and
// saved all the same, and not played.
TEST_F(GameLoopTest, AStakeTakenIsCountedEvenWhenTheGameIsAskedToEnd)
{
    platformCredit = 300;
    script.gamesWanted = 1;
    killAfterStake = true;
    const int32_t plays = journal.Total("Total Game Plays");
    const float mainBefore = payoutMeters.MeterValue("Main");
    EXPECT_EQ(Stakes(Run()), 1u);
    EXPECT_TRUE(engineCore.quitRequested);
    EXPECT_EQ(platformCredit.load(), 200);
    EXPECT_TRUE(script.matches.empty());
    EXPECT_EQ(journal.Total("Total Game Plays"), plays + 1);
    EXPECT_LT(payoutMeters.MeterValue("Main"), mainBefore);
    CJournal saved;
    ASSERT_TRUE(saved.Load());
    EXPECT_EQ(saved.Total("Total Game Plays"), plays + 1);
}

TEST_F(GameLoopTest, AFailedSceneSetUpSetsTheQuitFlag)
{
    const std::string archive = mediaLibrary.DefaultArchive();
    mediaLibrary.SetDefaultArchive("/nonexistent/data.qpk");
    const int32_t plays = journal.Total("Total Game Plays");
    Run();
    mediaLibrary.SetDefaultArchive(archive.c_str());
    TearDownTableScene(); // what the failed set-up left (the program would end here)
    EXPECT_TRUE(engineCore.quitRequested);
    EXPECT_TRUE(script.matches.empty());
    EXPECT_EQ(journal.Total("Total Game Plays"), plays);
}

} // namespace
