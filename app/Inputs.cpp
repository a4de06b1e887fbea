/*
 * Turns mouse and keyboard input from two sources into one shared state that the rest of the
 * program can poll. OnEvent takes Irrlicht events and OnWindowEvent takes the 2D display's
 * messages, and both feed Press, Release and KeyEvent. Flags such as pressed, released and moved
 * last until ClearFrameEvents, while held flags, positions and counters carry on across frames.
 * Flush drops everything gathered so far.
 */
#include "app/Inputs.h"

#include "app/EngineCore.h"
#include "platform/Clock.h"
#include "platform/Display2D.h"

CInputs inputs;

CInputs::CInputs()
{
    // ClearAll leaves the window mapping alone, so the neutral mapping (no offset, scale 1) is set
    // here and a later Flush keeps whatever was measured since.
    ClearAll();
    borderX = 0;
    borderY = 0;
    scaleX = 1;
    scaleY = 1;
}

void CInputs::ClearAll()
{
    moved = false;
    x = y = 0;
    leftPressed = false;
    leftPressX = leftPressY = 0;
    leftHeld = false;
    leftPressPointerX = leftPressPointerY = 0;
    leftPressCount = 0;
    leftReleased = false;
    leftReleaseCount = 0;
    leftTime = 0;
    rightPressed = false;
    rightPressX = rightPressY = 0;
    rightHeld = false;
    rightPressPointerX = rightPressPointerY = 0;
    rightPressCount = 0;
    rightReleased = false;
    rightReleaseCount = 0;
    rightTime = 0;
    key = 0;
    keyDown = false;
    keyDownCount = 0;
    keyUp = false;
    keyUpCount = 0;
    shift = control = false;
}

// Keeps two positions: the event's own coordinates, and the pointer position from the last move
// event, which may differ. Dropping the released flag means a release followed by a press within
// one frame shows only as a press, though both counters have risen.
void CInputs::Press(EButton button, int32_t eventX, int32_t eventY)
{
    int32_t tick = static_cast<int32_t>(Clock::TickCount());
    if (button == BUTTON_RIGHT)
    {
        ++rightPressCount;
        rightHeld = rightPressed = true;
        rightPressPointerX = x;
        rightPressPointerY = y;
        rightReleased = false;
        rightPressX = eventX;
        rightPressY = eventY;
        rightTime = tick;
    }
    else
    {
        ++leftPressCount;
        leftHeld = leftPressed = true;
        leftPressPointerX = x;
        leftPressPointerY = y;
        leftReleased = false;
        leftPressX = eventX;
        leftPressY = eventY;
        leftTime = tick;
    }
}

// The platform rule is the 3D path's: an attached platform (its touch screen sends its own button
// messages) keeps the held and pressed flags after a release.
void CInputs::Release(EButton button, EReleaseRule rule)
{
    // The null test must come before the call, since the hook is optional. With no hook, or a kind
    // of 0, the flags are cleared as for a plain release.
    bool clearHeld = rule == RELEASE_PLAIN || platformKindHook == nullptr || platformKindHook() == 0;
    int32_t tick = static_cast<int32_t>(Clock::TickCount());
    if (button == BUTTON_RIGHT)
    {
        ++rightReleaseCount;
        rightReleased = true;
        if (clearHeld)
        {
            // A press and release within one frame leave pressed false here, so only the press
            // counter still shows the press.
            rightHeld = rightPressed = false;
            rightPressPointerX = rightPressPointerY = 0;
        }
        // Turns the press tick into a negative hold time: pressed at 5000 and released at 5120
        // gives -120.
        rightTime -= tick;
    }
    else
    {
        ++leftReleaseCount;
        leftReleased = true;
        if (clearHeld)
        {
            leftHeld = leftPressed = false;
            leftPressPointerX = leftPressPointerY = 0;
        }
        leftTime -= tick;
    }
}

void CInputs::KeyEvent(bool down, char character, bool withShift, bool withControl)
{
    if (down)
    {
        ++keyDownCount;
        keyDown = true;
        keyUp = false;
        key = character;
        shift = withShift;
        control = withControl;
    }
    else
    {
        ++keyUpCount;
        keyUp = true;
        keyDown = false;
        // Shift and control keep their values from the last key press, as a key release does not
        // update them.
        key = character;
    }
}

