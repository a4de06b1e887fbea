// Device creation by driver number, design-size scaling and shutdown, on the software renderer
// (no X server needed).
#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "app/VideoDevice.h"
#include "media/Image2D.h"
#include "media/Node3D.h"
#include "media/StatusText.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <vector>

namespace
{

// A status text that counts the marks printed into it.
class CCountingStatus : public CStatusText
{
public:
    using CStatusText::CStatusText;
    void Print(const char* text) override { printed += std::strcmp(text, ".") == 0; }
    static int printed;
};
int CCountingStatus::printed = 0;

class VideoDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        videoDevice.SetBackend(BACKEND_BURNINGS);
        videoDevice.SetStatusTextMaker(MakeStatusText);
    }
    void TearDown() override
    {
        videoDevice.Shutdown();
        videoDevice.SetStatusTextMaker(nullptr);
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
        videoDevice.SetDesignSize(800, 600);
    }
    CScratchFolder folder;
};

} // namespace

TEST_F(VideoDeviceTest, DriverNumbers)
{
    // Direct3D rows do not exist here; the automatic 3D choice lands on the OpenGL row
    ASSERT_TRUE(videoDevice.CreateSimple(4, 320, 240, 32, false, 0));
    EXPECT_EQ(videoDevice.Driver(), 7);
    EXPECT_STREQ(videoDevice.DriverName(), "Burnings 32bpp");
    EXPECT_TRUE(videoDevice.Is3D());
    EXPECT_NE(videoDevice.SceneManager(), nullptr);
    EXPECT_NE(videoDevice.Camera(), nullptr);
    EXPECT_EQ(videoDevice.BackgroundColour().getBlue(), 255u);
    ASSERT_NE(videoDevice.StatusText(), nullptr);
    EXPECT_GE(videoDevice.Layer(31).Find(&videoDevice.StatusText()->Item()), 0);
    EXPECT_FALSE(engineCore.quitRequested);

    for (int32_t driver : {5, 6, 8, 9, 0, 11})
    {
        engineCore.quitRequested = false;
        EXPECT_FALSE(videoDevice.CreateSimple(driver, 320, 240, 32, false, 0)) << driver;
        EXPECT_TRUE(engineCore.quitRequested) << driver;
        EXPECT_EQ(videoDevice.Driver(), 0);
        EXPECT_EQ(videoDevice.StatusText(), nullptr);
    }
    engineCore.quitRequested = false;
    SDeviceOptions noQuit;
    noQuit.quitOnFailure = false;
    EXPECT_FALSE(videoDevice.Create(8, 320, 240, 32, noQuit));
    EXPECT_FALSE(engineCore.quitRequested); // the automatic choice goes on to a 2D driver

    // creating again replaces the device
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 32, 16, false, 0));
    EXPECT_EQ(videoDevice.Width(), 64);
    EXPECT_STREQ(videoDevice.DriverName(), "Burnings 16bpp");
}

TEST_F(VideoDeviceTest, DesignSizeScaling)
{
    ASSERT_TRUE(videoDevice.CreateSimple(7, 1024, 768, 32, false, 0));
    videoDevice.SetDesignSize(800, 600);
    EXPECT_FLOAT_EQ(videoDevice.ScaleX(), 1.28f);
    EXPECT_FLOAT_EQ(videoDevice.ScaleY(), 1.28f);
    EXPECT_FLOAT_EQ(videoDevice.InverseScaleX(), 800.0f / 1024.0f);
    EXPECT_TRUE(videoDevice.ScalingActive());
    videoDevice.SetDesignSize(1024, 768);
    EXPECT_FALSE(videoDevice.ScalingActive());
}

TEST_F(VideoDeviceTest, ShutdownEmptiesLayersAndForgetsTheDevice)
{
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    CImage2D image;
    image.Register(-1);
    EXPECT_EQ(videoDevice.Layer(0).Count(), 1);
    EXPECT_TRUE(image.HasPicture());
    EXPECT_TRUE(videoDevice.Shutdown());
    for (int32_t layer = 0; layer < CVideoDevice::kLayerCount; ++layer)
        EXPECT_EQ(videoDevice.Layer(layer).Count(), 0);
    EXPECT_EQ(videoDevice.Driver(), 0);
    EXPECT_EQ(videoDevice.DriverName()[0], 0);
    EXPECT_FALSE(image.HasPicture()); // its texture went with the device
    // the software renderer has no window: nothing to remember
    EXPECT_EQ(optionStore.FindUser("Window Coords"), nullptr);
}

