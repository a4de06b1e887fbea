// The frame functions of the video device: BeginFrame opens a frame (input is delivered while the
// device processes its window messages), EndFrame blinks, animates, draws and presents everything
// registered, runs the post-frame callbacks and then holds the frame rate to its cap.
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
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

// Toggles an item's visibility when its blink period has run out.
void Blink(IFrameItem& item, int64_t now, int64_t frequency)
{
    float blinkPeriod = item.BlinkPeriod();
    int64_t& nextToggle = item.NextToggle();
    if (blinkPeriod == 0 || now < nextToggle)
        return;
    nextToggle =
        now + static_cast<int64_t>(static_cast<double>(blinkPeriod) * static_cast<double>(frequency));
    item.SetVisible(!item.IsVisible());
}

// Calls an item's per-frame callback; one that answers false is removed, unless the callback took
// the item from its place in the list (or deleted it).
template <class T> void CallBack(CItemList<T>& list, int32_t index, T* item)
{
    if (item->HasFrameCallback() && !item->CallFrameCallback() && list.At(index) == item)
        item->DropFrameCallback();
}

} // namespace

void CVideoDevice::SetFrameRate(int32_t framesPerSecond)
{
    frameRate = framesPerSecond;
    configuredFrameRate = framesPerSecond;
    // Generated animations are sampled for the configured rate.
    if (framesPerSecond > 0 && onFrameRateSet)
        onFrameRateSet(framesPerSecond);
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
// True when the background step had a visible image to draw.
bool CVideoDevice::DrawImageList(CItemList<IDisplayItem>& list, int32_t pass)
{
    int64_t now = Clock::PerformanceCounter();
    bool background = false;
    for (int32_t i = 0; i < list.Count() && !engineCore.quitRequested; ++i)
    {
        IDisplayItem* image = list.At(i);
        if (pass == PASS_BACKGROUND)
        {
            Blink(*image, now, frequency);
            if (!image->IsForeground())
            {
                background = background || image->IsVisible();
                image->Draw();
            }
            continue;
        }
        if (pass == PASS_FOREGROUND && !image->IsForeground())
            continue;
        image->Draw();
    }
    if (pass == PASS_BACKGROUND)
        return background;
    for (int32_t i = 0; i < list.Count() && !engineCore.quitRequested;)
    {
        IDisplayItem* image = list.At(i);
        if (pass == PASS_ALL_LAYERS)
            Blink(*image, now, frequency);
        CallBack(list, i, image);
        if (list.At(i) == image)
            ++i;
    }
    return false;
}

// Nodes blink and run their callbacks (blinking is 3D only: the 2D drivers have no scene). False
// when the quit flag went up on the way.
bool CVideoDevice::RunNodes()
{
    int64_t now = Clock::PerformanceCounter();
    for (int32_t i = 0; Is3D() && i < nodes.Count(); ++i)
    {
        Blink(*nodes.At(i), now, frequency);
        if (engineCore.quitRequested)
            return false;
    }
    for (int32_t i = 0; i < nodes.Count();)
    {
        IFrameItem* node = nodes.At(i);
        CallBack(nodes, i, node);
        if (engineCore.quitRequested)
            return false;
        if (nodes.At(i) == node)
            ++i;
    }
    return true;
}

// The shown layer's background items, the scene, its foreground items, the items of every layer,
// the overlay and the user interface. False when the quit flag went up on the way.
bool CVideoDevice::DrawLayers()
{
    CItemList<IDisplayItem>& shown =
        layers[currentLayer >= 0 && currentLayer < kLayerCount ? currentLayer : 0];
    bool underScene = DrawImageList(shown, PASS_BACKGROUND);
    if (engineCore.quitRequested)
        return false;
    if (sceneManager)
    {
        in2DPass = false;
        // the kept picture of the still scene stands for everything drawn before it, so a
        // background picture under the scene makes an ordinary frame
        static const bool switchedOff =
            std::getenv("TIDEWICK_STILL_SCENE") && std::strcmp(std::getenv("TIDEWICK_STILL_SCENE"), "0") == 0;
        bool keep = !switchedOff && keepStillScene && backendInUse == BACKEND_OPENGL && !underScene;
        if (!keep)
            stillScene.Forget(videoDriver);
        if (!keep || !stillScene.Draw(sceneManager, videoDriver,
                                      irr::video::SColor(255, background[0], background[1], background[2])))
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
    return !engineCore.quitRequested;
}

// Every post-frame callback once; one that answers false leaves the list.
void CVideoDevice::RunPostFrameCallbacks()
{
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

// The 3D sound listener follows the camera when it has moved.
void CVideoDevice::MoveListener()
{
    if (!listenerUpdate || !camera)
        return;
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

// Holds the frame to the cap and shows the status mark once a second.
void CVideoDevice::HoldFrameRate()
{
    ++framesThisSecond;
    if (frameRate == 0)
        return;
    int64_t now = Clock::PerformanceCounter();
    // a deadline further ahead than one frame (or one second) was set on another clock, for
    // example a virtual clock that has since started again from zero
    if (nextFrameDeadline - now > frequency / frameRate)
        nextFrameDeadline = now;
    if (nextSecondDeadline - now > frequency)
        nextSecondDeadline = now;
    int64_t perMs = frequency / 1000;
    if (now < nextFrameDeadline && Clock::IsVirtual())
    {
        // the virtual clock takes the whole wait in one step: the whole milliseconds the loop
        // below would sleep one at a time
        Clock::SleepMs(static_cast<uint32_t>((nextFrameDeadline - now + perMs - 1) / perMs));
        now = Clock::PerformanceCounter();
    }
    else if (perMs > 0 && nextFrameDeadline - now > 2 * perMs)
    {
        // the real clock sleeps the whole milliseconds but one in one step: a wake-up every
        // millisecond of a 40 ms frame costs the idle menu a few per cent of a core in task
        // switches alone; the loop below takes the last stretch a millisecond at a time
        Clock::SleepMs(static_cast<uint32_t>((nextFrameDeadline - now) / perMs - 1));
        now = Clock::PerformanceCounter();
    }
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

bool CVideoDevice::EndFrame()
{
    if (frameClosing || !frameOpen || engineCore.quitRequested)
        return false;
    frameClosing = true;
    frameOpen = false;
    bool result = false;

    if ((Is3D() && device) || (Is2D() && display))
    {
        if (!RunNodes() || !DrawLayers())
            return false;
        RunPostFrameCallbacks();
        MoveListener();
        result = Present();
    }
    else
        RunPostFrameCallbacks(); // no device: only the post-frame callbacks run

    HoldFrameRate();
    return result;
}
