// Frame loop, input flags and timers on the virtual clock, without a display.
#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/Timer.h"
#include "app/VideoDevice.h"
#include "platform/Clock.h"
#include "platform/Display2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Drives the shared globals videoDevice, inputs and engineCore, which outlive each test. SetUp
// therefore puts them back to a known start, and TearDown undoes the hook, callbacks and clock
// that a test may leave behind.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first, so that the frame clock restarted below and the ticks read by the tests
        // belong to virtual time.
        Clock::UseVirtualClock(true);
        engineCore.quitRequested = false;
        videoDevice.Shutdown();
        videoDevice.AbandonFrame();
        videoDevice.RestartFrameClock();
        videoDevice.ClearPostFrameCallbacks();
        videoDevice.SetFrameRate(25);
        inputs.Flush();
        inputs.platformKindHook = nullptr;
    }
    void TearDown() override
    {
        videoDevice.ClearPostFrameCallbacks();
        inputs.platformKindHook = nullptr;
        engineCore.quitRequested = false;
        // Real time returns last, after the device and inputs have been put back.
        Clock::UseVirtualClock(false);
    }

    // Runs frames whose logic takes `logicMs`, returning the times EndFrame returned at (ms).
    std::vector<int64_t> RunFrames(int count, int64_t logicMs)
    {
        // Only logicMs is advanced here; any longer gap between two ends comes from the device's
        // own pacing. The counter is in nanoseconds, hence the division by 1000000 for
        // milliseconds.
        std::vector<int64_t> ends;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_TRUE(videoDevice.BeginFrame());
            Clock::AdvanceVirtualClockMs(logicMs);
            videoDevice.EndFrame();
            ends.push_back(Clock::PerformanceCounter() / 1000000);
        }
        return ends;
    }
};

int calls = 0;
// The return value decides whether the device keeps a callback: false drops it after this run,
// true in CountAlways keeps it for the next frame.
bool CountOnce()
{
    ++calls;
    return false;
}
bool CountAlways()
{
    ++calls;
    return true;
}

irr::SEvent MouseEvent(irr::EMOUSE_INPUT_EVENT kind, int x, int y)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = kind;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    return event;
}

} // namespace

TEST_F(FrameTest, BeginAndEndPairUp)
{
    EXPECT_FALSE(videoDevice.EndFrame()); // no frame open
    EXPECT_TRUE(videoDevice.BeginFrame());
    EXPECT_FALSE(videoDevice.BeginFrame()); // already open
    videoDevice.EndFrame();
    EXPECT_FALSE(videoDevice.EndFrame()); // closing, not open
    EXPECT_TRUE(videoDevice.BeginFrame());
    // A quit request makes EndFrame return false even with a frame open, so false alone does not
    // mean a mismatched call.
    engineCore.quitRequested = true;
    EXPECT_FALSE(videoDevice.EndFrame());
}

TEST_F(FrameTest, CapHoldsFramesApartButNeverSpeedsThemUp)
{
    struct SCase
    {
        int32_t cap;
        int64_t logicMs;
        int64_t expectedGapMs;
    };
    // A cap of 25 gives 1000 / 25 = 40 ms a frame: 5 ms of logic is held back to 40, while 60 ms
    // already exceeds it and stays 60. A cap of 50 gives 20 ms, and 0 means no holding, so the gap
    // is the logic time itself.
    for (SCase c : {SCase{25, 5, 40}, SCase{25, 60, 60}, SCase{50, 1, 20}, SCase{0, 5, 5}})
    {
        // Each case needs a fresh frame clock, or the previous case's timing would carry over.
        // SetUp also sets the rate to 25, so the case's cap must be set after it.
        SetUp();
        videoDevice.SetFrameRate(c.cap);
        std::vector<int64_t> ends = RunFrames(6, c.logicMs);
        // The gap between the first two ends is left out; the four from ends[2] - ends[1] onwards
        // are checked.
        for (size_t i = 2; i < ends.size(); ++i)
            EXPECT_EQ(ends[i] - ends[i - 1], c.expectedGapMs) << "cap " << c.cap << " logic " << c.logicMs;
    }
}

TEST_F(FrameTest, CapOfZeroSkipsTheSecondlyStatusUpdate)
{
    videoDevice.SetFrameRate(0);
    // 30 frames of 50 ms make 1500 ms, so a full second passes and the deadline must still be
    // unset.
    RunFrames(30, 50);
    EXPECT_EQ(videoDevice.NextSecondDeadline(), 0);
    videoDevice.SetFrameRate(25);
    RunFrames(2, 5);
    EXPECT_GT(videoDevice.NextSecondDeadline(), 0);
}

TEST_F(FrameTest, PostFrameCallbacks)
{
    calls = 0;
    // Toggle returns true when it adds a callback and false when it removes one.
    EXPECT_TRUE(videoDevice.TogglePostFrameCallback(CountOnce));
    EXPECT_TRUE(videoDevice.TogglePostFrameCallback(CountAlways));
    RunFrames(3, 1);
    EXPECT_EQ(calls, 1 + 3); // the one returning false ran once
    EXPECT_EQ(videoDevice.PostFrameCallbackCount(), 1);
    // a second registration removes it
    EXPECT_FALSE(videoDevice.TogglePostFrameCallback(CountAlways));
    calls = 0;
    RunFrames(2, 1);
    EXPECT_EQ(calls, 0);
}

