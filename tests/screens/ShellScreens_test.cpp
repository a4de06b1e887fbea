// Pictures of the menu (plain, with the rules, with the hall of fame and a new entry) and of the
// name entry, drawn by the game's own screens over the real table scene and saved to
// <build>/screens. A post-frame script plays each screen as the player would and ends it; the checks
// are what must hold on the screen when the picture is taken. Skips when the media set was not built.
#include "app/EngineCore.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/PlatformLink.h"
#include "screens/MenuScreen.h"
#include "screens/SceneSetUp.h"
#include "media/Image2D.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "media/Text2D.h"
#include "poker/GameState.h"
#include "screens/NameEntry.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/screens/ScreenLayout.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/ScreensEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ScreensEnvironment::Item;
using ScreensEnvironment::NowMs;

const int32_t kCaptureFrame = 75; // three seconds in: fades, title growth and camera move are done

// A press on an item or at a point, at a frame of the screen's loop.
struct SScriptPress
{
    int32_t frame;
    const char* item; // or null for the point
    int32_t x, y;
};

struct SScript
{
    std::vector<SScriptPress> presses;
    int32_t frame = 0;
    bool pressed = false;
} script;

bool RunScript()
{
    ++script.frame;
    if (script.pressed)
    {
        ScreensEnvironment::Release();
        script.pressed = false;
    }
    for (const SScriptPress& press : script.presses)
        if (press.frame == script.frame)
        {
            if (press.item)
                ScreensEnvironment::PressOn(Item(press.item));
            else
                ScreensEnvironment::Press(press.x, press.y);
            script.pressed = true;
        }
    return true;
}

SPeerStep Answer(const std::string& command)
{
    if (command == "CGET\r\n")
        return {"CTEL,250\r\n"};
    if (command == "BGET\r\n")
        return {"BTEL,1250\r\n"};
    return {};
}

class ShellScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        engineCore.SetRandomSeed(7);
        ASSERT_TRUE(ScreenCapture::OpenDevice());
        if (!ScreenCapture::UseBuiltMedia())
            GTEST_SKIP() << "media set not built";
        // as the game loop sets it up: what the menu does not show is made later
        ASSERT_TRUE(SetUpTableScene(true)) << engineCore.LastLogLine();
        CPlatformCommunicationProtocols::SetPortsForTests(peer.port, peer.port);
        ASSERT_TRUE(platformLink.Attach(3));
        highScoreTable.SetCapacity(0);
        highScoreTable.SetCapacity(10);
        const char* names[] = {"BLACKBEARD", "ANNE",  "KIDD",  "MORGAN", "NELL",
                               "SILAS",      "ROSIE", "FLINT", "JACK",   "MARY"};
        for (int i = 0; i < 10; ++i)
            highScoreTable.Add(names[i], uint32_t(25000 - 2000 * i), 0);
        ClearGameState();
    }
    void TearDown() override
    {
        ExpectTidyCaptures();
        platformLink.Detach();
        peer.Join();
        CPlatformCommunicationProtocols::SetPortsForTests(0, 0);
        TearDownTableScene();
        ScreenCapture::CloseDevice();
        Clock::UseVirtualClock(false);
        videoDevice.RestartFrameClock();
    }

    // Runs the menu with the script, catching frame `captureFrame`; the menu's result.
    bool Menu(const char* picture, std::vector<SScriptPress> presses, int32_t captureFrame = kCaptureFrame)
    {
        script = SScript();
        script.presses = std::move(presses);
        script.presses.push_back({kCaptureFrame + 2, "MenuButton", 0, 0});
        ScreenCapture::CaptureLoopFrame(picture, captureFrame);
        videoDevice.TogglePostFrameCallback(RunScript);
        bool result = RunMenuScreen();
        videoDevice.TogglePostFrameCallback(RunScript);
        EXPECT_TRUE(ScreenCapture::FinishLoopCapture()) << picture;
        return result;
    }

    CFakeTcpPeer peer{Answer};
};

// The file name of the table's cloth: the texture of the material that shows one of the cloths.
std::string Cloth()
{
    irr::scene::ISceneNode* table = mediaLibrary.GetNode("Table", 0)->SceneNode();
    for (irr::u32 i = 0; i < table->getMaterialCount(); ++i)
        if (irr::video::ITexture* texture = table->getMaterial(i).getTexture(0))
        {
            std::string path = texture->getName().getPath().c_str();
            size_t at = path.find("3_");
            if (at != std::string::npos)
                return path.substr(at);
        }
    return "";
}

