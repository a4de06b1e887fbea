// The bubbles' post-frame callback on a null video device and the virtual clock: which bubbles
// respawn, their opacity, their sounds, the burst timer, and the rise that hides them at its end.
#include "game/Engine.h"
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "screens/Bubbles.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/SceneState.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Calls UpdateBubbles by hand, one call per frame, and reads the results back from 64 images
// loaded into the real media library. A test sets bubbleSwitches or asks for a burst, updates,
// moves the virtual clock, then checks which images are visible and how they look. Sounds are
// caught by a replacement playSound hook instead of being played. Switches, library, device and
// clock are all global, so the fixture rebuilds them before each test and puts them back
// afterwards.
const SMediaEntry kBubbleTable[] = {
    {"Bubbles", ".image", 64, 0, 0, 0, 30, {}},
    {"", "", 0, 0, 0, 0, 0, {}},
};

// Outlives the single test, so SetUp empties it.
std::vector<int32_t> soundsPlayed; // "Bubble#Sounds" instances, in order

class BubblesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        engineCore.quitRequested = false;
        // The fixed seed makes the random choices repeat from run to run.
        engineCore.SetRandomSeed(12345);
        ConnectEngineServices();
        videoDevice.SetBackend(BACKEND_NULL);
        // Tests rely on this size: bubbles start at y 600 or lower, and the opacity columns reach
        // x 799.
        ASSERT_TRUE(videoDevice.CreateSimple(7, 800, 600, 32, false, 0));
        ASSERT_EQ(mediaLibrary.Load(kBubbleTable, false), 64);
        // Installed after ConnectEngineServices so that connecting cannot replace it; TearDown
        // connects again to drop this hook.
        animationServices.playSound = [](const char* row, int32_t instance, bool looped)
        {
            EXPECT_STREQ(row, "Bubble#Sounds");
            EXPECT_FALSE(looped);
            soundsPlayed.push_back(instance);
        };
        soundsPlayed.clear();
        bubbleSwitches = SBubbleSwitches();
        bubbleSwitches.on = true;
        ResetBubbles();
    }
    void TearDown() override
    {
        bubbleSwitches = SBubbleSwitches();
        ResetBubbles();
        mediaLibrary.Clear();
        videoDevice.Shutdown();
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
        ConnectEngineServices();
        Clock::UseVirtualClock(false);
    }

    static CImage2D* Bubble(int32_t i) { return mediaLibrary.GetImage("Bubbles", i); }
    // Numbers come out in ascending order, so the result compares directly with Range.
    static std::vector<int32_t> Visible()
    {
        std::vector<int32_t> shown;
        for (int32_t i = 0; i < 64; ++i)
            if (Bubble(i)->IsVisible())
                shown.push_back(i);
        return shown;
    }
    // Hidden bubbles are the ones UpdateBubbles may respawn, so this makes the next update start
    // afresh.
    static void HideAll()
    {
        for (int32_t i = 0; i < 64; ++i)
            Bubble(i)->Hide();
    }
};

// The end is excluded: Range(0, 16) gives 0 to 15.
std::vector<int32_t> Range(int32_t first, int32_t end)
{
    std::vector<int32_t> numbers;
    for (int32_t i = first; i < end; ++i)
        numbers.push_back(i);
    return numbers;
}

TEST_F(BubblesTest, SteadyModeRespawnsOnlyTheFirstSixteenAndABurstAllSixtyFour)
{
    bubbleSwitches.on = false;
    UpdateBubbles();
    EXPECT_TRUE(Visible().empty()) << "nothing happens while the bubbles are off";

    bubbleSwitches.on = true;
    EXPECT_TRUE(UpdateBubbles());
    EXPECT_EQ(Visible(), Range(0, 16));

    StartBubbleBurst(1.0f);
    UpdateBubbles();
    EXPECT_EQ(Visible(), Range(0, 64));

    // the burst ends; bubbles 16 to 63 finish their rise and stay hidden
    Clock::AdvanceVirtualClockMs(1100);
    UpdateBubbles();
    ASSERT_FALSE(bubbleSwitches.burst);
    // This test never runs the image animations, so hiding by hand stands in for the end of the
    // rise. The burst must be over first, or all 64 would return.
    HideAll();
    UpdateBubbles();
    EXPECT_EQ(Visible(), Range(0, 16));
}