TEST_F(FrameTest, TimerCountdownWithRepeats)
{
    CTimer timer;
    timer.Start();
    // 15 seconds with 2 repeats, armed. Expired reports 15 and 30 once each and starts the next
    // round; with the repeats used up at 45 it stays true on every later call.
    timer.SetCountdown(15, 2, true);
    std::vector<int> expiredAt;
    for (int second = 1; second <= 60; ++second)
    {
        Clock::AdvanceVirtualClockMs(1000);
        if (timer.Expired())
            expiredAt.push_back(second);
    }
    std::vector<int> expected = {15, 30};
    for (int second = 45; second <= 60; ++second)
        expected.push_back(second);
    EXPECT_EQ(expiredAt, expected);
    // The repeats restart the countdown but not the elapsed time, which still runs from Start.
    EXPECT_NEAR(timer.Elapsed(), 60.0f, 0.001f);

    CTimer disarmed;
    disarmed.Start();
    // With the last argument false the countdown is not armed, so passing its 1 second five times
    // over changes nothing.
    disarmed.SetCountdown(1, 0, false);
    Clock::AdvanceVirtualClockMs(5000);
    EXPECT_FALSE(disarmed.Expired());

    CTimer extended;
    extended.Start();
    extended.SetCountdown(1, 0, true);
    // Extending adds to the period: 1 + 2 = 3 seconds, so 2.5 is too early and 3.1 is past it.
    extended.Extend(2);
    Clock::AdvanceVirtualClockMs(2500);
    EXPECT_FALSE(extended.Expired());
    Clock::AdvanceVirtualClockMs(600);
    EXPECT_TRUE(extended.Expired());

    CTimer never;
    never.Start();
    // A negative period becomes a very long one, about 11.5 days, instead of expiring at once; the
    // hour below falls far short of it.
    never.SetCountdown(-1, 0, true);
    EXPECT_FLOAT_EQ(never.period, 999999.875f);
    Clock::AdvanceVirtualClockMs(3600 * 1000);
    EXPECT_FALSE(never.Expired());
}

TEST_F(FrameTest, PressAndReleaseInOneFrame)
{
    inputs.OnEvent(MouseEvent(irr::EMIE_MOUSE_MOVED, 10, 20));
    Clock::AdvanceVirtualClockMs(7);
    inputs.OnEvent(MouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 11, 21));
    EXPECT_TRUE(inputs.leftPressed);
    EXPECT_TRUE(inputs.leftHeld);
    EXPECT_EQ(inputs.leftPressX, 11);
    // The pointer position is that of the last move, 10, while leftPressX comes from the press
    // event itself, 11.
    EXPECT_EQ(inputs.leftPressPointerX, 10);
    Clock::AdvanceVirtualClockMs(30);
    inputs.OnEvent(MouseEvent(irr::EMIE_LMOUSE_LEFT_UP, 11, 21));
    // no platform: the release clears the press and the hold; both one-frame flags are seen
    EXPECT_TRUE(inputs.leftReleased);
    EXPECT_FALSE(inputs.leftPressed);
    EXPECT_FALSE(inputs.leftHeld);
    // Press time minus release time, so a finished press is negative. The 7 ms before the press do
    // not count.
    EXPECT_EQ(inputs.leftTime, -30);
    EXPECT_EQ(inputs.leftPressCount, 1);
    EXPECT_EQ(inputs.leftReleaseCount, 1);
    inputs.ClearFrameEvents();
    EXPECT_FALSE(inputs.leftReleased);
    EXPECT_FALSE(inputs.moved);
    // The counts outlast the end of a frame; Flush is what resets them.
    EXPECT_EQ(inputs.leftPressCount, 1);
}

// After 24.8 days of uptime the tick count read as a signed value turns negative; a press held
// across that moment still measures its 30 ms (the sanitizer build catches an overflowing
// subtraction here).
TEST_F(FrameTest, APressHeldAcrossTheTickSignChangeMeasuresItsTime)
{
    uint32_t now = Clock::TickCount();
    // Leaves the tick count 10 ms short of the largest signed value: the press falls at 0x7ffffff5
    // and the release at 0x80000013. The 64-bit operand keeps this sum itself from wrapping.
    Clock::AdvanceVirtualClockMs(int64_t{0x7fffffff} - now - 10);
    inputs.OnEvent(MouseEvent(irr::EMIE_RMOUSE_PRESSED_DOWN, 5, 5));
    Clock::AdvanceVirtualClockMs(30);
    inputs.OnEvent(MouseEvent(irr::EMIE_RMOUSE_LEFT_UP, 5, 5));
    EXPECT_EQ(inputs.rightTime, -30);
}

