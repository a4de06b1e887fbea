// The menu screen run headless with the virtual clock against a scripted platform on the comma
// dialect: a post-frame script clicks the buttons through CInputs, changes the credit the platform
// reports and looks at the screen at given moments; each case checks what the menu returned, when
// it left, and which stakes the platform was asked for.
#include "app/EngineCore.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/PlatformLink.h"
#include "screens/MenuScreen.h"
#include "media/Sound.h"
#include "poker/GameState.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/ScreensEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ScreensEnvironment::Item;
using ScreensEnvironment::NowMs;

// The platform: credit and bank in pence, and whether it refuses stakes.
std::atomic<int32_t> platformCredit{0};
std::atomic<int32_t> platformBank{0};
std::atomic<bool> refuseStakes{false};

SPeerStep Answer(const std::string& command)
{
    if (command == "CGET\r\n")
        return {"CTEL," + std::to_string(platformCredit.load()) + "\r\n"};
    if (command == "BGET\r\n")
        return {"BTEL," + std::to_string(platformBank.load()) + "\r\n"};
    if (command.rfind("CUSE,", 0) == 0)
    {
        if (refuseStakes)
            return {"NO\r\n"};
        int32_t credit = platformCredit, bank = platformBank;
        CPlatformCommunicationProtocols::ApplyLocalStake(credit, bank, std::atoi(command.c_str() + 5));
        platformCredit = credit;
        platformBank = bank;
        return {"CTEL," + std::to_string(credit) + "\r\n"};
    }
    return {};
}

enum EAction
{
    CLICK,      // press the middle of an item, release in the next frame
    SET_CREDIT, // the platform reports a new credit
    CHECK,      // look at the screen
};

enum ELook
{
    PLAY_BLINKS,     // "INSERT COINS" blinks; "START" does not
    RULES_SHOWN,     // the rules picture
    HALL_SHOWN,      // the top row of the hall of fame
    NEW_ENTRY_SHOWN, // the "NEW ENTRY" banner
};

struct SAction
{
    float atSecond;
    EAction action;
    const char* row = nullptr; // CLICK
    int32_t value = 0;         // SET_CREDIT: pence; CHECK: an ELook
    bool expected = false;     // CHECK
};

SAction Click(float at, const char* row)
{
    return {at, CLICK, row};
}
SAction Credit(float at, int32_t pence)
{
    return {at, SET_CREDIT, nullptr, pence};
}
SAction Look(float at, ELook look, bool expected)
{
    return {at, CHECK, nullptr, look, expected};
}

bool Sees(ELook look)
{
    switch (look)
    {
        case PLAY_BLINKS:
            return Item("PlayButton")->BlinkPeriod() != 0;
        case RULES_SHOWN:
            return Item("HelpScreen")->IsVisible();
        case HALL_SHOWN:
            return Item("HighScore#Name", 0)->IsVisible();
        case NEW_ENTRY_SHOWN:
            return Item("HighScoresNewEntry")->IsVisible();
    }
    return false;
}

struct SScript
{
    std::vector<SAction> actions;
    size_t next = 0;
    bool pressed = false;
    int64_t enteredMs = 0;
    std::vector<std::string> failures; // checks that saw something else
} script;

bool RunScript()
{
    if (script.pressed)
    {
        ScreensEnvironment::Release();
        script.pressed = false;
    }
    const int64_t now = NowMs() - script.enteredMs;
    while (script.next < script.actions.size() && now >= int64_t(script.actions[script.next].atSecond * 1000))
    {
        const SAction& action = script.actions[script.next++];
        if (action.action == CLICK)
        {
            ScreensEnvironment::PressOn(Item(action.row));
            script.pressed = true;
            break; // one press a frame
        }
        if (action.action == SET_CREDIT)
            platformCredit = action.value;
        else if (Sees(ELook(action.value)) != action.expected)
            script.failures.push_back("look " + std::to_string(action.value) + " at " +
                                      std::to_string(action.atSecond) + " s");
    }
    return true;
}

bool QuitAfterTwoSeconds()
{
    if (NowMs() - script.enteredMs >= 2000)
        engineCore.quitRequested = true;
    return true;
}

class MenuScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { loaded = ScreensEnvironment::Open({}, BACKEND_NULL); }
    static void TearDownTestSuite() { ScreensEnvironment::Close(); }

    void SetUp() override
    {
        if (!loaded)
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(2000);
        highScoreTable.SetCapacity(0);
        highScoreTable.SetCapacity(10);
        for (int i = 0; i < 10; ++i)
            highScoreTable.Add(("P" + std::to_string(i)).c_str(), uint32_t(1000 - 100 * i), 0);
    }

    void TearDown() override
    {
        CPlatformCommunicationProtocols::SetReplyTimeoutForTests(0);
        CPlatformCommunicationProtocols::SetPortsForTests(0, 0);
        engineCore.quitRequested = false;
    }

    static bool loaded;
    CScratchFolder scratch;
};
bool MenuScreenTest::loaded = false;

