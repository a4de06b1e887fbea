// The name entry run headless on the software renderer with the virtual clock: a post-frame script
// presses the keyboard through CInputs as the pointer would (a press in one frame, the release in
// the next) and notes the name after every press. The items, fonts and sounds are the game's own
// rows of the media table, loaded from the built media set; the tests skip without it.
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "screens/NameEntry.h"
#include "tests/support/ScreensEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using ScreensEnvironment::Item;
using ScreensEnvironment::NowMs;

const uint32_t kWhite = 0xFFFFFFFF;
const uint32_t kGrey = 0xFF646464;

// A press in design pixels (the device is 800 x 600, so window pixels too). With atSecond set the
// script waits until that many seconds after the screen opened; otherwise it presses as soon as the
// panel has slid in and the previous press is released.
struct SPress
{
    int32_t x, y;
    float atSecond = -1;
    bool whileSliding = false; // pressed at atSecond even if the panel is still sliding in
};

// Key centres of the layout the cabinet's keyboard has always had.
SPress Letter(char letter)
{
    static const int32_t rowX[] = {80, 152, 213, 290, 358, 432, 499, 580, 654, 723};
    int32_t index = letter - 'A';
    if (index < 10)
        return {rowX[index], 400};
    if (index < 20)
        return {rowX[index - 10], 475};
    return {letter == 'W' ? 220 : rowX[index - 20], 550};
}
const SPress kDelete = {555, 550};
const SPress kEnter = {694, 550};

std::vector<SPress> Typing(const char* letters)
{
    std::vector<SPress> presses;
    for (const char* c = letters; *c; ++c)
        presses.push_back(Letter(*c));
    return presses;
}

// What the script saw right after a press was handled.
struct SAfterPress
{
    std::string name;
    uint32_t letterColour; // key "A"
    uint32_t deleteColour;
    float nameBlink; // seconds
    bool nameShown;
};

// The script's state, driven from the video device's post-frame list.
struct SScript
{
    std::vector<SPress> presses;
    size_t next = 0;
    bool released = true;
    bool quitAfterPresses = false;
    int64_t openedMs = 0;
    int64_t enterMs = -1; // when the name began its confirmed blink
    std::vector<SAfterPress> seen;
} script;

bool RunScript()
{
    CImage2D* name = Item("PlayerName");
    if (script.enterMs < 0 && name->BlinkPeriod() == 0.25f)
        script.enterMs = NowMs() - script.openedMs;
    if (!script.released)
    {
        ScreensEnvironment::Release();
        script.released = true;
        script.seen.push_back({gameState.playerName, Item("KeyBoardLetter", 0)->Colour(),
                               Item("KeyBoardLetter", 26)->Colour(), name->BlinkPeriod(), name->IsVisible()});
        return true;
    }
    if (script.next == script.presses.size())
    {
        if (script.quitAfterPresses)
            engineCore.quitRequested = true;
        return true;
    }
    const SPress& press = script.presses[script.next];
    bool panelSettled = Item("FSAlpha")->Animations().empty();
    bool due = press.atSecond < 0 || NowMs() - script.openedMs >= int64_t(press.atSecond * 1000);
    if ((!panelSettled && !press.whileSliding) || !due)
        return true;
    ScreensEnvironment::Press(press.x, press.y);
    script.released = false;
    ++script.next;
    return true;
}

class NameEntryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // the rows the name entry uses
        loaded = ScreensEnvironment::Open(
            [](const std::string& row)
            {
                return row == "KeyBoardLetter" || row == "EnterNameText" || row == "PlayerName" ||
                       row == "FSAlpha" || row.find("#Font") != std::string::npos || row == "Bubble#Sounds" ||
                       row.rfind("Button", 0) == 0;
            });
    }

    static void TearDownTestSuite() { ScreensEnvironment::Close(); }

    void SetUp() override
    {
        if (!loaded)
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        ClearGameState();
        script = SScript();
    }

    void TearDown() override
    {
        if (videoDevice.TogglePostFrameCallback(RunScript))
            videoDevice.TogglePostFrameCallback(RunScript);
        engineCore.quitRequested = false;
    }

    // Runs the name entry with the script's presses; the name the game keeps afterwards.
    std::string Enter(std::vector<SPress> presses)
    {
        script.presses = std::move(presses);
        script.openedMs = NowMs();
        videoDevice.TogglePostFrameCallback(RunScript);
        EnterPlayerName();
        videoDevice.TogglePostFrameCallback(RunScript);
        return gameState.playerName;
    }

    std::vector<std::string> NamesSeen() const
    {
        std::vector<std::string> names;
        for (const SAfterPress& after : script.seen)
            names.push_back(after.name);
        return names;
    }

    static bool loaded;
    CScratchFolder scratch; // the name filter reads the operator's lists from here
};
bool NameEntryTest::loaded = false;