bool CInputs::OnEvent(const irr::SEvent& event)
{
    if (event.EventType == irr::EET_MOUSE_INPUT_EVENT)
    {
        const auto& mouse = event.MouseInput;
        switch (mouse.Event)
        {
            case irr::EMIE_LMOUSE_PRESSED_DOWN:
                Press(BUTTON_LEFT, mouse.X, mouse.Y);
                return true;
            case irr::EMIE_RMOUSE_PRESSED_DOWN:
                Press(BUTTON_RIGHT, mouse.X, mouse.Y);
                return true;
            case irr::EMIE_LMOUSE_LEFT_UP:
                Release(BUTTON_LEFT, RELEASE_PLATFORM_KEEPS_HELD);
                return true;
            case irr::EMIE_RMOUSE_LEFT_UP:
                Release(BUTTON_RIGHT, RELEASE_PLATFORM_KEEPS_HELD);
                return true;
            case irr::EMIE_MOUSE_MOVED:
                x = mouse.X;
                y = mouse.Y;
                moved = true;
                return true;
            default:
                return false;
        }
    }
    if (event.EventType == irr::EET_KEY_INPUT_EVENT)
    {
        const auto& keyInput = event.KeyInput;
        // Only the low byte of the character is kept, because the key state is a single char.
        KeyEvent(keyInput.PressedDown, static_cast<char>(keyInput.Char & 0xFF), keyInput.Shift,
                 keyInput.Control);
        return true;
    }
    return false;
}

bool CInputs::OnWindowEvent(const SDisplayEvent& event)
{
    if (event.kind == SDisplayEvent::NONE)
        return false;
    if (event.kind == SDisplayEvent::QUIT)
    {
        // Only raises the flag; the loops that watch it do the stopping. False is returned because
        // no input state changed.
        engineCore.quitRequested = true;
        return false;
    }
    // A windowed 2D device measures its window every message: the border offsets and the scale
    // from the client area to the device.
    if (!event.fullscreen)
    {
        borderX = event.windowLeft + event.borderWidth / 2;
        // Measured up from the window's bottom edge, so the height of a title bar does not enter
        // the sum.
        borderY = event.windowBottom - event.clientHeight - event.borderWidth / 2;
        // The size checks keep the divisions below from dividing by zero.
        if (event.clientWidth > 0 && event.clientHeight > 0 &&
            (event.clientWidth != event.deviceWidth || event.clientHeight != event.deviceHeight))
        {
            scaleX = static_cast<float>(event.deviceWidth) / static_cast<float>(event.clientWidth);
            scaleY = static_cast<float>(event.deviceHeight) / static_cast<float>(event.clientHeight);
        }
    }
    int32_t mappedX = event.screenX;
    int32_t mappedY = event.screenY;
    if (!event.fullscreen)
    {
        // With a border offset of 104 and a scale of 2 (device 800 wide, client area 400), screen
        // x 204 becomes (204 - 104) * 2 = 200. Fullscreen coordinates pass through unchanged.
        mappedX = static_cast<int32_t>(static_cast<float>(event.screenX - borderX) * scaleX);
        mappedY = static_cast<int32_t>(static_cast<float>(event.screenY - borderY) * scaleY);
    }
    switch (event.kind)
    {
        case SDisplayEvent::KEY_DOWN:
        case SDisplayEvent::KEY_UP:
            KeyEvent(event.kind == SDisplayEvent::KEY_DOWN, event.character, event.shift, event.control);
            return true;
        case SDisplayEvent::MOUSE_MOVE:
            x = mappedX;
            y = mappedY;
            moved = true;
            return true;
        case SDisplayEvent::LEFT_DOWN:
        case SDisplayEvent::RIGHT_DOWN:
            Press(event.kind == SDisplayEvent::RIGHT_DOWN ? BUTTON_RIGHT : BUTTON_LEFT, mappedX, mappedY);
            return true;
        case SDisplayEvent::LEFT_UP:
        case SDisplayEvent::RIGHT_UP:
            Release(event.kind == SDisplayEvent::RIGHT_UP ? BUTTON_RIGHT : BUTTON_LEFT, RELEASE_PLAIN);
            return true;
        default:
            return false;
    }
}

// Ends the one-frame flags, so it must run after the frame's readers have looked at them. Held
// flags, counters, positions and the last key stay.
void CInputs::ClearFrameEvents()
{
    moved = false;
    leftPressed = leftReleased = false;
    rightPressed = rightReleased = false;
    keyDown = keyUp = false;
}

void CInputs::Flush()
{
    // Also sets the counters back to 0, so a count remembered from before a flush cannot be
    // compared with a later one.
    ClearAll();
    if (discardPendingInput)
        discardPendingInput();
}
