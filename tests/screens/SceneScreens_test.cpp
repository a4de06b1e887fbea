// The whole table scene from the built media set, drawn by the game's own frame functions: the
// loading screen, the menu's view and a hand on the table with a card glowing. The pictures go to
// <build>/screens; the checks are what must be true of the scene and of the pictures. Skips when
// the media set was not built (cmake --build <build> --target media).
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "screens/SceneSetUp.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "platform/Clock.h"
#include "tests/support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class SceneScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        engineCore.SetRandomSeed(2024);
        ASSERT_TRUE(ScreenCapture::OpenDevice());
        if (!ScreenCapture::UseBuiltMedia())
            GTEST_SKIP() << "media set not built";
    }
    void TearDown() override
    {
        TearDownTableScene();
        ScreenCapture::CloseDevice();
        Clock::UseVirtualClock(false);
    }

    // Where a point of the table's frame shows on the screen.
    static irr::core::position2di OnScreen(const irr::core::vector3df& tablePoint)
    {
        irr::scene::ISceneNode* table = mediaLibrary.GetNode("Table", 0)->SceneNode();
        table->updateAbsolutePosition();
        irr::core::vector3df world = tablePoint;
        table->getAbsoluteTransformation().transformVect(world);
        videoDevice.Camera()->updateAbsolutePosition();
        videoDevice.Camera()->OnAnimate(0);
        return videoDevice.SceneManager()->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
            world, videoDevice.Camera());
    }
};

TEST_F(SceneScreens, LoadingScreenThenTheTableWithItsCardsAndAGlow)
{
    ScreenCapture::CaptureLoopFrame("scene-loading", 1);
    ASSERT_TRUE(SetUpTableScene()) << engineCore.LastLogLine();
    EXPECT_TRUE(ScreenCapture::FinishLoopCapture()) << "the loading screen drew no frame";
    EXPECT_GT(ScreenCapture::MeanBrightness("scene-loading", 300, 200, 500, 400), 20)
        << "the loading picture is missing";

    // the card table and the glows as the set-up leaves them
    CNode3D* table = mediaLibrary.GetNode("Table", 0);
    for (int32_t i = 0; i < 52; ++i)
    {
        ASSERT_NE(cardTable[i].node, nullptr) << i;
        EXPECT_NE(cardTable[i].face, nullptr) << i;
        EXPECT_EQ(cardTable[i].node->SceneNode()->getParent(), table->SceneNode());
    }
    EXPECT_GE(cardTable[0].faceMaterial, 0);
    EXPECT_NE(cardTable[0].face, cardTable[1].face);
    for (int32_t i = 0; i < 5; ++i)
    {
        CNode3D* glow = mediaLibrary.GetNode("CardGlow", i);
        ASSERT_NE(glow, nullptr);
        EXPECT_FALSE(glow->IsVisible());
        EXPECT_EQ(glow->SceneNode()->getParent(), table->SceneNode());
        EXPECT_EQ(glow->GetScale(), irr::core::vector3df(55));
    }
    // the anchors sway from different points
    int32_t previousStart = -1;
    for (int32_t i = 0; i < 3; ++i)
    {
        CNode3D* anchor = mediaLibrary.GetNode("Anchor", i);
        ASSERT_EQ(anchor->animations.size(), 1u);
        EXPECT_NE(anchor->animations[0]->index, previousStart);
        previousStart = anchor->animations[0]->index;
    }

    // the menu's view
    for (int32_t frame = 0; frame < 10; ++frame)
        ASSERT_TRUE(videoDevice.BeginFrame() && videoDevice.EndFrame());
    ASSERT_TRUE(ScreenCapture::CaptureFrame("scene-menu"));

    // a hand: two hole cards, the flop and the turn face up, the opponent's cards face down
    const struct
    {
        float x, y;
        bool faceUp;
    } hand[] = {{5.25f, -21.6f, true}, {-6.45f, -21.6f, true}, {5.25f, 20.0f, false}, {-6.45f, 20.0f, false},
                {22.62f, -1.6f, true}, {11.32f, -1.6f, true},  {-0.48f, -1.6f, true}, {-11.8f, -1.6f, true}};
    int32_t card = 0;
    for (const auto& place : hand)
    {
        CNode3D* node = cardTable[card * 7].node;
        node->Show();
        node->SetPosition({place.x, place.y, 0});
        node->SetRotation({0, place.faceUp ? 180.0f : 0.0f, 0});
        ++card;
    }
    SCameraMove* toTable = MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, videoDevice.Camera()->getFOV(), 1, 0);
    ASSERT_NE(toTable, nullptr);
    EndCameraMove(toTable, true);
    bubbleSwitches.on = false;

    ASSERT_TRUE(ScreenCapture::CaptureFrame("scene-table-plain"));
    CNode3D* glow = mediaLibrary.GetNode("CardGlow", 0);
    glow->Show();
    ASSERT_TRUE(ScreenCapture::CaptureFrame("scene-table"));

    // round the player's first card the glow brightens the cloth
    irr::core::position2di centre = OnScreen({5.25f, -21.6f, 0});
    irr::core::position2di corner = OnScreen({5.25f + 8.5f, -21.6f - 9.5f, 0});
    int32_t halfWidth = std::abs(corner.X - centre.X), halfHeight = std::abs(corner.Y - centre.Y);
    double plain =
        ScreenCapture::MeanBrightness("scene-table-plain", centre.X - halfWidth, centre.Y - halfHeight,
                                      centre.X + halfWidth, centre.Y + halfHeight);
    double glowing = ScreenCapture::MeanBrightness("scene-table", centre.X - halfWidth, centre.Y - halfHeight,
                                                   centre.X + halfWidth, centre.Y + halfHeight);
    EXPECT_GT(glowing, plain + 8) << "around (" << centre.X << ", " << centre.Y << ")";

    // the dimmer over the scene, and the QUIT button above it
    CImage2D* dimmer = mediaLibrary.GetImage("FSAlpha", 0);
    CImage2D* quit = mediaLibrary.GetImage("QuitButton", 0);
    ASSERT_TRUE(dimmer && quit);
    EXPECT_FALSE(quit->IsVisible());
    EXPECT_EQ(quit->Height(), 36) << "QUIT fitted to 35 pixels, plus one";
    dimmer->Show();
    quit->Show();
    ASSERT_TRUE(ScreenCapture::CaptureFrame("scene-dimmed-quit"));
    EXPECT_LT(ScreenCapture::MeanBrightness("scene-dimmed-quit", 0, 0, 800, 300),
              ScreenCapture::MeanBrightness("scene-table", 0, 0, 800, 300) * 0.75);

    // the teardown leaves nothing of the scene behind
    TearDownTableScene();
    EXPECT_TRUE(mediaLibrary.Instances().empty());
    EXPECT_EQ(videoDevice.AllLayers().Count(), 0);
    EXPECT_EQ(videoDevice.Layer(1).Count(), 0);
    EXPECT_EQ(videoDevice.Nodes().Count(), 0);
    EXPECT_EQ(cardTable[51].node, nullptr);
    EXPECT_EQ(videoDevice.PostFrameCallbackCount(), 0);
}