TEST_F(ShellScreens, Menu)
{
    EXPECT_EQ(Cloth(), "3_A.jpg");
    std::vector<std::string> cloths;
    EXPECT_FALSE(Menu("shell-menu", {}));
    cloths.push_back(Cloth());
    // the three menu cards, with their faces, in the lower left corner
    EXPECT_GT(ScreenCapture::MeanBrightness("shell-menu", 20, 420, 220, 540), 120);
    // three different faces of the card table, made when the menu needed them
    const int32_t faceMaterial = cardTable[0].faceMaterial;
    ASSERT_GE(faceMaterial, 0);
    std::vector<irr::video::ITexture*> shown;
    for (int32_t i = 0; i < 3; ++i)
    {
        CNode3D* card = mediaLibrary.GetNode("OptionsScreenCards", i);
        EXPECT_FALSE(card->IsVisible()) << "hidden on leaving";
        shown.push_back(card->SceneNode()->getMaterial(static_cast<irr::u32>(faceMaterial)).getTexture(0));
        bool ofTheTable = false;
        for (const SCardRecord& record : cardTable)
            ofTheTable = ofTheTable || (record.face && record.face == shown.back());
        EXPECT_TRUE(ofTheTable) << i;
    }
    EXPECT_TRUE(shown[0] != shown[1] && shown[1] != shown[2] && shown[0] != shown[2]);
    // the faces the set-up left for later were made while the menu ran
    for (int32_t i = 0; i < 52; ++i)
        EXPECT_NE(cardTable[i].face, nullptr) << i;

    gameState.returnedFromMatch = true;
    EXPECT_FALSE(Menu("shell-menu-rules", {{40, "RulesButton", 0, 0}}));
    cloths.push_back(Cloth());
    // every menu leaves a new cloth on the table: one of the four
    for (const std::string& cloth : cloths)
        EXPECT_TRUE(cloth == "3_A.jpg" || cloth == "3_B.jpg" || cloth == "3_D.jpg" || cloth == "3_E.jpg")
            << cloth;
    EXPECT_TRUE(cloths[0] != "3_A.jpg" || cloths[1] != "3_A.jpg") << "the cloth never changed";
}

TEST_F(ShellScreens, MenuWithTheHallOfFameAndANewEntry)
{
    gameState.returnedFromMatch = true;
    gameState.newHallOfFameEntry = highScoreTable.Add("NEWBIE", 16500, 0);
    ASSERT_EQ(gameState.newHallOfFameEntry, highScoreTable.EntryAt(5));
    EXPECT_FALSE(Menu("shell-menu-hall-of-fame", {}));
}

// Before the hall of fame opens by itself, "NEW ENTRY" blinks under the HALL OF FAME caption,
// clear of it.
TEST_F(ShellScreens, MenuAnnouncingANewEntry)
{
    gameState.returnedFromMatch = true;
    gameState.newHallOfFameEntry = highScoreTable.Add("NEWBIE", 16500, 0);
    EXPECT_FALSE(Menu("shell-menu-new-entry", {}, 25));
    const CImage2D* caption = Item("HighScoresButton");
    const CImage2D* banner = Item("HighScoresNewEntry");
    EXPECT_GT(banner->Height(), 20) << "printed";
    EXPECT_LE(caption->Y() + caption->Height() / 2.0f, banner->Y() - banner->Height() / 2.0f);
    // and above the hall of fame's top row
    const CImage2D* topRow = Item("HighScore#Name", 0);
    EXPECT_LE(banner->Y() + banner->Height() / 2.0f, topRow->Y() - topRow->Height() / 2.0f);
}

TEST_F(ShellScreens, NameEntry)
{
    gameState.returnedFromMatch = true;
    script = SScript();
    // "ANNE" once the panel is up, then ENTER after the picture
    script.presses = {{40, nullptr, 80, 400},
                      {42, nullptr, 290, 475},
                      {44, nullptr, 290, 475},
                      {46, nullptr, 358, 400},
                      {kCaptureFrame + 2, nullptr, 694, 550}};
    FinishTableScene(); // as a paid game does first
    ScreenCapture::CaptureLoopFrame("shell-name-entry", kCaptureFrame);
    videoDevice.TogglePostFrameCallback(RunScript);
    EnterPlayerName();
    videoDevice.TogglePostFrameCallback(RunScript);
    EXPECT_TRUE(ScreenCapture::FinishLoopCapture());
    EXPECT_STREQ(gameState.playerName, "ANNE");
    // DELETE and ENTER span their keys' press areas (90 and 120 wide, 60 high), within a font step
    const struct
    {
        int32_t key, width;
    } words[] = {{26, 90}, {27, 120}};
    for (const auto& word : words)
    {
        const CImage2D* label = Item("KeyBoardLetter", word.key);
        EXPECT_LE(label->Width(), word.width + 1) << word.key;
        EXPECT_GE(label->Width(), word.width - 12) << word.key;
        EXPECT_LE(label->Height(), 61) << word.key;
    }
}

} // namespace