TEST_F(BubblesTest, DepthFadeGivesEachNewBubbleTheOpacityOfItsColumn)
{
    const struct
    {
        // Neighbouring values pin the column edges: 50 still gives 0.9 but 51 gives 0, and 100.07
        // gives 0 while 101 gives 0.5.
        float x, alpha;
    } columns[] = {{0, 0.9f},   {50, 0.9f},  {51, 0},     {100, 0},    {100.07f, 0}, {101, 0.5f},
                   {200, 0.5f}, {250, 0.3f}, {400, 0.2f}, {600, 0.4f}, {750, 0.7f},  {799, 0.9f}};
    for (const auto& column : columns)
        EXPECT_FLOAT_EQ(BubbleDepthAlpha(column.x), column.alpha) << "x " << column.x;

    bubbleSwitches.depthFade = true;
    UpdateBubbles();
    for (int32_t i = 0; i < 16; ++i)
    {
        const CImage2D* bubble = Bubble(i);
        float x = bubble->X(); // where it starts to rise
        EXPECT_FLOAT_EQ(bubble->Alpha(), BubbleDepthAlpha(x)) << "bubble " << i << " at x " << x;
    }
    bubbleSwitches.depthFade = false;
    // Opacity is given at respawn, so the bubbles must be hidden before the changed switch can
    // show.
    HideAll();
    UpdateBubbles();
    EXPECT_EQ(Bubble(3)->Alpha(), 1.0f);
}

TEST_F(BubblesTest, BubbleZeroPlaysASoundAtEveryRespawnAndOthersOnlyWithNoneSeenBefore)
{
    UpdateBubbles();
    // Drops the sounds of the first mass respawn, so the count below is exactly one per round.
    soundsPlayed.clear();
    for (int32_t round = 0; round < 5; ++round)
    {
        Bubble(0)->Hide();
        UpdateBubbles();
        ASSERT_EQ(soundsPlayed.size(), static_cast<size_t>(round + 1)) << "round " << round;
        EXPECT_LT(soundsPlayed.back(), 4);
    }
    // bubble 5 comes back while 0 to 4 are rising: quiet in steady mode
    Bubble(5)->Hide();
    UpdateBubbles();
    EXPECT_EQ(soundsPlayed.size(), 5u);
}

TEST_F(BubblesTest, TheLaterBurstOfAFrameWins)
{
    UpdateBubbles(); // the burst timer starts, already run out
    // The second call replaces the first: after 600 ms the 0.5 second burst is over, although 5
    // seconds were asked for earlier.
    StartBubbleBurst(5.0f);
    StartBubbleBurst(0.5f);
    UpdateBubbles();
    Clock::AdvanceVirtualClockMs(600);
    UpdateBubbles();
    EXPECT_FALSE(bubbleSwitches.burst);

    StartBubbleBurst(0.5f);
    StartBubbleBurst(5.0f);
    UpdateBubbles();
    Clock::AdvanceVirtualClockMs(600);
    UpdateBubbles();
    EXPECT_TRUE(bubbleSwitches.burst);
    // Brings the total to 5600 ms, past the 5 seconds.
    Clock::AdvanceVirtualClockMs(5000);
    UpdateBubbles();
    EXPECT_FALSE(bubbleSwitches.burst);
}

TEST_F(BubblesTest, ABubbleRisesSpinningAndGrowingAndIsHiddenAtTheTop)
{
    UpdateBubbles();
    CImage2D* bubble = Bubble(7);
    float startY = bubble->Y();
    EXPECT_GE(startY, 600);
    float smallest = bubble->ScaleX();
    bool turned = false;
    // Caps the loop at 110 steps of 40 ms, 4.4 seconds, so a bubble that never hides fails the
    // test instead of hanging it.
    int32_t frames = 0;
    // at most 4 seconds at 25 frames a second, and the hide a few steps later
    while (bubble->IsVisible() && frames < 110)
    {
        RunImageAnimations(bubble);
        turned = turned || bubble->Rotation() > 0;
        Clock::AdvanceVirtualClockMs(40);
        ++frames;
    }
    EXPECT_FALSE(bubble->IsVisible());
    // The final position must lie above the top edge, between y -48 and -16.
    EXPECT_LE(bubble->Y(), -16);
    EXPECT_GE(bubble->Y(), -48);
    EXPECT_TRUE(turned);
    EXPECT_GE(bubble->ScaleX(), smallest);
    // hidden, it comes back at the bottom on the next frame
    UpdateBubbles();
    EXPECT_TRUE(bubble->IsVisible());
    EXPECT_GE(bubble->Y(), 600);
}

} // namespace
