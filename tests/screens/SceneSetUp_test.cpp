// The table scene's set-up: its failure path, where the sea bed goes for tables of any height, the
// anchors' starting points, and (with the built media set) the whole scene with pictures of the
// loading screen and the table.
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "screens/SceneSetUp.h"
#include "screens/SceneSetUp_parts.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Node3D.h"
#include "media/SceneState.h"
#include "platform/Clock.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// A device without pixels, the engine's services, and the game's own media table afterwards.
class SceneSetUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::UseVirtualClock(true);
        ASSERT_TRUE(ScreenCapture::OpenDevice(800, 600, false));
    }
    void TearDown() override
    {
        TearDownTableScene();
        UseSceneMediaTable(nullptr);
        ScreenCapture::CloseDevice();
        Clock::UseVirtualClock(false);
    }
};

TEST_F(SceneSetUpTest, AMediaTableThatCannotLoadLogsAndQuits)
{
    static const SMediaEntry nothing[] = {
        {"Table", "PokerTable.3ds", 0, 0, 0, 0, 0, {}},
        {"", "", 0, 0, 0, 0, 0, {}},
    };
    // a table of which nothing loads, and the game's own table without its archive (its pictures
    // and sounds are counted, but there is no table model to build the scene on)
    for (const SMediaEntry* table : {nothing, static_cast<const SMediaEntry*>(nullptr)})
    {
        CScratchFolder folder;
        engineCore.quitRequested = false;
        UseSceneMediaTable(table);
        EXPECT_FALSE(SetUpTableScene());
        EXPECT_TRUE(engineCore.quitRequested);
        EXPECT_NE(std::strstr(engineCore.LastLogLine(),
                              "[ InitialiseGameScene ] Unable to load game media library"),
                  nullptr)
            << engineCore.LastLogLine();
        // the game loop leaves without a teardown: the loading picture and whatever did load
        // (texts always do) are gone already
        EXPECT_TRUE(mediaLibrary.Instances().empty());
        EXPECT_EQ(videoDevice.Layer(1).Count(), 0);
    }
}

// An upright box of the given height as a Wavefront file (the engine's loader reads y as up).
std::string BoxModel(float height)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "v -10 0 -5\nv 10 0 -5\nv 10 %g -5\nv -10 %g -5\n"
                  "v -10 0 5\nv 10 0 5\nv 10 %g 5\nv -10 %g 5\n"
                  "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 4 3 7 8\n",
                  height, height, height, height);
    return text;
}

TEST_F(SceneSetUpTest, TheSeaBedSitsUnderTheTableWhateverItsHeight)
{
    static const SMediaEntry scenery[] = {
        {"Table", "table.obj", 0, 0, 0, 0, 0, {}},
        {"SeaBed", "bed.obj", 0, 0, 0, 0, 0, {}},
        {"", "", 0, 0, 0, 0, 0, {}},
    };
    for (float height : {35.0f, 80.0f})
    {
        CScratchFolder folder;
        ASSERT_TRUE(WriteTextFile(folder.File("table.obj"), BoxModel(height)));
        ASSERT_TRUE(WriteTextFile(folder.File("bed.obj"), BoxModel(1)));
        UseSceneMediaTable(scenery);
        ASSERT_TRUE(SetUpTableScene()) << engineCore.LastLogLine();
        CNode3D* table = mediaLibrary.GetNode("Table", 0);
        CNode3D* seaBed = mediaLibrary.GetNode("SeaBed", 0);
        ASSERT_NE(seaBed, nullptr);
        // the table's foot: the lowest point of its turned model, at the table's scale
        table->SceneNode()->updateAbsolutePosition();
        irr::core::aabbox3df box = table->mesh->getBoundingBox();
        table->SceneNode()->getAbsoluteTransformation().transformBoxEx(box);
        EXPECT_NEAR(box.MaxEdge.Z - box.MinEdge.Z, height * 0.5f, 0.01f);
        EXPECT_NEAR(seaBed->GetPosition().Z, -height * 0.5f, 0.01f) << "height " << height;
        EXPECT_LE(seaBed->GetPosition().Z, box.MinEdge.Z + 0.01f) << "height " << height;
        // a table whose top is the cloth at 0, like the game's, stands on the sea bed
        if (height == 35.0f)
        {
            EXPECT_NEAR(seaBed->GetPosition().Z, box.MinEdge.Z, 0.01f);
        }
        TearDownTableScene();
    }
}

int32_t framesDrawn = 0;

TEST_F(SceneSetUpTest, TheLoadingScreenDrawsNoFrameWhileTheBubblesAreIncomplete)
{
    CScratchFolder folder;
    ASSERT_TRUE(WriteTextFile(folder.File("table.obj"), BoxModel(35)));
    static const SMediaEntry fewBubbles[] = {
        {"Bubbles", ".image", 63, 0, 0, 0, 30, {}},
        {"Table", "table.obj", 0, 0, 0, 0, 0, {}},
        {"SeaBed", "table.obj", 0, 0, 0, 0, 0, {}},
        {"", "", 0, 0, 0, 0, 0, {}},
    };
    framesDrawn = 0;
    auto countFrames = []()
    {
        ++framesDrawn;
        return true;
    };
    videoDevice.TogglePostFrameCallback(countFrames);
    UseSceneMediaTable(fewBubbles);
    EXPECT_TRUE(SetUpTableScene());
    videoDevice.TogglePostFrameCallback(countFrames);
    EXPECT_EQ(framesDrawn, 0);
    EXPECT_TRUE(bubbleSwitches.on) << "the loading screen switches the bubbles on all the same";
}

TEST(AnchorSway, TwoAnchorsInARowNeverStartAtTheSamePoint)
{
    engineCore.SetRandomSeed(7);
    for (int32_t steps : {2, 3, 400})
    {
        int32_t previous = -1;
        for (int32_t anchor = 0; anchor < 200; ++anchor)
        {
            int32_t start = SceneParts::AnchorStartStep(steps, previous);
            ASSERT_GE(start, 0);
            ASSERT_LT(start, steps);
            ASSERT_NE(start, previous) << "path of " << steps << " steps";
            previous = start;
        }
    }
    EXPECT_EQ(SceneParts::AnchorStartStep(1, 0), 0) << "a path of one step has no other point";
}

} // namespace
