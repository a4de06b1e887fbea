/*
 * Reaches Xlib and OpenGL through functions looked up by name at run time, and sets process-wide
 * options for the C library's heap and Mesa. The X calls share one function table, filled on first
 * use, and give up when it is incomplete or a handle is null. The OpenGL calls keep their pointers
 * in function-local statics and act on the current context. MatchWindowDepth gives a frame buffer
 * object the window's depth format so that CopyGlFramebufferToWindow can later blit depth as well
 * as colour; once either has started changing bindings, it ends with the window bound.
 */
#include "platform/WindowSystem.h"

#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include <cstdlib>
#include <unistd.h>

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

// The initialiser runs once, on the first call, and its outcome holds for the rest of the process:
// a library not found then is not tried again. The library is never closed, which keeps the
// pointers valid.
const SX11& X11()
{
    static SX11 x11 = []
    {
        SX11 functions;
        // Asks first for the copy already in the process; only when there is none does the next
        // call load one.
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
        // A single missing function leaves this false, so callers test one flag instead of each
        // pointer.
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
    // Xlib fills in its whole structure through the pointer, so the bytes after these four ints
    // must stay although nothing reads them.
    int x, y, width, height;
    char rest[256];
};

} // namespace

// The position is the window's own origin translated to the root window, because the x and y among
// the attributes are relative to the parent. The outputs are written only after the attributes
// were read, so on false they keep the caller's values.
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
    // Xlib queues requests on the client side; without the flush the move could wait there until
    // some later call sends it. True therefore means that the request went out, not that the
    // window has already moved.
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
    // The outputs are already written here, so a false from this test leaves the unusable sizes in
    // them, unlike the early return above.
    return width > 0 && height > 0;
}

// The kept connection, where the process can still reach it; never closed.
void* x11KeptConnection = nullptr;

