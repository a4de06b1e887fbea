// Animations sample for sample, the event timing and the runners, on the virtual clock.
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/Node3D.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        animationFrameRate = 25;
        engineCore.quitRequested = false;
    }
    void TearDown() override { Clock::UseVirtualClock(false); }

    // One frame of 40 ms: the image's per-frame callback, as the frame loop calls it.
    static void Frame(CImage2D* image)
    {
        if (image->HasFrameCallback() && !image->CallFrameCallback())
            image->DropFrameCallback();
        Clock::AdvanceVirtualClockMs(40);
    }
};

std::vector<float> Xs(CAnimation& animation)
{
    std::vector<float> xs;
    for (const SSample& sample : animation.samples)
        xs.push_back(sample.v[0]);
    return xs;
}

int called = 0;
intptr_t calledWith = 0;
void Call(intptr_t argument)
{
    ++called;
    calledWith = argument;
}

} // namespace

TEST_F(AnimationTest, MoveHasTheDominantAxisSamples)
{
    const float from[3] = {100, 100, 0}, to[3] = {300, 150, 0};
    std::unique_ptr<CAnimation> move(CreateAnimation(ANIM_MOVE, from, to, 1.0f, false, false, false, 1));
    ASSERT_EQ(move->samples.size(), 24u);
    for (size_t i = 0; i < 23; ++i)
    {
        EXPECT_FLOAT_EQ(move->samples[i].v[0], 100 + 8.0f * i) << i;
        EXPECT_FLOAT_EQ(move->samples[i].v[1], 100 + 2.0f * i) << i;
        EXPECT_FLOAT_EQ(move->samples[i].v[2], 0);
    }
    EXPECT_FLOAT_EQ(move->samples[22].v[0], 276);
    EXPECT_FLOAT_EQ(move->samples[22].v[1], 144);
    EXPECT_EQ(move->samples[23].v[0], 300);
    EXPECT_EQ(move->samples[23].v[1], 150);
    EXPECT_EQ(move->interval, 1000u / 24);

    // the same value twice gives no samples: removed unapplied
    std::unique_ptr<CAnimation> still(CreateAnimation(ANIM_MOVE, from, from, 1.0f, false, false, false, 1));
    EXPECT_TRUE(still->samples.empty());
    EXPECT_TRUE(still->AtEnd());
}

TEST_F(AnimationTest, PerAxisFadeAndTint)
{
    const float opaque[3] = {1, 0, 0}, clear[3] = {0, 0, 0};
    std::unique_ptr<CAnimation> fade(CreateAnimation(ANIM_FADE, opaque, clear, 1.0f, false, false, false, 1));
    ASSERT_EQ(fade->samples.size(), 25u);
    EXPECT_FLOAT_EQ(fade->samples[0].v[0], 1.0f);
    EXPECT_NEAR(fade->samples[1].v[0], 0.96f, 1e-5);
    EXPECT_EQ(fade->samples.back().v[0], 0.0f);
    for (size_t i = 1; i < fade->samples.size(); ++i)
        EXPECT_LT(fade->samples[i].v[0], fade->samples[i - 1].v[0]);

    // axes with their own distances: each stops at its target, the longest sets the count
    const float black[3] = {0, 0, 0}, tint[3] = {255, 50, 0};
    std::unique_ptr<CAnimation> colour(CreateAnimation(ANIM_TINT, black, tint, 0.4f, false, false, false, 1));
    EXPECT_EQ(colour->samples.back().v[0], 255);
    EXPECT_EQ(colour->samples.back().v[1], 50);
    EXPECT_EQ(colour->samples.back().v[2], 0);
    EXPECT_EQ(colour->samples.size(), 10u);
}

TEST_F(AnimationTest, EventFiresAtTheFirstFrameAfterTwoIntervals)
{
    CImage2D image;
    ASSERT_TRUE(image.Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, 0.5f, false, false, false, 1)));
    EXPECT_TRUE(image.Animations()[0]->blocking); // forced on for events
    int64_t start = Clock::PerformanceCounter();
    while (image.IsVisible() && Clock::PerformanceCounter() - start < 5000000000)
        Frame(&image);
    int64_t firedAtMs = (Clock::PerformanceCounter() - start) / 1000000 - 40;
    // steps at 0 and 520 ms (the first frame at or after 500), the firing one due at 1020 ms
    EXPECT_EQ(firedAtMs, 1040);
}

