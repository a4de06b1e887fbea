// Mouse and keyboard input as per-frame flags: the 3D device hands its events to OnEvent while
// BeginFrame processes window messages, the 2D drivers hand over one window message per frame
// through OnWindowEvent. Screens read the flags between BeginFrame and EndFrame and clear the
// one-frame ones with ClearFrameEvents. Tests feed synthetic events through the same calls.
//
// One global instance, `inputs`; main thread only.
#pragma once

#include <cstdint>

#include "platform/IrrlichtHeaders.h"

struct SDisplayEvent;

class CInputs : public irr::IEventReceiver
{
public:
    CInputs();

    // 3D engine events. True when the event was used.
    bool OnEvent(const irr::SEvent& event) override;

    // One message of a 2D driver's window (from Display2D). False for a closing window (the quit
    // flag is then set) and for messages that carry no input.
    bool OnWindowEvent(const SDisplayEvent& event);

    // Clears the one-frame flags: moved, pressed, released, keyDown, keyUp.
    void ClearFrameEvents();

    // Clears everything but the border offsets and scale factors, then drops the mouse and
    // keyboard messages still waiting in the window's queue (at most 2048).
    void Flush();

    // The platform kind of the attached platform link (0 = none). Left null the kind is 0; the
    // engine points it at the platform link. With a platform attached, a button release leaves
    // the held and pressed flags alone until the next Flush.
    int32_t (*platformKindHook)() = nullptr;

    // Drops waiting window input; set by the video device for the device in use.
    void (*discardPendingInput)() = nullptr;

    bool moved;                                   // the pointer moved this frame
    int32_t x, y;                                 // pointer position, window pixels
    bool leftPressed;                             // the left button went down this frame (a click)
    int32_t leftPressX, leftPressY;               // where it went down
    bool leftHeld;                                // the left button is down
    int32_t leftPressPointerX, leftPressPointerY; // pointer position known at the press
    int32_t leftPressCount;                       // presses so far
    bool leftReleased;                            // the left button went up this frame
    int32_t leftReleaseCount;                     // releases so far
    int32_t leftTime; // tick (ms) at the press; the release tick is subtracted at the release
    bool rightPressed;
    int32_t rightPressX, rightPressY;
    bool rightHeld;
    int32_t rightPressPointerX, rightPressPointerY;
    int32_t rightPressCount;
    bool rightReleased;
    int32_t rightReleaseCount;
    int32_t rightTime;
    char key;     // character of the latest key event
    bool keyDown; // a key went down this frame
    int32_t keyDownCount;
    bool keyUp; // a key went up this frame
    int32_t keyUpCount;
    bool shift, control;      // modifiers at the latest key-down
    int32_t borderX, borderY; // window border offsets, window pixels (2D drivers)
    float scaleX, scaleY;     // window-to-device scale (2D drivers; 1 at start)

private:
    enum EButton : int32_t
    {
        BUTTON_LEFT,
        BUTTON_RIGHT,
    };
    enum EReleaseRule : int32_t
    {
        RELEASE_PLAIN,               // the 2D drivers' window messages
        RELEASE_PLATFORM_KEEPS_HELD, // the 3D device: an attached platform keeps held and pressed
    };
    void Press(EButton button, int32_t eventX, int32_t eventY);
    void Release(EButton button, EReleaseRule rule);
    void KeyEvent(bool down, char character, bool withShift, bool withControl);
    void ClearAll();
};

extern CInputs inputs;
