// A fixture for tests of the OpenGL window under X (Xvfb in CI): it skips without a display,
// points the video device at OpenGL, and keeps the leak checker off while the test runs, since
// the X and OpenGL libraries (desktop bus, the software rasteriser's compiled shaders) keep blocks
// for the life of the process. The engine's own code is leak-checked by the software-renderer
// tests. A derived fixture calls these first in its own SetUp and last in its TearDown.
#pragma once

#include "app/EngineCore.h"
#include "app/StillScene.h"
#include "app/VideoDevice.h"
#include "platform/WindowSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

class COpenGlWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (__lsan_disable)
            __lsan_disable();
        leakChecksOff = true;
        videoDevice.SetBackend(BACKEND_OPENGL);
        engineCore.quitRequested = false;
    }
    void TearDown() override
    {
        videoDevice.Shutdown();
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
        engineCore.quitRequested = false;
        if (leakChecksOff && __lsan_enable)
            __lsan_enable();
    }

private:
    bool leakChecksOff = false;
};

// One frame drawn through the kept still-scene picture (or in full where it declines) and the same
// frame drawn in full, each read back from the window as `width` x `height` RGBA pixels, bottom row
// first. True when the first came from the picture.
inline bool DrawKeptAndFull(CStillScene& still, irr::scene::ISceneManager* scene,
                            irr::video::IVideoDriver* driver, irr::video::SColor clear, int32_t width,
                            int32_t height, std::vector<uint8_t>& kept, std::vector<uint8_t>& full)
{
    kept.assign(static_cast<size_t>(width) * height * 4, 0);
    full.assign(kept.size(), 0);
    driver->beginScene(true, true, clear);
    bool fromPicture = still.Draw(scene, driver, clear);
    if (!fromPicture)
        scene->drawAll();
    EXPECT_TRUE(Platform::ReadGlBackBuffer(width, height, kept.data()));
    driver->endScene();
    driver->beginScene(true, true, clear);
    scene->drawAll();
    EXPECT_TRUE(Platform::ReadGlBackBuffer(width, height, full.data()));
    driver->endScene();
    return fromPicture;
}