TEST_F(NameEntryTest, PressAreasIncludeTheirEdgesAndNothingElse)
{
    struct SCase
    {
        SPress press;
        const char* nameAfter; // after "QR" was typed
    } const cases[] = {
        {{600, 550}, "Q"},  // DELETE's right edge (555 + 45)
        {{617, 550}, "Q"},  // between DELETE and ENTER: no key
        {{633, 550}, "Q"},  // one short of ENTER
        {{555, 580}, ""},   // DELETE's lower edge
        {{555, 581}, ""},   // below it
        {{110, 400}, "A"},  // A's right edge (80 + 30)
        {{111, 400}, "A"},  // the gap between A and B
        {{250, 550}, "AW"}, // W stands at 220, not 213
    };
    gameState.returnedFromMatch = true;
    std::vector<SPress> presses = Typing("QR");
    for (const SCase& c : cases)
        presses.push_back(c.press);
    presses.push_back({634, 550}); // ENTER's left edge
    EXPECT_EQ(Enter(presses), "AW");

    ASSERT_EQ(script.seen.size(), presses.size());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(script.seen[i + 2].name, cases[i].nameAfter)
            << "press " << cases[i].press.x << "," << cases[i].press.y;
    EXPECT_GE(script.enterMs, 0) << "ENTER was pressed at 634";
}

TEST_F(NameEntryTest, EightLettersAtMostGreyTheLettersAndDeleteEnablesThemAgain)
{
    std::vector<SPress> presses = Typing("ABCDEFGHI");
    presses.push_back(kDelete);
    presses.push_back(kEnter);
    EXPECT_EQ(Enter(presses), "ABCDEFG");

    ASSERT_EQ(script.seen.size(), 11u);
    const SAfterPress& seventh = script.seen[6];
    EXPECT_EQ(seventh.name, "ABCDEFG");
    EXPECT_EQ(seventh.letterColour, kWhite);
    EXPECT_EQ(seventh.nameBlink, 0);
    const SAfterPress& eighth = script.seen[7];
    EXPECT_EQ(eighth.name, "ABCDEFGH");
    EXPECT_EQ(eighth.letterColour, kGrey);
    EXPECT_EQ(eighth.nameBlink, 0.5f);
    EXPECT_EQ(script.seen[8].name, "ABCDEFGH") << "the ninth letter is refused";
    EXPECT_EQ(script.seen[8].letterColour, kGrey);
    EXPECT_EQ(script.seen[9].name, "ABCDEFG");
    EXPECT_EQ(script.seen[9].letterColour, kWhite);
    EXPECT_EQ(script.seen[9].nameBlink, 0);
    EXPECT_EQ(script.seen[10].nameBlink, 0.25f);
}

TEST_F(NameEntryTest, DeletingTheLastLetterGreysDeleteAndAFurtherDeleteChangesNothing)
{
    std::vector<SPress> presses = {Letter('X'), kDelete, kDelete, Letter('Y'), kEnter};
    EXPECT_EQ(Enter(presses), "Y");
    ASSERT_EQ(script.seen.size(), 5u);
    EXPECT_EQ(script.seen[0].deleteColour, kWhite);
    EXPECT_EQ(script.seen[1].name, "");
    EXPECT_EQ(script.seen[1].deleteColour, kGrey);
    EXPECT_FALSE(script.seen[1].nameShown) << "an empty name leaves nothing on show";
    EXPECT_EQ(script.seen[2].name, "");
    EXPECT_TRUE(script.seen[3].nameShown);
    EXPECT_EQ(script.seen[3].deleteColour, kWhite);
}