void X11KeepServerConnection()
{
    static bool kept = false;
    if (kept)
        return;
    // Set before the attempt, so a failure is not retried by later calls.
    kept = true;
    void* library = dlopen("libX11.so.6", RTLD_NOW);
    if (!library)
        return;
    using OpenDisplay = void* (*)(const char*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    // A null name makes Xlib take the display from the DISPLAY environment variable. The result
    // may be null, and nothing is reported to the caller.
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
    // Free memory at the top of the heap is handed back to the system only once it exceeds this
    // size, 256 MiB.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

void LimitSoftwareRasteriserThreads()
{
    // On this kind of machine (15 cores, llvmpipe under Xvfb, 25 frames a second) four threads
    // took the idle menu from about 27% of a core to 16% and the table from 15% to 10%, with the
    // table's median frame shorter (1.1 ms against 1.4 ms) and every frame far inside its 40 ms
    // budget
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // Two cores give 2 threads; 4 or 15 cores give 4, and so does a failed count, which sysconf
    // reports as -1.
    long threads = cores > 0 && cores < 4 ? cores : 4;
    // The final 0 is what leaves a value already in the environment untouched.
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

// Must run while the driver is still loaded, that is, while the window's context exists; otherwise
// no name matches and nothing is pinned. The names are copied during the walk and opened after it,
// so no module is opened while the loader's list is being traversed. The returned handles can be
// dropped because RTLD_NODELETE itself keeps the module in memory.
void KeepGraphicsDriverLoaded()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found)
        {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            // Zero continues the walk; any other value would end it at this module.
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD: only a module already loaded is pinned; nothing new is loaded here
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

namespace
{

// An OpenGL function of the library the 3D engine loaded, exported or known to its loader.
void* GlFunction(const char* name)
{
    using GetProcAddress = void* (*)(const unsigned char*);
    // Looked up once, on the first call, so the OpenGL library must be in the process by then: a
    // null found too early would be kept. The same holds for the static pointers in the functions
    // below.
    static GetProcAddress getProcAddress =
        reinterpret_cast<GetProcAddress>(dlsym(RTLD_DEFAULT, "glXGetProcAddressARB"));
    void* function = dlsym(RTLD_DEFAULT, name);
    if (!function && getProcAddress)
        function = getProcAddress(reinterpret_cast<const unsigned char*>(name));
    return function;
}

// Whether the current OpenGL context names `extension` among its extensions.
bool HasGlExtension(const char* extension)
{
    using GetString = const unsigned char* (*)(unsigned);
    static GetString getString = reinterpret_cast<GetString>(GlFunction("glGetString"));
    const unsigned kExtensions = 0x1F03;
    const char* list = getString ? reinterpret_cast<const char*>(getString(kExtensions)) : nullptr;
    const size_t length = std::strlen(extension);
    // A hit counts only as a whole word, since one extension's name can begin another's. Searching
    // for GL_A in "GL_AB GL_A" rejects the hit at 0, where B follows, and accepts the one at 6,
    // between a space and the end. A null list skips the loop and gives false.
    for (const char* at = list; at && (at = std::strstr(at, extension)) != nullptr; at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// Mesa keeps a window's rows top row first and a frame buffer object's bottom row first; its
// rasteriser then works out texture detail levels from mirrored positions, and now and then a
// 2x2 block of pixels takes the other level. Mesa's own switch stores a frame buffer object's
// rows as the window's, so that the same drawing gives the same pixels in both.
void StoreRowsAsWindow(uint32_t framebuffer)
{
    using FramebufferParameteri = void (*)(unsigned, unsigned, int);
    static FramebufferParameteri setParameter =
        reinterpret_cast<FramebufferParameteri>(GlFunction("glFramebufferParameteri"));
    const unsigned kFramebuffer = 0x8D40, kFlipY = 0x8BBB; // GL_FRAMEBUFFER_FLIP_Y_MESA
    // A non-null pointer is not proof of support, because glXGetProcAddressARB may return an
    // address for a function the driver does not implement; hence the extension test as well.
    if (!setParameter || !HasGlExtension("GL_MESA_framebuffer_flip_y"))
        return;
    using BindFramebuffer = void (*)(unsigned, unsigned);
    static BindFramebuffer bind = reinterpret_cast<BindFramebuffer>(GlFunction("glBindFramebuffer"));
    // The parameter applies to whichever object is bound, so the object is bound just for this
    // call and the window afterwards.
    bind(kFramebuffer, framebuffer);
    setParameter(kFramebuffer, kFlipY, 1);
    bind(kFramebuffer, 0);
}

} // namespace

// The caller's buffer must hold width * height * 4 bytes: 640 x 480 needs 1,228,800. The window
// must be the bound frame buffer, since GL_BACK does not name a buffer of a frame buffer object.
// True says that the functions were found and a buffer was given; OpenGL's error state is not
// consulted.
bool ReadGlBackBuffer(int32_t width, int32_t height, uint8_t* rgba)
{
    using ReadBuffer = void (*)(unsigned);
    using ReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
    using PixelStore = void (*)(unsigned, int);
    static ReadBuffer readBuffer = reinterpret_cast<ReadBuffer>(GlFunction("glReadBuffer"));
    static ReadPixels readPixels = reinterpret_cast<ReadPixels>(GlFunction("glReadPixels"));
    static PixelStore pixelStore = reinterpret_cast<PixelStore>(GlFunction("glPixelStorei"));
    if (!readBuffer || !readPixels || !pixelStore || !rgba)
        return false;
    const unsigned kBack = 0x0405, kRgba = 0x1908, kUnsignedByte = 0x1401, kPackAlignment = 0x0D05;
    // Packs rows without padding. With an alignment of 8, a row of 3 pixels (12 bytes) would take
    // up 16. This setting and the read buffer chosen next stay in force in the context afterwards.
    pixelStore(kPackAlignment, 1);
    readBuffer(kBack);
    readPixels(0, 0, width, height, kRgba, kUnsignedByte, rgba);
    return true;
}

uint32_t CurrentGlFramebuffer()
{
    using GetIntegerv = void (*)(unsigned, int*);
    static GetIntegerv getIntegerv = reinterpret_cast<GetIntegerv>(GlFunction("glGetIntegerv"));
    const unsigned kDrawFramebufferBinding = 0x8CA6;
    // Stays 0 when glGetIntegerv is not found, which the caller cannot tell from the window being
    // bound.
    int bound = 0;
    if (getIntegerv)
        getIntegerv(kDrawFramebufferBinding, &bound);
    return static_cast<uint32_t>(bound);
}

bool CopyGlFramebufferToWindow(uint32_t framebuffer, const SGlCopy& copy)
{
    using BindFramebuffer = void (*)(unsigned, unsigned);
    using BlitFramebuffer = void (*)(int, int, int, int, int, int, int, int, unsigned, unsigned);
    using GetError = unsigned (*)();
    static BindFramebuffer bind = reinterpret_cast<BindFramebuffer>(GlFunction("glBindFramebuffer"));
    static BlitFramebuffer blit = reinterpret_cast<BlitFramebuffer>(GlFunction("glBlitFramebuffer"));
    static GetError getError = reinterpret_cast<GetError>(GlFunction("glGetError"));
    if (!bind || !blit || !getError || framebuffer == 0)
        return false;
    const unsigned kFramebuffer = 0x8D40, kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
    const unsigned kColourBit = 0x4000, kDepthBit = 0x100, kNearest = 0x2600;
    // Clears errors left by earlier calls, so that the test after the blits reports only what
    // happened here. The bound of 16 ends the loop even if glGetError keeps returning an error, as
    // it can without a current context.
    for (int i = 0; i < 16 && getError() != 0; ++i)
    {
    }
    bind(kReadFramebuffer, framebuffer);
    bind(kDrawFramebuffer, 0);
    blit(0, 0, copy.width, copy.height, 0, 0, copy.width, copy.height, kColourBit, kNearest);
    if (copy.depthWidth > 0 && copy.depthHeight > 0)
    {
        // OpenGL counts rows from the bottom
        const int left = copy.depthLeft, bottom = copy.height - copy.depthTop - copy.depthHeight;
        // With a height of 600, depthTop 100 and depthHeight 200, bottom is 300 and the rectangle
        // covers rows 300 to 499 counted from below. OpenGL permits a depth blit only with nearest
        // filtering and between matching depth formats.
        blit(left, bottom, left + copy.depthWidth, bottom + copy.depthHeight, left, bottom,
             left + copy.depthWidth, bottom + copy.depthHeight, kDepthBit, kNearest);
    }
    bool copied = getError() == 0;
    // kFramebuffer stands for both the read and the draw target, so this one call undoes both
    // binds above. A frame buffer bound before the call is not restored.
    bind(kFramebuffer, 0);
    return copied;
}

// Reads the window's depth and stencil sizes, creates a renderbuffer of the corresponding format,
// swaps it in for the object's own depth buffer and asks OpenGL whether the object is complete. If
// it is not, the new buffer is detached and deleted.
bool MatchWindowDepth(uint32_t framebuffer, int32_t width, int32_t height, uint32_t& renderbuffer)
{
    using BindFramebuffer = void (*)(unsigned, unsigned);
    using AttachmentParameter = void (*)(unsigned, unsigned, unsigned, int*);
    using GenRenderbuffers = void (*)(int, unsigned*);
    using BindRenderbuffer = void (*)(unsigned, unsigned);
    using RenderbufferStorage = void (*)(unsigned, unsigned, int, int);
    using FramebufferRenderbuffer = void (*)(unsigned, unsigned, unsigned, unsigned);
    using CheckStatus = unsigned (*)(unsigned);
    static BindFramebuffer bind = reinterpret_cast<BindFramebuffer>(GlFunction("glBindFramebuffer"));
    static AttachmentParameter parameter =
        reinterpret_cast<AttachmentParameter>(GlFunction("glGetFramebufferAttachmentParameteriv"));
    static GenRenderbuffers generate = reinterpret_cast<GenRenderbuffers>(GlFunction("glGenRenderbuffers"));
    static BindRenderbuffer bindRenderbuffer =
        reinterpret_cast<BindRenderbuffer>(GlFunction("glBindRenderbuffer"));
    static RenderbufferStorage storage =
        reinterpret_cast<RenderbufferStorage>(GlFunction("glRenderbufferStorage"));
    static FramebufferRenderbuffer attach =
        reinterpret_cast<FramebufferRenderbuffer>(GlFunction("glFramebufferRenderbuffer"));
    static CheckStatus status = reinterpret_cast<CheckStatus>(GlFunction("glCheckFramebufferStatus"));
    // Cleared before the first test, so every false return leaves 0 here, which
    // DeleteGlRenderbuffer ignores.
    renderbuffer = 0;
    if (!bind || !parameter || !generate || !bindRenderbuffer || !storage || !attach || !status ||
        framebuffer == 0)
        return false;
    const unsigned kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kComplete = 0x8CD5;
    const unsigned kDepth = 0x1801, kStencil = 0x1802, kDepthAttachment = 0x8D00,
                   kDepthStencilAttachment = 0x821A;
    const unsigned kDepthSize = 0x8216, kStencilSize = 0x8217, kComponentType = 0x8211, kFloat = 0x1406;
    // the window's depth and stencil
    int depthBits = 0, stencilBits = 0, depthType = 0;
    // With 0 bound the queries describe the window, whose buffers go by kDepth and kStencil
    // instead of the attachment names used for frame buffer objects. A query that OpenGL refuses
    // leaves its variable at 0.
    bind(kFramebuffer, 0);
    parameter(kFramebuffer, kDepth, kDepthSize, &depthBits);
    parameter(kFramebuffer, kDepth, kComponentType, &depthType);
    parameter(kFramebuffer, kStencil, kStencilSize, &stencilBits);
    unsigned format = 0;
    // Sizes alone do not settle the format: integer and floating-point depth can both report 32
    // bits, so the component type decides between them.
    if (stencilBits == 8 && depthBits == 24)
        format = 0x88F0; // GL_DEPTH24_STENCIL8
    else if (stencilBits == 8 && depthBits == 32 && depthType == static_cast<int>(kFloat))
        format = 0x8CAD; // GL_DEPTH32F_STENCIL8
    else if (stencilBits == 0 && depthBits == 16)
        format = 0x81A5; // GL_DEPTH_COMPONENT16
    else if (stencilBits == 0 && depthBits == 24)
        format = 0x81A6; // GL_DEPTH_COMPONENT24
    else if (stencilBits == 0 && depthBits == 32)
        format = depthType == static_cast<int>(kFloat) ? 0x8CAC : 0x81A7; // 32F or 32
    // Reached for a window without depth, or for a pair not listed, such as 16 bits of depth with
    // 8 of stencil. Nothing has been created or attached yet.
    if (format == 0)
        return false;
    generate(1, &renderbuffer);
    bindRenderbuffer(kRenderbuffer, renderbuffer);
    storage(kRenderbuffer, format, width, height);
    bindRenderbuffer(kRenderbuffer, 0);
    bind(kFramebuffer, framebuffer);
    // the frame buffer object's own depth buffer stays with it, unattached until this fails
    const unsigned kObjectName = 0x8CD1;
    int own = 0;
    // The name must be read before the detaching below loses it. It stays 0 when there is no depth
    // attachment, and attaching 0 later just leaves the point empty.
    parameter(kFramebuffer, kDepthAttachment, kObjectName, &own);
    // Attaching renderbuffer 0 detaches. Both points are emptied so that no older depth or stencil
    // buffer remains beside the new one.
    attach(kFramebuffer, kDepthAttachment, kRenderbuffer, 0);
    attach(kFramebuffer, kDepthStencilAttachment, kRenderbuffer, 0);
    // A format with stencil must serve both points from one buffer; a format with depth alone
    // would make the object incomplete at the combined point.
    attach(kFramebuffer, stencilBits ? kDepthStencilAttachment : kDepthAttachment, kRenderbuffer,
           renderbuffer);
    bool complete = status(kFramebuffer) == kComplete;
    if (!complete)
    {
        // The combined point includes the depth point, so it is emptied first; in the reverse
        // order this would remove the depth buffer just put back.
        attach(kFramebuffer, kDepthStencilAttachment, kRenderbuffer, 0);
        attach(kFramebuffer, kDepthAttachment, kRenderbuffer, static_cast<unsigned>(own));
    }
    bind(kFramebuffer, 0);
    if (!complete)
    {
        // The buffer is no longer attached by now, so the object does not keep its storage alive
        // after the delete.
        DeleteGlRenderbuffer(renderbuffer);
        renderbuffer = 0;
    }
    else
        StoreRowsAsWindow(framebuffer);
    // The row order does not affect the result: without Mesa's extension the depth buffer still
    // matches and this is still true.
    return complete;
}

void DeleteGlRenderbuffer(uint32_t renderbuffer)
{
    using DeleteRenderbuffers = void (*)(int, const unsigned*);
    static DeleteRenderbuffers remove =
        reinterpret_cast<DeleteRenderbuffers>(GlFunction("glDeleteRenderbuffers"));
    // Zero is skipped, so the value left by a failed MatchWindowDepth can be passed straight in.
    if (remove && renderbuffer)
        remove(1, &renderbuffer);
}

} // namespace Platform
