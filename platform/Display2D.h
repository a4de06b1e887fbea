// The 2D display of the 2D video drivers: a window with a drawing surface set, pictures held as
// surfaces (32-bit with alpha; the colour key is turned into transparency when a picture is
// made), blits with tint, alpha, flips and rotation about the destination's centre, and the
// window's messages handed over one at a time. Stands in for the system's DirectDraw and window
// messages; built on SDL2.
//
// Owned by the video device (one instance while a 2D driver is in use); main thread only.
#pragma once

#include <cstdint>

// One window message in the form the input handler reads it.
struct SDisplayEvent
{
    enum EKind : int32_t
    {
        NONE,  // no message was waiting
        QUIT,  // the window was closed or the program asked to end
        PAINT, // the window needs redrawing
        KEY_DOWN,
        KEY_UP,
        MOUSE_MOVE,
        LEFT_DOWN,
        LEFT_UP,
        RIGHT_DOWN,
        RIGHT_UP,
        OTHER, // anything else, already dispatched
    };
    EKind kind = NONE;
    int32_t screenX = 0, screenY = 0; // pointer position on the screen, pixels
    char character = 0;               // key events: the character of the key
    bool shift = false, control = false;
    bool fullscreen = false; // the display is full screen (no window measuring)
    int32_t windowLeft = 0;  // outer window rectangle, screen pixels
    int32_t windowBottom = 0;
    int32_t borderWidth = 0;                   // horizontal border: outer width minus client width
    int32_t clientWidth = 0, clientHeight = 0; // client area, pixels
    int32_t deviceWidth = 0, deviceHeight = 0; // the drawing surface, pixels
};

using DisplaySurface = void*; // a picture on the display; null = none

class Display2D
{
public:
    ~Display2D() { Close(); }

    // Opens the window (client area width x height, centred unless moved later) and its drawing
    // surface. Full screen covers the display. False when there is no display.
    bool Open(int32_t width, int32_t height, bool fullscreen, const char* caption);
    void Close();
    bool IsOpen() const { return window != nullptr; }

    // Outer window rectangle and border sizes, screen pixels.
    bool GetWindowRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    void MoveWindow(int32_t left, int32_t top);
    void OuterExtra(int32_t& extraWidth, int32_t& extraHeight) const;
    // The usable area of the screen the window is on.
    static bool WorkArea(int32_t& width, int32_t& height);

    void SetCaption(const char* caption);
    void ShowCursor(bool show);

    // Takes one waiting message; kind NONE when there is none.
    SDisplayEvent PollEvent();
    // Drops waiting mouse and keyboard messages, at most `limit`.
    void DiscardInput(int32_t limit);

    // A surface of width x height from 32-bit ARGB pixels (pitchPixels apart). When colourKey is
    // given (0xRRGGBB) those pixels become transparent.
    DisplaySurface CreateSurface(int32_t width, int32_t height, const uint32_t* pixels, int32_t pitchPixels,
                                 int64_t colourKey);
    void UpdateSurface(DisplaySurface surface, const uint32_t* pixels, int32_t pitchPixels);
    void DestroySurface(DisplaySurface surface);

    void Clear(uint8_t red, uint8_t green, uint8_t blue);
    // Draws region (srcLeft..srcRight, srcTop..srcBottom; reversed edges mirror) of the surface into
    // the destination box, tinted by colour (0xAARRGGBB, alpha scales opacity), turned by
    // `degrees` clockwise about the box's centre.
    void Blit(DisplaySurface surface, int32_t srcLeft, int32_t srcTop, int32_t srcRight, int32_t srcBottom,
              float left, float top, float right, float bottom, uint32_t colour, float degrees);
    bool Present();

    // The picture last drawn (before Present), as 0xAARRGGBB pixels; false without a window.
    bool ReadPixels(uint32_t* pixels, int32_t width, int32_t height);

private:
    void* window = nullptr;   // SDL_Window
    void* renderer = nullptr; // SDL_Renderer
    bool fullscreen = false;
    int32_t width = 0, height = 0;
};
