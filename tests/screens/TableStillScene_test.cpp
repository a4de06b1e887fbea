// The table's 3D scene through the kept still-scene picture, in the OpenGL window (Xvfb in CI),
// from the built media set: while the camera rests on the table, each frame drawn from the picture
// must equal a full draw of the same scene, through a card dealt across the table, a glow pulsing
// on it and the card thrown to the discard place, while the anchors sway out of sight; and a card
// or glow on the move is drawn over the picture, which keeps the table and the other cards.
// Skips without a display or the media set.
#include "app/EngineCore.h"
#include "app/StillScene.h"
#include "app/VideoDevice.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "platform/Clock.h"
#include "screens/SceneSetUp.h"
#include "tests/support/OpenGlWindowTest.h"
#include "tests/support/ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const int32_t kWidth = 800, kHeight = 600;

class TableStillScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        Clock::UseVirtualClock(true);
        engineCore.SetRandomSeed(99);
        ASSERT_TRUE(ScreenCapture::OpenDevice(kWidth, kHeight));
        if (videoDevice.BackendInUse() != BACKEND_OPENGL)
            GTEST_SKIP() << "not the OpenGL window";
        if (!ScreenCapture::UseBuiltMedia())
            GTEST_SKIP() << "media set not built";
        ASSERT_TRUE(SetUpTableScene()) << engineCore.LastLogLine();
        FinishTableScene();
        SCameraMove* toTable = MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, videoDevice.Camera()->getFOV(), 1, 0);
        ASSERT_NE(toTable, nullptr);
        EndCameraMove(toTable, true);
        bubbleSwitches.on = false;
    }
    void TearDown() override
    {
        still.Forget(videoDevice.VideoDriver());
        TearDownTableScene();
        ScreenCapture::CloseDevice();
        Clock::UseVirtualClock(false);
    }

    // One frame through the kept picture (or a full draw where it declines) and the same frame
    // drawn in full; the pixels that differ at all. With `saveAs` the first is also saved in the
    // screens folder, to look at.
    int32_t DrawBothWays(bool& fromPicture, const char* saveAs = nullptr)
    {
        irr::video::IVideoDriver* driver = videoDevice.VideoDriver();
        irr::scene::ISceneManager* scene = videoDevice.SceneManager();
        std::vector<uint8_t> kept, full;
        fromPicture = DrawKeptAndFull(still, scene, driver, irr::video::SColor(255, 0, 0, 0), kWidth, kHeight,
                                      kept, full);
        if (saveAs)
        {
            irr::video::IImage* image =
                driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(kWidth, kHeight));
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                {
                    const uint8_t* pixel = &kept[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
                    image->setPixel(x, y, irr::video::SColor(255, pixel[0], pixel[1], pixel[2]));
                }
            std::string path = (ScreenCapture::Folder() / (std::string(saveAs) + ".png")).string();
            EXPECT_TRUE(driver->writeImageToFile(image, path.c_str()));
            image->drop();
        }
        int32_t differing = 0;
        for (size_t i = 0; i < kept.size(); i += 4)
            differing += kept[i] != full[i] || kept[i + 1] != full[i + 1] || kept[i + 2] != full[i + 2];
        return differing;
    }

    CStillScene still;
};

} // namespace

TEST_F(TableStillScene, FramesFromThePictureEqualFullDrawsWhileCardsMoveAndGlow)
{
    CNode3D* card = cardTable[12].node;
    CNode3D* glow = mediaLibrary.GetNode("CardGlow", 0);
    ASSERT_TRUE(card && glow);
    const irr::core::vector3df from(-53.725f, 23.765f, 6.11f), to(5.25f, -21.6f, 0);
    std::vector<bool> fromPicture, pictureMade;
    std::vector<int32_t> liveParts;
    std::vector<bool> tieOrderUnknown;
    for (int32_t frame = 0; frame < 110; ++frame)
    {
        for (int32_t i = 0; i < 3; ++i) // the anchors sway behind the camera all the time
            if (CNode3D* anchor = mediaLibrary.GetNode("Anchor", i))
                anchor->SetRotation(anchor->GetRotation() + irr::core::vector3df(0.1f, 0, 0.2f));
        if (frame >= 30 && frame < 40) // dealt to the player's first place, face up
        {
            float share = static_cast<float>(frame - 29) / 10.0f;
            card->Show();
            card->SetPosition(from + (to - from) * share);
            card->SetRotation({0, 180.0f * share, 0});
        }
        if (frame >= 70 && frame < 85) // the glow pulses on it
        {
            glow->Show();
            glow->SetPosition(to);
            glow->SetScale(irr::core::vector3df(frame % 2 ? 51.0f : 58.0f));
        }
        if (frame == 85)
            glow->Hide();
        if (frame == 100) // thrown to the discard place
            card->SetPosition({51.5f, 15.05f, 0});
        bool used = false;
        const char* saveAs = frame == 35 ? "table-still-deal" : frame == 80 ? "table-still-glow" : nullptr;
        EXPECT_EQ(DrawBothWays(used, saveAs), 0) << "frame " << frame;
        fromPicture.push_back(used);
        pictureMade.push_back(still.lastPictureMade);
        liveParts.push_back(still.lastLiveParts);
        tieOrderUnknown.push_back(still.lastTieOrderUnknown);
    }
    // the resting table comes from the picture once it has stood still, and again after each move
    EXPECT_TRUE(fromPicture[CStillScene::kStillFrames + 1]);
    EXPECT_TRUE(fromPicture[29]);
    EXPECT_TRUE(fromPicture[69]);
    EXPECT_TRUE(fromPicture[99]);
    // a card and a glow on the move are drawn alone over a picture made once when they start,
    // which keeps the table and the other cards; the anchors out of sight are not drawn at all
    for (int32_t frame : {31, 71})
    {
        EXPECT_TRUE(pictureMade[frame] || tieOrderUnknown[frame]) << frame;
        for (int32_t moving = frame; moving < frame + 9; ++moving)
        {
            // where the card's path meets still models on both sides of it in the engine's order
            // of textures (their addresses differ from run to run), the frame is drawn in full
            if (tieOrderUnknown[moving])
                continue;
            EXPECT_TRUE(fromPicture[moving]) << moving;
            EXPECT_EQ(pictureMade[moving], moving == frame) << moving;
            EXPECT_EQ(liveParts[moving], 1) << moving;
        }
    }
    for (int32_t frame = CStillScene::kStillFrames + 1; frame < 30; ++frame)
        EXPECT_EQ(liveParts[frame], 0) << frame;
}
