// The frame functions of the video device: BeginFrame opens a frame (input is delivered while the
// device processes its window messages), EndFrame blinks, animates, draws and presents everything
// registered, runs the post-frame callbacks and then holds the frame rate to its cap.
#include <cmath>
#include <cstring>

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "media/Animation.h"
#include "media/Image2D.h"
#include "media/Node3D.h"
#include "platform/Clock.h"
#include "platform/Display2D.h"

namespace
{

enum EImagePass : int32_t
{
    PASS_BACKGROUND, // images not marked foreground, blinked, drawn before the 3D scene
    PASS_FOREGROUND, // foreground images, drawn after the 3D scene, then their callbacks
    PASS_ALL_LAYERS, // drawn, then blinked and called back
    PASS_OVERLAY,    // drawn and called back, never blinked
};

void Blink(bool& visible, float blinkPeriod, int64_t& nextToggle, int64_t now, int64_t frequency)
{
    if (blinkPeriod == 0 || now < nextToggle)
        return;
    nextToggle =
        now + static_cast<int64_t>(static_cast<double>(blinkPeriod) * static_cast<double>(frequency));
    visible = !visible;
}

} // namespace

void CVideoDevice::SetFrameRate(int32_t framesPerSecond)
{
    frameRate = framesPerSecond;
    configuredFrameRate = framesPerSecond;
    // Generated animations are sampled for the configured rate.
    if (framesPerSecond > 0)
        animationFrameRate = framesPerSecond;
}

bool CVideoDevice::TogglePostFrameCallback(PostFrameCallback callback)
{
    for (int32_t i = 0; i < postFrameCount; ++i)
        if (postFrame[i] == callback)
        {
            for (int32_t j = i; j + 1 < postFrameCount; ++j)
                postFrame[j] = postFrame[j + 1];
            --postFrameCount;
            return false;
        }
    if (!callback || postFrameCount >= kPostFrameCapacity)
        return false;
    postFrame[postFrameCount++] = callback;
    return true;
}

bool CVideoDevice::BeginFrame()
{
    if (frameOpen)
        return false;
    frameClosing = false;
    if (Is3D() && device)
    {
        frameOpen = true;
        if (!device->run())
        {
            engineCore.quitRequested = true;
            frameOpen = false;
            return false;
        }
        videoDriver->beginScene(true, true,
                                irr::video::SColor(255, background[0], background[1], background[2]));
        in2DPass = false;
        return true;
    }
    if (Is2D() && display)
    {
        inputs.OnWindowEvent(display->PollEvent());
        frameOpen = true;
        display->Clear(background[0], background[1], background[2]);
        return true;
    }
    // No device: frames still open and close (tests of screen logic run this way).
    frameOpen = true;
    return true;
}

// Walks one image list for one step of the frame. Callbacks may remove images from the list (or
// delete them), so an image is touched after its callback only while it still stands at its place.
void CVideoDevice::DrawImageList(CItemList<CImage2D>& list, int32_t pass)
{
    int64_t now = Clock::PerformanceCounter();
    for (int32_t i = 0; i < list.Count() && !engineCore.quitRequested; ++i)
    {
        CImage2D* image = list.At(i);
        if (pass == PASS_BACKGROUND)
        {
            Blink(image->visible, image->blinkPeriod, image->nextToggle, now, frequency);
            if (!image->foreground)
                image->Draw();
            continue;
        }
        if (pass == PASS_FOREGROUND && !image->foreground)
            continue;
        image->Draw();
    }
    if (pass == PASS_BACKGROUND)
        return;
    for (int32_t i = 0; i < list.Count() && !engineCore.quitRequested;)
    {
        CImage2D* image = list.At(i);
        if (pass == PASS_ALL_LAYERS)
            Blink(image->visible, image->blinkPeriod, image->nextToggle, now, frequency);
        if (image->frameCallback && !image->frameCallback(image) && list.At(i) == image)
            image->frameCallback = nullptr;
        if (list.At(i) == image)
            ++i;
    }
}