TEST_F(AnimationTest, BlockingMoveThenHide)
{
    CImage2D image;
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    image.Queue(CreateAnimation(ANIM_MOVE, from, to, 0.4f, true, false, false, 1));
    image.Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, 0.0f, false, false, false, 1));
    int frames = 0;
    while (image.IsVisible() && frames < 100)
    {
        float before = image.X();
        Frame(&image);
        ++frames;
        if (!image.IsVisible())
        {
            EXPECT_EQ(before, 100.0f); // the move had ended a frame before
        }
    }
    EXPECT_FALSE(image.IsVisible());
    EXPECT_EQ(image.X(), 100.0f);
    // hidden and not blinking: frozen, with the callback still installed
    EXPECT_NE(image.FrameCallback(), nullptr);
}

TEST_F(AnimationTest, NonBlockingMoveWithAShortHide)
{
    CImage2D image;
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    image.Queue(CreateAnimation(ANIM_MOVE, from, to, 1.0f, false, false, false, 1));
    image.Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, 0.1f, false, false, false, 1));
    for (int frame = 0; frame < 50 && image.IsVisible(); ++frame)
        Frame(&image);
    EXPECT_FALSE(image.IsVisible());
    EXPECT_GT(image.X(), 0.0f);
    EXPECT_LT(image.X(), 100.0f);
}

TEST_F(AnimationTest, PingPongWithAndWithoutLoop)
{
    const float from[3] = {0, 0, 0}, to[3] = {50, 0, 0};
    // 0.2 s at 25: five steps of 10, samples while under 40 covered: 0, 10, 20, 30, the last
    // replaced by the target
    std::unique_ptr<CAnimation> once(CreateAnimation(ANIM_MOVE, from, to, 0.2f, false, true, false, 1));
    ASSERT_EQ(Xs(*once), (std::vector<float>{0, 10, 20, 50}));
    std::vector<float> seen;
    while (!once->AtEnd() && seen.size() < 50)
    {
        once->Step();
        seen.push_back(once->current[0]);
    }
    EXPECT_EQ(seen, (std::vector<float>{0, 10, 20, 50, 20, 10, 0}));

    std::unique_ptr<CAnimation> looped(CreateAnimation(ANIM_MOVE, from, to, 0.2f, false, true, true, 1));
    seen.clear();
    for (int i = 0; i < 13; ++i)
    {
        looped->Step();
        seen.push_back(looped->current[0]);
    }
    EXPECT_EQ(seen, (std::vector<float>{0, 10, 20, 50, 20, 10, 0, 10, 20, 50, 20, 10, 0}));
    EXPECT_FALSE(looped->AtEnd());
}

TEST_F(AnimationTest, RepeatsDirectionSkipAndFinalValue)
{
    const float from[3] = {0, 0, 0}, to[3] = {50, 0, 0};
    std::unique_ptr<CAnimation> repeated(CreateAnimation(ANIM_MOVE, from, to, 0.2f, false, false, false, 1));
    repeated->repeats = 1;
    std::vector<float> seen;
    while (!repeated->AtEnd() && seen.size() < 50)
    {
        repeated->Step();
        seen.push_back(repeated->current[0]);
    }
    // the restart takes its first sample in the same step, so the target shows only at the end
    EXPECT_EQ(seen, (std::vector<float>{0, 10, 20, 0, 10, 20, 50}));

    std::unique_ptr<CAnimation> backwards(
        CreateAnimation(ANIM_MOVE, from, to, 0.2f, false, false, false, -1));
    EXPECT_EQ(backwards->current[0], 50.0f);
    backwards->Step();
    backwards->Step();
    EXPECT_EQ(backwards->current[0], 20.0f);

    std::unique_ptr<CAnimation> looped(CreateAnimation(ANIM_MOVE, from, to, 0.2f, false, false, true, 1));
    looped->Skip(2);
    EXPECT_EQ(looped->current[0], 10.0f);
    float final[3];
    looped->FinalValue(final);
    EXPECT_EQ(final[0], 50.0f);
    EXPECT_TRUE(looped->loop);

    // with no samples (a move over no time, or to where it is) the final value is the end value
    const float elsewhere[3] = {7, 8, 9};
    for (float duration : {0.0f, 1.0f})
    {
        const float* start = duration == 0 ? from : elsewhere;
        std::unique_ptr<CAnimation> empty(
            CreateAnimation(ANIM_MOVE, start, elsewhere, duration, false, false, false, 1));
        ASSERT_TRUE(empty->samples.empty()) << duration;
        empty->FinalValue(final);
        EXPECT_EQ(std::vector<float>(final, final + 3), std::vector<float>(elsewhere, elsewhere + 3))
            << duration;
    }

    // a timed animation does not move under Skip before its next tick
    std::unique_ptr<CAnimation> timed(CreateAnimation(ANIM_MOVE, from, to, 0.2f, false, false, false, 1));
    timed->timed = true;
    timed->Skip(3);
    EXPECT_EQ(timed->index, 1);
}

