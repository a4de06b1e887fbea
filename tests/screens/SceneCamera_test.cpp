// Camera moves: stepped once per frame from where the camera is to where it is sent, ended at once
// on request, and none at all without a 3D device.
#include "app/EngineCore.h"
#include "app/VideoDevice.h"
#include "media/SceneState.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Puts a real camera at a known start on a null-backend device, then sends it elsewhere and
// watches position, target and field of view. MoveCamera hands back a move that StepCameraMove
// advances once per call. Both StepCameraMove and EndCameraMove take the caller's pointer by
// reference and null it when the move is over, so the tests check the pointer as well as the
// camera.
class CameraMoveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engineCore.quitRequested = false;
        videoDevice.SetBackend(BACKEND_NULL);
        ASSERT_TRUE(videoDevice.CreateSimple(7, 64, 64, 32, false, 0));
        camera = videoDevice.Camera();
        ASSERT_NE(camera, nullptr);
        camera->setPosition(irr::core::vector3df(0, -104.689f, 11.8f));
        camera->setTarget(irr::core::vector3df(0, 0, 0));
    }
    void TearDown() override
    {
        videoDevice.Shutdown();
        // The backend setting outlives the device, so it is put back for tests that run later in
        // the same process.
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
    }

    irr::scene::ICameraSceneNode* camera = nullptr;
};

TEST_F(CameraMoveTest, StepsToTheEndValuesThenEndsAndClearsTheReference)
{
    float fieldOfView = camera->getFOV();
    SCameraMove* move = MoveCamera(0, -17.689f, 23.8f, 1, 2, 3, fieldOfView * 0.5f, 1.0f, 0);
    ASSERT_NE(move, nullptr);
    // one second at 25 frames per second: about 25 steps, each moving the camera on
    int steps = 0;
    float lastY = camera->getPosition().Y;
    while (StepCameraMove(move))
    {
        ++steps;
        // Bounds the loop at four times the expected 25 steps, so a move that never finishes fails
        // instead of hanging.
        ASSERT_LT(steps, 100) << "the move never ends";
        EXPECT_GE(camera->getPosition().Y, lastY);
        lastY = camera->getPosition().Y;
    }
    EXPECT_EQ(move, nullptr);
    // The call that returns false is not counted, and the range leaves room for frame rounding.
    EXPECT_GE(steps, 20);
    EXPECT_LE(steps, 26);
    EXPECT_FLOAT_EQ(camera->getPosition().Y, -17.689f);
    EXPECT_FLOAT_EQ(camera->getPosition().Z, 23.8f);
    EXPECT_FLOAT_EQ(camera->getTarget().Z, 3);
    EXPECT_FLOAT_EQ(camera->getFOV(), fieldOfView * 0.5f);
    // a cleared reference is no move
    EXPECT_FALSE(StepCameraMove(move));
    EXPECT_FALSE(EndCameraMove(move, false));
}

TEST_F(CameraMoveTest, EndingWithoutJumpLeavesTheCameraWhereTheLastStepPutIt)
{
    SCameraMove* move = MoveCamera(0, -64.689f, 11.8f, 0, 0, 0, camera->getFOV(), 1.0f, 0);
    ASSERT_TRUE(StepCameraMove(move));
    ASSERT_TRUE(StepCameraMove(move));
    irr::core::vector3df reached = camera->getPosition();
    EXPECT_TRUE(EndCameraMove(move, false));
    EXPECT_EQ(move, nullptr);
    EXPECT_EQ(camera->getPosition(), reached);

    // No step is taken on this move, so the end values checked below can only come from the jump.
    move = MoveCamera(0, -57.689f, 12.8f, 0, 0, 0, camera->getFOV(), 1.0f, 0);
    EXPECT_TRUE(EndCameraMove(move, true));
    EXPECT_EQ(move, nullptr);
    EXPECT_FLOAT_EQ(camera->getPosition().Y, -57.689f);
    EXPECT_FLOAT_EQ(camera->getPosition().Z, 12.8f);
}

TEST_F(CameraMoveTest, ADelayHoldsTheCameraUntilItRunsOut)
{
    irr::core::vector3df start = camera->getPosition();
    // With a 60 second delay, one step falls well inside the wait and must report a live move
    // without touching the camera.
    SCameraMove* move = MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, camera->getFOV(), 1.0f, 60.0f);
    EXPECT_TRUE(StepCameraMove(move));
    EXPECT_EQ(camera->getPosition(), start);
    EndCameraMove(move, false);
}

TEST(CameraMoveWithout3D, NoDeviceAndTheTwoDimensionalDriverGiveNoMove)
{
    engineCore.quitRequested = false;
    videoDevice.Shutdown();
    EXPECT_EQ(MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, 1, 1, 0), nullptr);
    SCameraMove* none = nullptr;
    EXPECT_FALSE(StepCameraMove(none));
    EXPECT_FALSE(EndCameraMove(none, true));
    // the 2D drivers need a window
    if (std::getenv("DISPLAY"))
    {
        // A device exists now, so the null result comes from the 2D driver.
        ASSERT_TRUE(videoDevice.CreateSimple(1, 64, 64, 32, false, 0));
        ASSERT_TRUE(videoDevice.Is2D());
        EXPECT_EQ(MoveCamera(0, -17.689f, 23.8f, 0, 0, 0, 1, 1, 0), nullptr);
        videoDevice.Shutdown();
    }
}

} // namespace
