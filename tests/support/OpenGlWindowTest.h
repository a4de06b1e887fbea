// A fixture for tests of the OpenGL window under X (Xvfb in CI): it skips without a display,
// points the video device at OpenGL, and keeps the leak checker off while the test runs, since
// the X and OpenGL libraries (desktop bus, the software rasteriser's compiled shaders) keep blocks
// for the life of the process. The engine's own code is leak-checked by the software-renderer
// tests. A derived fixture calls these first in its own SetUp and last in its TearDown.
#pragma once

#include "app/EngineCore.h"
#include "app/VideoDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