TEST_F(AnimationTest, RunnerUninstallsItselfAndCallsFunctions)
{
    CImage2D image;
    called = 0;
    image.Queue(CreateCallAnimation(Call, 77, 0.0f));
    ASSERT_EQ(image.FrameCallback(), &RunImageAnimations);
    for (int frame = 0; frame < 5; ++frame)
        Frame(&image);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(calledWith, 77);
    EXPECT_TRUE(image.Animations().empty());
    EXPECT_EQ(image.FrameCallback(), nullptr);
}

TEST_F(AnimationTest, RemoveEventTakesAnotherAnimationWithIt)
{
    CImage2D image;
    const float from[3] = {0, 0, 0}, to[3] = {100, 0, 0};
    image.Queue(CreateAnimation(ANIM_SCALE, from, to, 10.0f, false, false, true, 1));
    image.Queue(CreateRemoveAnimation(0, 0.0f, false));
    for (int frame = 0; frame < 4; ++frame)
        Frame(&image);
    EXPECT_TRUE(image.Animations().empty());
    EXPECT_GT(image.ScaleX(), 0.0f);
}

TEST_F(AnimationTest, ImageDeleteEventFreesTheImage)
{
    auto* image = new CImage2D();
    image->Register(1);
    image->Queue(CreateAnimation(ANIM_DELETE, nullptr, nullptr, 0.0f, false, false, false, 1));
    for (int frame = 0; frame < 3; ++frame)
        RunImageAnimations(image); // the third step fires and frees it
    EXPECT_EQ(videoDevice.Layer(1).Find(image), -1);
    // (the sanitizer build reports any later use)
}

TEST(AnimationNodeTest, NodeDeleteThroughTheFrameCallbackKeepsTheNode)
{
    videoDevice.SetBackend(BACKEND_BURNINGS);
    ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
    Clock::UseVirtualClock(true);
    {
        CNode3D node;
        ASSERT_TRUE(node.MakeCube());
        EXPECT_EQ(videoDevice.Nodes().Find(&node), 0);
        node.Queue(CreateAnimation(ANIM_DELETE, nullptr, nullptr, 0.0f, false, false, false, 1));
        ASSERT_EQ(node.frameCallback, &RunNodeAnimationsKeeping);
        for (int frame = 0; frame < 6; ++frame)
        {
            ASSERT_TRUE(videoDevice.BeginFrame());
            videoDevice.EndFrame();
        }
        EXPECT_TRUE(node.animations.empty());
        EXPECT_NE(node.SceneNode(), nullptr);
        EXPECT_EQ(videoDevice.Nodes().Find(&node), 0);
        EXPECT_EQ(node.frameCallback, &RunNodeAnimationsKeeping);

        // called by the game without the keep flag, a delete event removes the node
        auto* doomed = new CNode3D();
        ASSERT_TRUE(doomed->MakeSphere());
        EXPECT_EQ(videoDevice.Nodes().Count(), 2);
        doomed->Queue(CreateAnimation(ANIM_DELETE, nullptr, nullptr, 0.0f, false, false, false, 1));
        for (int frame = 0; frame < 3; ++frame)
            RunNodeAnimations(doomed, false);
        EXPECT_EQ(videoDevice.Nodes().Count(), 1) << videoDevice.Nodes().Find(&node);
    }
    Clock::UseVirtualClock(false);
    videoDevice.Shutdown();
    videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
}

TEST_F(AnimationTest, SingleSampleAnimationAppliesOnceAndEnds)
{
    // a fade over no time has one sample; the hide queued behind it still fires
    CImage2D image;
    const float opaque[3] = {1, 0, 0}, clear[3] = {0, 0, 0};
    image.Queue(CreateAnimation(ANIM_FADE, opaque, clear, 0.0f, true, false, false, 1));
    ASSERT_EQ(image.Animations()[0]->samples.size(), 1u);
    image.Queue(CreateAnimation(ANIM_HIDE, nullptr, nullptr, 0.0f, false, false, false, 1));
    for (int frame = 0; frame < 10 && image.IsVisible(); ++frame)
        Frame(&image);
    // faded out: an opacity too small to draw anything (alpha 0 itself would draw opaque)
    EXPECT_GT(image.Alpha(), 0.0f);
    EXPECT_LT(image.Alpha() * 255.0f, 1.0f);
    EXPECT_FALSE(image.IsVisible());
}
