#include "platform/WindowSystem.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace Platform
{
namespace
{

// The few Xlib calls used, with their argument types reduced to what is passed here.
struct SX11
{
    int (*getWindowAttributes)(void*, unsigned long, void*) = nullptr;
    int (*translateCoordinates)(void*, unsigned long, unsigned long, int, int, int*, int*,
                                unsigned long*) = nullptr;
    int (*moveWindow)(void*, unsigned long, int, int) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*defaultScreen)(void*) = nullptr;
    int (*displayWidth)(void*, int) = nullptr;
    int (*displayHeight)(void*, int) = nullptr;
    unsigned long (*defaultRootWindow)(void*) = nullptr;
    bool loaded = false;
};

const SX11& X11()
{
    static SX11 x11 = []
    {
        SX11 functions;
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = dlopen("libX11.so.6", RTLD_NOW);
        if (!library)
            return functions;
        functions.getWindowAttributes =
            reinterpret_cast<decltype(functions.getWindowAttributes)>(dlsym(library, "XGetWindowAttributes"));
        functions.translateCoordinates = reinterpret_cast<decltype(functions.translateCoordinates)>(
            dlsym(library, "XTranslateCoordinates"));
        functions.moveWindow =
            reinterpret_cast<decltype(functions.moveWindow)>(dlsym(library, "XMoveWindow"));
        functions.flush = reinterpret_cast<decltype(functions.flush)>(dlsym(library, "XFlush"));
        functions.defaultScreen =
            reinterpret_cast<decltype(functions.defaultScreen)>(dlsym(library, "XDefaultScreen"));
        functions.displayWidth =
            reinterpret_cast<decltype(functions.displayWidth)>(dlsym(library, "XDisplayWidth"));
        functions.displayHeight =
            reinterpret_cast<decltype(functions.displayHeight)>(dlsym(library, "XDisplayHeight"));
        functions.defaultRootWindow =
            reinterpret_cast<decltype(functions.defaultRootWindow)>(dlsym(library, "XDefaultRootWindow"));
        functions.loaded = functions.getWindowAttributes && functions.translateCoordinates &&
                           functions.moveWindow && functions.flush && functions.defaultScreen &&
                           functions.displayWidth && functions.displayHeight && functions.defaultRootWindow;
        return functions;
    }();
    return x11;
}

// XWindowAttributes is read only for its width and height (the third and fourth ints); the
// buffer is larger than the structure on every platform.
struct SAttributesBuffer
{
    int x, y, width, height;
    char rest[256];
};

} // namespace

bool X11WindowRect(void* display, unsigned long window, int32_t& left, int32_t& top, int32_t& width,
                   int32_t& height)
{
    const SX11& x11 = X11();
    if (!x11.loaded || !display || !window)
        return false;
    SAttributesBuffer attributes{};
    if (!x11.getWindowAttributes(display, window, &attributes))
        return false;
    int rootX = 0, rootY = 0;
    unsigned long child = 0;
    x11.translateCoordinates(display, window, x11.defaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
    int32_t extraWidth = 0, extraHeight = 0;
    X11FrameExtents(display, window, extraWidth, extraHeight);
    left = rootX;
    top = rootY;
    width = attributes.width + extraWidth;
    height = attributes.height + extraHeight;
    return true;
}

void X11FrameExtents(void*, unsigned long, int32_t& extraWidth, int32_t& extraHeight)
{
    // The cabinet runs without a window manager (and so does Xvfb): the window has no frame.
    extraWidth = 0;
    extraHeight = 0;
}

bool X11MoveWindow(void* display, unsigned long window, int32_t left, int32_t top)
{
    const SX11& x11 = X11();
    if (!x11.loaded || !display || !window)
        return false;
    x11.moveWindow(display, window, left, top);
    x11.flush(display);
    return true;
}

bool X11ScreenSize(void* display, int32_t& width, int32_t& height)
{
    const SX11& x11 = X11();
    if (!x11.loaded || !display)
        return false;
    int screen = x11.defaultScreen(display);
    width = x11.displayWidth(display, screen);
    height = x11.displayHeight(display, screen);
    return width > 0 && height > 0;
}

// The kept connection, where the process can still reach it; never closed.
void* x11KeptConnection = nullptr;

void X11KeepServerConnection()
{
    static bool kept = false;
    if (kept)
        return;
    kept = true;
    void* library = dlopen("libX11.so.6", RTLD_NOW);
    if (!library)
        return;
    using OpenDisplay = void* (*)(const char*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    if (openDisplay)
        x11KeptConnection = openDisplay(nullptr);
}

void KeepLargeBuffersInHeap()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void KeepGraphicsDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found)
        {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD: only a module already loaded is pinned; nothing new is loaded here
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

bool ReadGlBackBuffer(int32_t width, int32_t height, uint8_t* rgba)
{
    using ReadBuffer = void (*)(unsigned);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using PixelStore = void (*)(unsigned, int);
    static ReadBuffer readBuffer = reinterpret_cast<ReadBuffer>(dlsym(RTLD_DEFAULT, "glReadBuffer"));
    static ReadPixels readPixels = reinterpret_cast<ReadPixels>(dlsym(RTLD_DEFAULT, "glReadPixels"));
    static PixelStore pixelStore = reinterpret_cast<PixelStore>(dlsym(RTLD_DEFAULT, "glPixelStorei"));
    if (!readBuffer || !readPixels || !pixelStore || !rgba)
        return false;
    const unsigned kBack = 0x0405, kRgba = 0x1908, kUnsignedByte = 0x1401, kPackAlignment = 0x0D05;
    pixelStore(kPackAlignment, 1);
    readBuffer(kBack);
    readPixels(0, 0, width, height, kRgba, kUnsignedByte, rgba);
    return true;
}

} // namespace Platform
