// The video configuration record: filled by the game start, adjusted by the cabinet and user
// options in CreateGameEnvironment, and handed to the video and audio devices.
#pragma once

#include <cstdint>

struct SScreenRect
{
    int32_t left, top, right, bottom; // screen pixels
};

struct SVideoConfig
{
    int32_t driver = 5;         // video driver number (1-3 2D, 4-9 3D, 10 automatic)
    int32_t designWidth = 800;  // design pixels the game lays 2D items out in; 0 = width
    int32_t designHeight = 600; // design pixels; 0 = height
    int32_t width = 800;        // device pixels
    int32_t height = 600;       // device pixels
    int32_t bitsPerPixel = 32;  // colour depth; 0 = 32
    int32_t frameRate = 25;     // frame rate cap in frames per second; 0 keeps the engine's 25
    bool fullscreen = false;
    int32_t reserved1 = 0;       // set to 0 when full screen is chosen
    int32_t audioDevice = 2;     // audio device kind; a device is created for 1, 2 or 3
    bool consoleEnabled = false; // always forced off
    bool physics = false;        // never used by this game
    bool stencilBuffer = false;
    bool antiAlias = false;
    bool reserved2 = false; // forced off
    bool reserved3 = false;
    bool noMipMaps = false;                  // keeps mip-maps off on a forced 3D driver
    bool keepWindowPlacement = false;        // false: the device places the window from "Window Coords"
    const SScreenRect* parentRect = nullptr; // when set, the window exactly covers this rectangle
};