TEST_F(FrameTest, PlatformKeepsTheHoldAfterARelease)
{
    // With this kind reported, a release leaves the press and the hold set, and ClearFrameEvents
    // leaves the hold too; only Flush ends it here.
    inputs.platformKindHook = [] { return int32_t{3}; };
    inputs.OnEvent(MouseEvent(irr::EMIE_RMOUSE_PRESSED_DOWN, 5, 6));
    inputs.OnEvent(MouseEvent(irr::EMIE_RMOUSE_LEFT_UP, 5, 6));
    EXPECT_TRUE(inputs.rightPressed);
    EXPECT_TRUE(inputs.rightReleased);
    EXPECT_TRUE(inputs.rightHeld);
    inputs.ClearFrameEvents();
    EXPECT_TRUE(inputs.rightHeld);
    inputs.Flush();
    EXPECT_FALSE(inputs.rightHeld);
    EXPECT_EQ(inputs.rightPressCount, 0);
}

TEST_F(FrameTest, KeysAndUnusedEvents)
{
    irr::SEvent key{};
    key.EventType = irr::EET_KEY_INPUT_EVENT;
    key.KeyInput.Char = L'q';
    key.KeyInput.PressedDown = true;
    key.KeyInput.Shift = true;
    EXPECT_TRUE(inputs.OnEvent(key));
    EXPECT_TRUE(inputs.keyDown);
    EXPECT_EQ(inputs.key, 'q');
    EXPECT_TRUE(inputs.shift);
    key.KeyInput.PressedDown = false;
    inputs.OnEvent(key);
    EXPECT_TRUE(inputs.keyUp);
    EXPECT_FALSE(inputs.keyDown);
    EXPECT_EQ(inputs.keyDownCount, 1);
    EXPECT_EQ(inputs.keyUpCount, 1);
    // The wheel and the middle button are not used, so OnEvent returns false to show that the
    // event was not consumed.
    EXPECT_FALSE(inputs.OnEvent(MouseEvent(irr::EMIE_MOUSE_WHEEL, 0, 0)));
    EXPECT_FALSE(inputs.OnEvent(MouseEvent(irr::EMIE_MMOUSE_PRESSED_DOWN, 0, 0)));
}

TEST_F(FrameTest, FlushKeepsWindowMeasures)
{
    inputs.borderX = 4;
    inputs.scaleX = 2;
    inputs.OnEvent(MouseEvent(irr::EMIE_LMOUSE_PRESSED_DOWN, 1, 1));
    inputs.Flush();
    EXPECT_FALSE(inputs.leftPressed);
    EXPECT_EQ(inputs.borderX, 4);
    EXPECT_EQ(inputs.scaleX, 2);
    // Put back by hand, because the Flush in SetUp keeps these values and later tests would
    // inherit them.
    inputs.borderX = 0;
    inputs.scaleX = 1;
}

TEST_F(FrameTest, WindowMessagesOfTheTwoDimensionalDrivers)
{
    // A 400 x 300 device shown in a window whose client area was stretched to 800 x 600, with a
    // 4-pixel frame: positions map back to device pixels.
    SDisplayEvent event;
    event.kind = SDisplayEvent::LEFT_DOWN;
    event.windowLeft = 100;
    // Top edge 100, caption 30, client area 600 and lower frame 4. Taking the last two off the
    // bottom gives the client's top, 130; its left is 100 plus half the border width of 8, so 104.
    event.windowBottom = 100 + 30 + 600 + 4;
    event.borderWidth = 8;
    event.clientWidth = 800;
    event.clientHeight = 600;
    event.deviceWidth = 400;
    event.deviceHeight = 300;
    event.screenX = 104 + 200;
    event.screenY = 130 + 100;
    EXPECT_TRUE(inputs.OnWindowEvent(event));
    EXPECT_EQ(inputs.borderX, 104);
    EXPECT_EQ(inputs.borderY, 130);
    EXPECT_FLOAT_EQ(inputs.scaleX, 0.5f);
    EXPECT_TRUE(inputs.leftPressed);
    // The offset into the client area times the scale 400 / 800: (304 - 104) * 0.5 = 100, and (230
    // - 130) * 0.5 = 50 for y.
    EXPECT_EQ(inputs.leftPressX, 100);
    EXPECT_EQ(inputs.leftPressY, 50);

    // a release clears the hold whatever platform is attached
    inputs.platformKindHook = [] { return int32_t{2}; };
    event.kind = SDisplayEvent::LEFT_UP;
    inputs.OnWindowEvent(event);
    EXPECT_FALSE(inputs.leftHeld);
    EXPECT_TRUE(inputs.leftReleased);

    event.kind = SDisplayEvent::PAINT;
    EXPECT_FALSE(inputs.OnWindowEvent(event));
    EXPECT_FALSE(engineCore.quitRequested);
    // Returns false just as PAINT does, so the quit is seen through engineCore.quitRequested and
    // not through the result.
    event.kind = SDisplayEvent::QUIT;
    EXPECT_FALSE(inputs.OnWindowEvent(event));
    EXPECT_TRUE(engineCore.quitRequested);
    inputs.borderX = inputs.borderY = 0;
    inputs.scaleX = inputs.scaleY = 1;
}