bool CVideoDevice::EndFrame()
{
    if (frameClosing || !frameOpen || engineCore.quitRequested)
        return false;
    frameClosing = true;
    frameOpen = false;
    bool result = false;

    if ((Is3D() && device) || (Is2D() && display))
    {
        // Nodes blink and run their callbacks (3D only: the 2D drivers have no scene).
        int64_t now = Clock::PerformanceCounter();
        for (int32_t i = 0; Is3D() && i < nodes.Count(); ++i)
        {
            CNode3D* node = nodes.At(i);
            if (node->blinkPeriod != 0 && now >= node->nextToggle)
            {
                node->nextToggle = now + static_cast<int64_t>(static_cast<double>(node->blinkPeriod) *
                                                              static_cast<double>(frequency));
                node->SetVisible(!node->IsVisible());
            }
            if (engineCore.quitRequested)
                return false;
        }
        for (int32_t i = 0; i < nodes.Count();)
        {
            CNode3D* node = nodes.At(i);
            if (node->frameCallback && !node->frameCallback(node) && nodes.At(i) == node)
                node->frameCallback = nullptr;
            if (engineCore.quitRequested)
                return false;
            if (nodes.At(i) == node)
                ++i;
        }

        CItemList<CImage2D>& shown =
            layers[currentLayer >= 0 && currentLayer < kLayerCount ? currentLayer : 0];
        DrawImageList(shown, PASS_BACKGROUND);
        if (engineCore.quitRequested)
            return false;
        if (sceneManager)
        {
            in2DPass = false;
            sceneManager->drawAll();
        }
        if (engineCore.quitRequested)
            return false;
        DrawImageList(shown, PASS_FOREGROUND);
        if (engineCore.quitRequested)
            return false;
        DrawImageList(allLayers, PASS_ALL_LAYERS);
        if (engineCore.quitRequested)
            return false;
        DrawImageList(overlay, PASS_OVERLAY);
        if (engineCore.quitRequested)
            return false;
        if (gui)
            gui->drawAll();
        if (engineCore.quitRequested)
            return false;

        for (int32_t i = 0; i < postFrameCount;)
        {
            PostFrameCallback callback = postFrame[i];
            if (!callback())
            {
                if (i < postFrameCount && postFrame[i] == callback)
                    TogglePostFrameCallback(callback);
                continue;
            }
            ++i;
        }

        if (listenerUpdate && camera)
        {
            irr::core::vector3df position = camera->getAbsolutePosition();
            if (std::fabs(position.X - listenerPosition[0]) > 0.000001f ||
                std::fabs(position.Y - listenerPosition[1]) > 0.000001f ||
                std::fabs(position.Z - listenerPosition[2]) > 0.000001f)
            {
                listenerPosition[0] = position.X;
                listenerPosition[1] = position.Y;
                listenerPosition[2] = position.Z;
                listenerUpdate(position.X, position.Y, position.Z);
            }
        }
        result = Present();
    }
    else
    {
        // No device: only the post-frame callbacks run.
        for (int32_t i = 0; i < postFrameCount;)
        {
            PostFrameCallback callback = postFrame[i];
            if (!callback())
            {
                if (i < postFrameCount && postFrame[i] == callback)
                    TogglePostFrameCallback(callback);
                continue;
            }
            ++i;
        }
    }

    ++framesThisSecond;
    if (frameRate != 0)
    {
        int64_t now = Clock::PerformanceCounter();
        while (now < nextFrameDeadline)
        {
            Clock::SleepMs(1);
            now = Clock::PerformanceCounter();
        }
        if (now >= nextSecondDeadline)
        {
            ShowStatus(".");
            nextSecondDeadline = now + frequency;
            framesThisSecond = 0;
        }
        nextFrameDeadline = now + frequency / frameRate;
    }
    return result;
}