// The game's own set-up leaves the 52 card faces and the dimmer for later: a face is made on first
// need, or a few at a time, and lands on its card's face material; the rest comes before a match.
TEST_F(SceneScreens, WhatTheMenuDoesNotShowIsMadeLater)
{
    ASSERT_TRUE(SetUpTableScene(true)) << engineCore.LastLogLine();
    CImage2D* dimmer = mediaLibrary.GetImage("FSAlpha", 0);
    ASSERT_NE(dimmer, nullptr);
    EXPECT_EQ(dimmer->Width(), 8) << "still the media table's blank";
    auto shownFace = [](int32_t i)
    {
        irr::scene::ISceneNode* node = cardTable[i].node->SceneNode();
        return node->getMaterial(static_cast<irr::u32>(cardTable[i].faceMaterial)).getTexture(0);
    };
    ASSERT_GE(cardTable[0].faceMaterial, 0);
    for (int32_t i = 0; i < 52; ++i)
    {
        ASSERT_NE(cardTable[i].node, nullptr) << i;
        EXPECT_EQ(cardTable[i].face, nullptr) << i;
    }

    irr::video::ITexture* ten = CardFace(9);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(cardTable[9].face, ten);
    EXPECT_EQ(shownFace(9), ten);
    EXPECT_EQ(CardFace(9), ten) << "made once";
    EXPECT_EQ(CardFace(52), nullptr);

    EXPECT_FALSE(MakeCardFaces(4));
    int32_t made = 0;
    for (const SCardRecord& card : cardTable)
        made += card.face != nullptr;
    EXPECT_EQ(made, 5);

    FinishTableScene();
    EXPECT_EQ(dimmer->Width(), 800);
    EXPECT_EQ(dimmer->Height(), 600);
    for (int32_t i = 0; i < 52; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(cardTable[i].face, nullptr);
        EXPECT_EQ(shownFace(i), cardTable[i].face);
        const std::string name = cardTable[i].face->getName().getPath().c_str();
        EXPECT_NE(name.find("Card-" + std::to_string(i + 1) + ".png"), std::string::npos) << name;
    }
    EXPECT_TRUE(MakeCardFaces(1)) << "nothing left to make";
}

} // namespace
