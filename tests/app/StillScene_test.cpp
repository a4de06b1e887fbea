// The still scene kept as a picture, in the OpenGL window (Xvfb in CI): every frame drawn from the
// picture must equal a full draw of the same scene, and every change must reach the screen at
// once. The scene: a lit, textured floor; a still box in front; a box that turns and sinks into
// the floor, so that the floor and the still box hide parts of it.
#include "app/VideoDevice.h"
#include "tests/support/OpenGlWindowTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{

const int32_t kWidth = 320, kHeight = 240;

class StillSceneTest : public COpenGlWindowTest
{
protected:
    void SetUp() override
    {
        COpenGlWindowTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(videoDevice.CreateSimple(4, kWidth, kHeight, 32, false, 0));
        driver = videoDevice.VideoDriver();
        scene = videoDevice.SceneManager();

        // each box has a texture of its own: where a moving model meets a still one with the same
        // texture the order of a full draw is not known, and those frames are drawn in full
        irr::video::ITexture* textures[3] = {};
        for (int t = 0; t < 3; ++t)
        {
            irr::video::IImage* checks =
                driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(64, 64));
            for (irr::u32 y = 0; y < 64; ++y)
                for (irr::u32 x = 0; x < 64; ++x)
                    checks->setPixel(x, y,
                                     ((x / 8 + y / 8) % 2) ? irr::video::SColor(255, 200, 160, 90 + 40 * t)
                                                           : irr::video::SColor(255, 40, 90, 160));
            const char* names[3] = {"checks-floor", "checks-front", "checks-turning"};
            textures[t] = driver->addTexture(names[t], checks);
            checks->drop();
        }

        camera = scene->getActiveCamera();
        ASSERT_NE(camera, nullptr);
        camera->setPosition(irr::core::vector3df(0, -60, 25));
        camera->setUpVector(irr::core::vector3df(0, 0, 1));
        camera->setTarget(irr::core::vector3df(0, 0, -2));
        scene->addLightSceneNode(nullptr, irr::core::vector3df(-20, -40, 40), irr::video::SColorf(1, 1, 1),
                                 200);
        floor = scene->addCubeSceneNode(10, nullptr, -1, irr::core::vector3df(0, 0, -5),
                                        irr::core::vector3df(0, 0, 0), irr::core::vector3df(10, 10, 0.2f));
        front = scene->addCubeSceneNode(8, nullptr, -1, irr::core::vector3df(9, -25, 0));
        turning = scene->addCubeSceneNode(14, nullptr, -1, irr::core::vector3df(4, 0, -3));
        floor->setMaterialTexture(0, textures[0]);
        front->setMaterialTexture(0, textures[1]);
        turning->setMaterialTexture(0, textures[2]);
    }
    // One frame through the kept picture (or a full draw where it declines) and the same frame
    // drawn in full; the number of pixels that differ by more than a rounding.
    int32_t DrawBothWays(CStillScene& still, bool& fromPicture)
    {
        std::vector<uint8_t> kept, full;
        fromPicture = DrawKeptAndFull(still, scene, driver, irr::video::SColor(255, 75, 75, 255), kWidth,
                                      kHeight, kept, full);
        // the picture's colour buffer rounds a shade now and then the other way (one step in 256)
        int32_t differing = 0;
        for (size_t i = 0; i < kept.size(); i += 4)
            differing += std::abs(kept[i] - full[i]) > 1 || std::abs(kept[i + 1] - full[i + 1]) > 1 ||
                         std::abs(kept[i + 2] - full[i + 2]) > 1;
        return differing;
    }

    irr::video::IVideoDriver* driver = nullptr;
    irr::scene::ISceneManager* scene = nullptr;
    irr::scene::ICameraSceneNode* camera = nullptr;
    irr::scene::ISceneNode *floor = nullptr, *front = nullptr, *turning = nullptr;
};

} // namespace

TEST_F(StillSceneTest, FramesFromThePictureEqualFullDrawsAndFollowEveryChange)
{
    CStillScene still;
    std::vector<bool> fromPicture;
    for (int32_t frame = 0; frame < 130; ++frame)
    {
        turning->setRotation(irr::core::vector3df(0, 0, 7.0f * static_cast<float>(frame)));
        if (frame == 40) // a still model moves: it is drawn live from the next frame
            front->setPosition(irr::core::vector3df(2, -25, 0));
        if (frame == 70) // a still model turns see-through
            front->getMaterial(0).MaterialType = irr::video::EMT_TRANSPARENT_ADD_COLOR;
        if (frame >= 115) // the camera moves
            camera->setPosition(irr::core::vector3df(static_cast<float>(frame - 115), -60, 25));
        bool used = false;
        EXPECT_EQ(DrawBothWays(still, used), 0) << "frame " << frame;
        fromPicture.push_back(used);
    }
    // nothing is kept until the still models have stood for the settling frames
    for (int32_t frame = 0; frame <= CStillScene::kStillFrames; ++frame)
        EXPECT_FALSE(fromPicture[frame]) << frame;
    EXPECT_TRUE(fromPicture[CStillScene::kStillFrames + 1]);
    EXPECT_TRUE(fromPicture[39]);
    // the frame a still model moves is drawn in full; the next makes a picture without it
    EXPECT_FALSE(fromPicture[40]);
    EXPECT_TRUE(fromPicture[41]);
    // a box turned see-through is drawn over the picture every frame, standing still or not
    EXPECT_FALSE(fromPicture[70]);
    for (int32_t frame = 71; frame <= 115; ++frame)
        EXPECT_TRUE(fromPicture[frame]) << frame;
    // the camera leaves its place from frame 116
    for (int32_t frame = 116; frame < 130; ++frame)
        EXPECT_FALSE(fromPicture[frame]) << frame;
}
