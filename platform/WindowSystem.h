// Small window-system services for the 3D device's own window under X: reading and moving the
// window, the screen size, and reading back the OpenGL back buffer (an OpenGL screenshot of a
// double-buffered window reads the front buffer, which is black under Xvfb). libX11 and libGL are
// already loaded by the 3D engine; their functions are looked up at run time so that the game does
// not link them itself.
//
// Called by the video device on the main thread.
#pragma once

#include <cstdint>

namespace Platform
{

// Outer rectangle of an X window on the screen (pixels). False when X is not available.
bool X11WindowRect(void* display, unsigned long window, int32_t& left, int32_t& top, int32_t& width,
                   int32_t& height);
// Frame the window manager draws round the window (0 without a window manager).
void X11FrameExtents(void* display, unsigned long window, int32_t& extraWidth, int32_t& extraHeight);
bool X11MoveWindow(void* display, unsigned long window, int32_t left, int32_t top);
bool X11ScreenSize(void* display, int32_t& width, int32_t& height);

// Opens one connection to the X server for the rest of the process. An X server without
// clients may reset (Xvfb does), and a window opened just after the previous one closed would
// then fail; the kept connection stops that when devices are recreated.
void X11KeepServerConnection();

// The software OpenGL rasteriser hands every finished frame to X through a fresh frame-sized
// buffer. With the C library's default limits each such buffer is mapped and unmapped anew, and
// the page faults cost a frame about a third of its time; this keeps large freed blocks in the
// heap for reuse instead.
void KeepLargeBuffersInHeap();

// Mesa's software rasteriser (llvmpipe) starts one thread per core and wakes them all for every
// batch of drawing; at the frame cap the wake-ups cost more than the drawing. Before the first
// OpenGL context this asks it for at most four threads (fewer on a smaller machine), unless
// LP_NUM_THREADS is set already; a hardware driver does not read the variable.
void LimitSoftwareRasteriserThreads();

// Keeps the OpenGL driver module that the window's context loaded (Mesa's "*_dri.so") for the
// rest of the process. Mesa unloads it when the window closes, after which what it keeps for the
// life of the process is reported by the leak checker from a nameless module that no suppression
// of driver leaks can match.
void KeepGraphicsDriverLoaded();

// Reads the current OpenGL context's back buffer, bottom row first, as RGBA bytes.
bool ReadGlBackBuffer(int32_t width, int32_t height, uint8_t* rgba);

// The OpenGL frame buffer object drawn into now (0: the window).
uint32_t CurrentGlFramebuffer();
// Gives a frame buffer object `width` x `height` a depth (and stencil) buffer of the same kind as
// the window's, so that its depth can be copied to the window; `renderbuffer` is the new buffer,
// for DeleteGlRenderbuffer when the frame buffer object goes. Where the driver can (Mesa), its rows
// are also stored in the window's order, so that drawing into it gives the window's pixels. False
// when OpenGL cannot; the frame buffer object is then as it was.
bool MatchWindowDepth(uint32_t framebuffer, int32_t width, int32_t height, uint32_t& renderbuffer);
void DeleteGlRenderbuffer(uint32_t renderbuffer);
// What CopyGlFramebufferToWindow copies: the colour of `width` x `height` pixels from the corner,
// and the depth of a rectangle of them (left and top from the top-left corner; none when empty).
struct SGlCopy
{
    int32_t width = 0, height = 0;
    int32_t depthLeft = 0, depthTop = 0, depthWidth = 0, depthHeight = 0;
};
// Copies colour and depth of a frame buffer object to the same places in the window's buffers.
// False when OpenGL cannot (no such function, or buffers of different kinds).
bool CopyGlFramebufferToWindow(uint32_t framebuffer, const SGlCopy& copy);

} // namespace Platform