TEST_F(NameEntryTest, TheConfirmedName)
{
    struct SCase
    {
        const char* title;
        bool returnedFromMatch;
        const char* previousName;
        std::vector<SPress> presses;
        const char* name;
        std::vector<std::string> namesSeen;
    } const cases[] = {
        {"first game, ENTER at once: the placeholder is no name",
         false,
         "BOB",
         {kEnter},
         "PLAYER",
         {"PLAYER"}},
        {"next game, ENTER at once keeps the name", true, "BOB", {kEnter}, "BOB", {"BOB"}},
        {"next game, a letter starts a new name", true, "BOB", {Letter('Z'), kEnter}, "Z", {"Z", "Z"}},
        {"a first DELETE empties the name", true, "BOB", {kDelete, kEnter}, "PLAYER", {"", "PLAYER"}},
        {"a press while the panel slides in is ignored",
         true,
         "BOB",
         {{Letter('Q').x, Letter('Q').y, 0.2f, true}, Letter('R'), kEnter},
         "R",
         {"BOB", "R", "R"}},
        {"a rejected name",
         false,
         "",
         {Letter('C'), Letter('R'), Letter('A'), Letter('P'), kEnter},
         "PLAYER",
         {"C", "CR", "CRA", "CRAP", "PLAYER"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        script = SScript();
        gameState.returnedFromMatch = c.returnedFromMatch;
        std::snprintf(gameState.playerName, sizeof(gameState.playerName), "%s", c.previousName);
        EXPECT_EQ(Enter(c.presses), c.name);
        EXPECT_EQ(NamesSeen(), c.namesSeen);
    }
}

TEST_F(NameEntryTest, IdleTimeConfirmsAndAPressNearTheEndTopsItUp)
{
    struct SCase
    {
        const char* title;
        std::vector<SPress> presses;
        const char* name;
        float enterFrom, enterTo; // seconds after the screen opened
    } const cases[] = {
        {"no press: ENTER after 15 seconds", {}, "PLAYER", 15, 15.2f},
        {"a press with 10 seconds left changes nothing", {{Letter('K').x, Letter('K').y, 5}}, "K", 15, 15.2f},
        {"a press with 3 seconds left gives 5 again", {{Letter('K').x, Letter('K').y, 12}}, "K", 17, 17.2f},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        script = SScript();
        gameState.returnedFromMatch = false;
        int64_t opened = NowMs();
        EXPECT_EQ(Enter(c.presses), c.name);
        EXPECT_GE(script.enterMs, int64_t(c.enterFrom * 1000));
        EXPECT_LE(script.enterMs, int64_t(c.enterTo * 1000));
        // the screen closes two seconds after ENTER
        EXPECT_NEAR(double(NowMs() - opened - script.enterMs), 2000, 100);
    }
}

TEST_F(NameEntryTest, TheQuitFlagEndsTheScreenWithTheNameAsItWas)
{
    gameState.returnedFromMatch = true;
    std::snprintf(gameState.playerName, sizeof(gameState.playerName), "%s", "ANNE");
    script.quitAfterPresses = true;
    EXPECT_EQ(Enter(Typing("JO")), "JO");
    EXPECT_LT(NowMs() - script.openedMs, 3000) << "no wait for ENTER";
}

TEST_F(NameEntryTest, OpeningAndClosingPlaceTheItems)
{
    gameState.returnedFromMatch = true;
    std::snprintf(gameState.playerName, sizeof(gameState.playerName), "%s", "ANNE");
    Enter({kEnter});
    EXPECT_EQ(gameState.screenMode, SCREEN_NAME_ENTRY);
    EXPECT_FALSE(Item("FSAlpha")->IsVisible());
    EXPECT_FALSE(Item("EnterNameText")->IsVisible());
    CImage2D* name = Item("PlayerName");
    EXPECT_TRUE(name->IsVisible());
    EXPECT_EQ(name->BlinkPeriod(), 0);
    EXPECT_FALSE(name->Animations().empty()) << "the name moves down to the table";
    // the keys fade out and hide; the name settles at the foot of the screen, a quarter of its size
    for (int frame = 0; frame < 40; ++frame)
    {
        videoDevice.BeginFrame();
        videoDevice.EndFrame();
    }
    for (int32_t key = 0; key < 28; ++key)
        EXPECT_FALSE(Item("KeyBoardLetter", key)->IsVisible()) << key;
    EXPECT_EQ(name->X(), 400);
    EXPECT_EQ(name->Y(), 590);
    EXPECT_FLOAT_EQ(name->ScaleX(), 0.25f);
}

} // namespace
