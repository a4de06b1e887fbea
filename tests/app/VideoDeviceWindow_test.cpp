// The product's path end to end: an OpenGL window under X (Xvfb in CI), placed from
// "Window Coords", drawn into and read back.
#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/OptionStore.h"
#include "app/VideoDevice.h"
#include "media/Image2D.h"
#include "platform/WindowSystem.h"
#include "tests/support/OpenGlWindowTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{

// The tests share the one videoDevice, so TearDown puts the design size back to 800 x 600.
// Otherwise the 320 x 240 or 200 x 150 set by one test would scale the drawing of the next.
class VideoDeviceWindowTest : public COpenGlWindowTest
{
protected:
    void TearDown() override
    {
        COpenGlWindowTest::TearDown();
        videoDevice.SetDesignSize(800, 600);
    }
    // Built before SetUp and destroyed after TearDown, so it exists for the whole test, the
    // teardown included.
    CScratchFolder folder;
};

} // namespace

// A red 32 x 32 picture with its top left corner at (10, 20) covers x 10..41 and y 20..51. The
// pixel read at (25, 35) is therefore inside it, and the one at (100, 100) is background.
TEST_F(VideoDeviceWindowTest, DrawsAndReadsBackAFrame)
{
    ASSERT_TRUE(videoDevice.CreateSimple(4, 320, 240, 32, false, 0));
    EXPECT_EQ(videoDevice.Driver(), 7);
    EXPECT_STREQ(videoDevice.DriverName(), "OpenGL 32bpp");
    // The design size equals the window size, so the scale is 1 and the positions below are window
    // pixels. With another size the probed points and the ScreenRect values would no longer match.
    videoDevice.SetDesignSize(320, 240);
    videoDevice.SetFrameRate(0);

    CImage2D image;
    ASSERT_TRUE(image.MakeBlank(32, 32));
    int32_t pitch = 0;
    uint32_t* pixels = image.LockPixels(pitch);
    ASSERT_NE(pixels, nullptr);
    // The pitch counts pixels, not bytes, as it is added to a uint32_t index. A row in memory may
    // be longer than the picture is wide.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            pixels[y * pitch + x] = 0xFFFF0000;
    image.UnlockPixels();
    image.SetAnchor(ANCHOR_LEFT, ANCHOR_TOP);
    image.SetPosition(10, 20);
    image.Register(1);
    videoDevice.ShowLayer(1);

    inputs.Flush();
    ASSERT_TRUE(videoDevice.BeginFrame());
    // The capture is asked for before EndFrame closes the frame, and Screenshot hands it over
    // afterwards.
    videoDevice.CaptureNextFrame();
    EXPECT_TRUE(videoDevice.EndFrame());
    irr::video::IImage* shot = videoDevice.Screenshot();
    ASSERT_NE(shot, nullptr);
    // getPixel returns colours by value, so they can still be checked after drop() has released
    // the image.
    irr::video::SColor inside = shot->getPixel(25, 35);
    irr::video::SColor outside = shot->getPixel(100, 100);
    shot->drop();
    EXPECT_GT(inside.getRed(), 240u);
    EXPECT_LT(inside.getBlue(), 15u);
    EXPECT_EQ(outside.getRed(), 75u);
    EXPECT_EQ(outside.getBlue(), 255u);
    EXPECT_EQ(image.ScreenRect().left, 10);
    EXPECT_EQ(image.ScreenRect().top, 20);
}

// Three starts with different stored positions: left of the screen, right of it, and on it but
// with the window moved before shutdown. Each result is read from the option after Shutdown, which
// is when the position is stored.
TEST_F(VideoDeviceWindowTest, WindowCoordsArePulledOntoTheScreen)
{
    int32_t workWidth = 0, workHeight = 0;
    optionStore.Set("Window Coords", "%d,%d", -500, 20);
    ASSERT_TRUE(videoDevice.CreateSimple(7, 160, 120, 32, false, 0));
    ASSERT_TRUE(ScreenWorkArea(workWidth, workHeight));
    // the position is stored back at shutdown
    videoDevice.Shutdown();
    // The x of -500 is raised to 0, while the y of 20 was on the screen and stays.
    EXPECT_STREQ(optionStore.FindUser("Window Coords"), "0,20");

    optionStore.Set("Window Coords", "%d,%d", 5000, 20);
    ASSERT_TRUE(videoDevice.CreateSimple(7, 160, 120, 32, false, 0));
    videoDevice.Shutdown();
    char expected[32];
    // The x of 5000 is lowered to the last column of the work area: 1279 if that is 1280 wide.
    std::snprintf(expected, sizeof expected, "%d,20", workWidth - 1);
    EXPECT_STREQ(optionStore.FindUser("Window Coords"), expected);

    // a window dragged partly off the left edge leaves the stored position alone
    optionStore.Set("Window Coords", "%d,%d", 30, 40);
    ASSERT_TRUE(videoDevice.CreateSimple(7, 160, 120, 32, false, 0));
    // This reference points into the driver's own data, so it is used only before Shutdown.
    const irr::video::SExposedVideoData& window = videoDevice.VideoDriver()->getExposedVideoData();
    ASSERT_TRUE(
        Platform::X11MoveWindow(window.OpenGLLinux.X11Display, window.OpenGLLinux.X11Window, -50, 40));
    // Lets the engine take in the window events caused by the move before the position is checked.
    videoDevice.Device()->run();
    int32_t left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(Platform::X11WindowRect(window.OpenGLLinux.X11Display, window.OpenGLLinux.X11Window, left,
                                        top, width, height));
    // Proves that the move took place. Without this check the last expectation would also pass if
    // the window had never left 30,40.
    EXPECT_EQ(left, -50);
    videoDevice.Shutdown();
    EXPECT_STREQ(optionStore.FindUser("Window Coords"), "30,40");
}