TEST_F(VideoDeviceTest, StatusItemShowsOncePerSecond)
{
    videoDevice.SetStatusTextMaker([](float x, float y) -> IStatusText*
                                   { return new CCountingStatus(x, y); });
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    CCountingStatus::printed = 0;
    videoDevice.SetFrameRate(25);
    videoDevice.RestartFrameClock();
    Clock::UseVirtualClock(true); // the cap's waits advance virtual time
    EXPECT_FALSE(videoDevice.StatusText()->Item().IsVisible());
    for (int frame = 0; frame < 60; ++frame) // over two seconds
    {
        ASSERT_TRUE(videoDevice.BeginFrame());
        videoDevice.EndFrame();
    }
    EXPECT_TRUE(videoDevice.StatusText()->Item().IsVisible());
    Clock::UseVirtualClock(false);
    videoDevice.RestartFrameClock();        // set in virtual time, ahead of the real clock
    EXPECT_EQ(CCountingStatus::printed, 1); // the same text is not printed again

    // the engine's own status text prints with its font into its image
    videoDevice.SetStatusTextMaker(MakeStatusText);
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    const CImage2D& image = *static_cast<CStatusText*>(videoDevice.StatusText())->image;
    EXPECT_EQ(image.PixelWidth(), 8);
    videoDevice.RestartFrameClock();
    ASSERT_TRUE(videoDevice.BeginFrame());
    videoDevice.EndFrame();
    EXPECT_NE(image.PixelWidth(), 8);
    EXPECT_TRUE(image.HasAlpha());
}

TEST_F(VideoDeviceTest, ItemsAndNodesBlinkInTheFrame)
{
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    videoDevice.SetFrameRate(25);
    videoDevice.ShowLayer(2);
    Clock::UseVirtualClock(true);
    videoDevice.RestartFrameClock();
    CImage2D shown, elsewhere;
    shown.Register(2);
    elsewhere.Register(3);
    // frames end 40 ms apart; the first toggles at once, the next 250 ms later (at 280 ms)
    shown.SetBlinkPeriod(0.25f);
    elsewhere.SetBlinkPeriod(0.25f);
    CNode3D node;
    ASSERT_TRUE(node.MakeCube());
    node.blinkPeriod = 0.25f;
    std::vector<bool> shownStates, nodeStates;
    for (int frame = 0; frame < 12; ++frame)
    {
        ASSERT_TRUE(videoDevice.BeginFrame());
        videoDevice.EndFrame();
        shownStates.push_back(shown.IsVisible());
        nodeStates.push_back(node.IsVisible());
    }
    Clock::UseVirtualClock(false);
    videoDevice.RestartFrameClock();
    const std::vector<bool> expected = {false, false, false, false, false, false,
                                        false, false, true,  true,  true,  true};
    EXPECT_EQ(shownStates, expected);
    EXPECT_EQ(nodeStates, expected);
    EXPECT_TRUE(elsewhere.IsVisible()); // not on the shown layer: not blinked
}

// A blank picture's texture is rounded up to powers of two; what lies past the picture must be
// transparent, since drawing may sample a row or column beyond the picture's edge.
TEST_F(VideoDeviceTest, BlankTexturesStartTransparent)
{
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    for (int round = 0; round < 3; ++round)
    {
        {
            // a freed block full of colour, as the heap may hand it to the next texture
            std::vector<uint32_t> used(128 * 32, 0xFF00FF00u);
            volatile uint32_t keep = used[17];
            (void)keep;
        }
        irr::video::ITexture* texture = videoDevice.CreateTexture("blank", 128, 32);
        ASSERT_NE(texture, nullptr);
        const uint32_t* pixels = static_cast<const uint32_t*>(texture->lock(irr::video::ETLM_READ_ONLY));
        ASSERT_NE(pixels, nullptr);
        int32_t coloured = 0;
        for (int32_t i = 0; i < 128 * 32; ++i)
            coloured += pixels[i] != 0;
        texture->unlock();
        EXPECT_EQ(coloured, 0) << round;
        videoDevice.RemoveTexture(texture, videoDevice.Generation());
    }
}

namespace
{
void MarkSignal(int) {}
} // namespace

// The engine's console device points the termination signals at a handler of its own that
// reaches the device through a pointer left dangling once the device is gone; an abort after
// that (an assert, a sanitizer's report at exit) crashed in it and hung. The process keeps the
// handlers it had, for the software renderer's device and for the file-reading one alike.
TEST_F(VideoDeviceTest, ConsoleDevicesLeaveTheTerminationHandlersAlone)
{
    const int signals[] = {SIGABRT, SIGTERM, SIGINT};
    std::vector<void (*)(int)> before;
    for (int signal : signals)
        before.push_back(std::signal(signal, MarkSignal));

    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    ASSERT_NE(videoDevice.FileDevice(), nullptr);
    EXPECT_TRUE(videoDevice.Shutdown());
    ASSERT_NE(videoDevice.FileDevice(), nullptr); // the file device, made with no 3D device
    for (size_t i = 0; i < before.size(); ++i)
    {
        void (*now)(int) = std::signal(signals[i], before[i]);
        EXPECT_EQ(now, &MarkSignal) << "signal " << signals[i];
    }
}