TEST_F(MenuScreenTest, TimersClicksAndStakes)
{
    struct SCase
    {
        const char* title;
        int32_t credit, bank; // pence on the platform at entry (a game costs 100)
        bool refuse;          // the platform refuses stakes
        bool newEntry;        // the last match made a hall-of-fame entry
        std::vector<SAction> actions;
        bool result;
        float leftAt;    // seconds after entry
        float tolerance; // seconds; the credit is polled once a second
        size_t stakes;   // stakes the platform was asked for
    } const cases[] = {
        {"thirty idle seconds leave as MENU",
         0,
         0,
         false,
         false,
         {Look(1, PLAY_BLINKS, true)},
         false,
         30.75f,
         0.1f,
         0},
        {"coins reaching the price switch to START without leaving; each credit change adds 5 s",
         0,
         0,
         false,
         false,
         {Credit(5, 60), Look(7, PLAY_BLINKS, true), Credit(10, 100), Look(12, PLAY_BLINKS, false)},
         false,
         40.75f,
         0.1f,
         0},
        {"MENU", 0, 0, false, false, {Click(2, "MenuButton")}, false, 2.75f, 0.1f, 0},
        {"the rules close after 15 s",
         0,
         0,
         false,
         false,
         {Click(2, "RulesButton"), Look(3, RULES_SHOWN, true), Look(16.9f, RULES_SHOWN, true),
          Look(17.1f, RULES_SHOWN, false)},
         false,
         47.8f, // closing the rules gives another 30 idle seconds
         0.1f,
         0},
        {"RULES twice",
         0,
         0,
         false,
         false,
         {Click(2, "RulesButton"), Click(4, "RulesButton"), Look(5, RULES_SHOWN, false)},
         false,
         34.75f,
         0.1f,
         0},
        {"the hall of fame closes after 15 s",
         0,
         0,
         false,
         false,
         {Look(1, HALL_SHOWN, false), Click(2, "HighScoresButton"), Look(3, HALL_SHOWN, true),
          Look(16.9f, HALL_SHOWN, true), Look(17.1f, HALL_SHOWN, false)},
         false,
         32.75f,
         0.1f,
         0},
        {"a new entry is announced and opens the hall of fame after 1.5 s",
         0,
         0,
         false,
         true,
         {Look(0.5f, NEW_ENTRY_SHOWN, true), Look(1.4f, HALL_SHOWN, false), Look(1.7f, HALL_SHOWN, true),
          Look(16.4f, HALL_SHOWN, true), Look(16.7f, HALL_SHOWN, false), Look(16.7f, NEW_ENTRY_SHOWN, false)},
         false,
         32.25f,
         0.1f,
         0},
        {"PLAY with the price in credit", 100, 0, false, false, {Click(2, "PlayButton")}, true, 3, 0.1f, 1},
        {"the price sticker plays too, with credit and bank together",
         50,
         50,
         false,
         false,
         {Click(2, "1PoundPOP")},
         true,
         3,
         0.1f,
         1},
        {"a refused stake changes nothing",
         100,
         0,
         true,
         false,
         {Look(1, PLAY_BLINKS, false), Click(2, "PlayButton"), Look(3, PLAY_BLINKS, false)},
         false,
         30.75f,
         0.1f,
         1},
        {"short money asks for no stake",
         50,
         0,
         false,
         false,
         {Click(2, "PlayButton")},
         false,
         30.75f,
         0.1f,
         0},
    };

    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        platformCredit = c.credit;
        platformBank = c.bank;
        refuseStakes = c.refuse;
        CFakeTcpPeer peer(Answer);
        CPlatformCommunicationProtocols::SetPortsForTests(peer.port, peer.port);
        ASSERT_TRUE(platformLink.Attach(3));

        ClearGameState();
        gameState.returnedFromMatch = true;
        const SHighScoreEntry* entry = highScoreTable.EntryAt(4);
        gameState.newHallOfFameEntry = c.newEntry ? entry : nullptr;
        script = SScript();
        script.actions = c.actions;
        script.enteredMs = NowMs();
        videoDevice.TogglePostFrameCallback(RunScript);
        const bool result = RunMenuScreen();
        const float leftAt = float(NowMs() - script.enteredMs) / 1000;
        videoDevice.TogglePostFrameCallback(RunScript);

        platformLink.Detach();
        peer.Join();
        size_t stakes = 0;
        for (const std::string& command : peer.Commands())
            stakes += command.rfind("CUSE,100\r\n", 0) == 0;

        EXPECT_EQ(result, c.result);
        EXPECT_NEAR(leftAt, c.leftAt, c.tolerance);
        EXPECT_EQ(stakes, c.stakes);
        EXPECT_EQ(script.next, c.actions.size()) << "every scripted action ran";
        EXPECT_TRUE(script.failures.empty()) << ::testing::PrintToString(script.failures);
        EXPECT_EQ(gameState.newHallOfFameEntry, nullptr) << "the announcement is over when the menu ends";
        EXPECT_EQ(gameState.screenMode, SCREEN_MENU);
    }
}

// The first menu of a run greets the player; the quit flag ends any menu at once, with no game.
TEST_F(MenuScreenTest, AvastOnTheFirstMenuOnlyAndTheQuitFlagEndsTheMenu)
{
    CSound* avast = mediaLibrary.GetSound("Avast#Sound", 0);
    ASSERT_NE(avast, nullptr);
    for (bool returnedFromMatch : {false, true})
    {
        SCOPED_TRACE(returnedFromMatch ? "after a match" : "first menu");
        platformCredit = 500;
        platformBank = 0;
        refuseStakes = false;
        CFakeTcpPeer peer(Answer);
        CPlatformCommunicationProtocols::SetPortsForTests(peer.port, peer.port);
        ASSERT_TRUE(platformLink.Attach(3));
        ClearGameState();
        gameState.returnedFromMatch = returnedFromMatch;
        avast->Stop();
        script = SScript();
        script.enteredMs = NowMs();
        videoDevice.TogglePostFrameCallback(QuitAfterTwoSeconds);
        EXPECT_FALSE(RunMenuScreen());
        EXPECT_LT(NowMs() - script.enteredMs, 2200);
        EXPECT_EQ(avast->IsPlaying(), !returnedFromMatch); // the menu took a few real milliseconds
        engineCore.quitRequested = false;
        videoDevice.TogglePostFrameCallback(QuitAfterTwoSeconds);
        platformLink.Detach();
        peer.Join();
    }
}

} // namespace