// Number 1 ends up on driver 3, which draws in 2D. The test first checks a scaled picture made in
// memory, then one loaded from a file whose transparent parts are marked by colour.
TEST_F(VideoDeviceWindowTest, TwoDimensionalDriverDrawsThroughTheDisplay)
{
    ASSERT_TRUE(videoDevice.CreateSimple(1, 200, 150, 32, false, 0));
    EXPECT_EQ(videoDevice.Driver(), 3);
    EXPECT_STREQ(videoDevice.DriverName(), "DXDD");
    EXPECT_TRUE(videoDevice.Is2D());
    videoDevice.SetDesignSize(200, 150);
    videoDevice.SetFrameRate(0);

    CImage2D image;
    ASSERT_TRUE(image.MakeBlank(20, 10));
    int32_t pitch = 0;
    uint32_t* pixels = image.LockPixels(pitch);
    ASSERT_NE(pixels, nullptr);
    for (int32_t i = 0; i < 20 * 10; ++i)
        pixels[i] = 0xFF00FF00;
    image.UnlockPixels();
    image.SetPosition(100, 75);
    image.SetScale(2, 1); // 40 x 10 centred: x 80..120
    image.Register(1);
    videoDevice.ShowLayer(1);

    ASSERT_TRUE(videoDevice.BeginFrame());
    EXPECT_TRUE(videoDevice.EndFrame());
    // the 2D display keeps its last frame: read it back
    ASSERT_TRUE(videoDevice.BeginFrame());
    videoDevice.EndFrame();
    irr::video::IImage* shot = videoDevice.Screenshot();
    ASSERT_NE(shot, nullptr);
    // x 85 is green only because of the doubled width: unscaled, the picture would reach from 90
    // to 110. x 60 is outside either way.
    irr::video::SColor inside = shot->getPixel(85, 75);
    irr::video::SColor outside = shot->getPixel(60, 75);
    shot->drop();
    EXPECT_EQ(inside.getGreen(), 255u);
    EXPECT_EQ(inside.getRed(), 0u);
    EXPECT_EQ(outside.getRed(), 0xFFu);
    EXPECT_EQ(outside.getGreen(), 0x4Bu);
    EXPECT_EQ(image.ScreenRect().left, 80);
    EXPECT_EQ(image.ScreenRect().right, 120);

    // a picture file without alpha: decoded by the engine, magenta keyed out
    irr::video::IVideoDriver* files = videoDevice.FileDevice()->getVideoDriver();
    // Each pixel is written with alpha 255, so only the colour key can make the left half
    // transparent. Columns 0 to 3 are magenta, 4 to 7 blue.
    irr::video::IImage* picture = files->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2du(8, 4));
    for (int32_t x = 0; x < 8; ++x)
        for (int32_t y = 0; y < 4; ++y)
            picture->setPixel(
                x, y, x < 4 ? irr::video::SColor(255, 255, 0, 255) : irr::video::SColor(255, 0, 0, 255));
    ASSERT_TRUE(files->writeImageToFile(picture, "keyed.png"));
    picture->drop();
    CImage2D loaded("keyed.png", nullptr);
    ASSERT_TRUE(loaded.HasPicture());
    EXPECT_EQ(loaded.Width(), 8);
    loaded.SetAnchor(ANCHOR_LEFT, ANCHOR_TOP);
    loaded.SetPosition(0, 0);
    loaded.Register(1);
    image.Hide();
    ASSERT_TRUE(videoDevice.BeginFrame());
    videoDevice.EndFrame();
    shot = videoDevice.Screenshot();
    ASSERT_NE(shot, nullptr);
    // The picture's corner is at (0, 0), so x 1 falls in the magenta half and x 6 in the blue one.
    irr::video::SColor keyed = shot->getPixel(1, 1);
    irr::video::SColor blue = shot->getPixel(6, 1);
    shot->drop();
    EXPECT_EQ(keyed.getRed(), 0xFFu); // the background shows through
    EXPECT_EQ(keyed.getGreen(), 0x4Bu);
    EXPECT_EQ(blue.getBlue(), 255u);
    EXPECT_EQ(blue.getRed(), 0u);
}
