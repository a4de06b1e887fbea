/*
 * Runs one SDL window with a renderer, draws textures into it as surfaces and translates SDL
 * events into SDisplayEvent records. Open has to succeed before drawing or polling does anything;
 * without a window or renderer those methods return early. A frame goes through Clear, then Blit
 * for each surface, then Present, while PollEvent hands out one event per call. The device size
 * given to Open stays the drawing coordinate system, whereas the window methods work in desktop
 * coordinates, with or without the borders.
 */
#include "platform/Display2D.h"

#include "platform/WindowSystem.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

SDL_Window* Window(void* handle)
{
    return static_cast<SDL_Window*>(handle);
}
SDL_Renderer* Renderer(void* handle)
{
    return static_cast<SDL_Renderer*>(handle);
}

// The character a key message stands for: printable keys as typed, with shift for capitals.
char CharacterOf(const SDL_KeyboardEvent& key)
{
    // SDL reports letter keys by their lower-case code whatever the shift state, so capitals are
    // made here: 'a' (97) with shift gives 97 - 97 + 65 = 'A'. Keys without a character, such as
    // the arrows, give 0.
    SDL_Keycode code = key.keysym.sym;
    bool shifted = (key.keysym.mod & KMOD_SHIFT) != 0;
    if (code >= SDLK_a && code <= SDLK_z)
        return static_cast<char>(shifted ? code - SDLK_a + 'A' : code);
    if (code >= 32 && code < 127)
        return static_cast<char>(code);
    if (code == SDLK_RETURN || code == SDLK_KP_ENTER)
        return '\r';
    if (code == SDLK_BACKSPACE)
        return '\b';
    if (code == SDLK_ESCAPE)
        return 27;
    return 0;
}

} // namespace

// The members are assigned only at the end, once window and renderer both exist. Each earlier
// failure undoes what was set up so far, including the SDL_InitSubSystem count, so a failed Open
// leaves the display closed.
bool Display2D::Open(int32_t newWidth, int32_t newHeight, bool newFullscreen, const char* caption)
{
    // Reopening drops the old renderer, and its textures with it, so surfaces made before this
    // call must be created again.
    Close();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    Uint32 flags = SDL_WINDOW_SHOWN | (newFullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_RESIZABLE);
    SDL_Window* created = SDL_CreateWindow(caption ? caption : "", SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, newWidth, newHeight, flags);
    if (!created)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    Platform::LimitSoftwareRasteriserThreads();
    SDL_Renderer* drawing = SDL_CreateRenderer(created, -1, SDL_RENDERER_ACCELERATED);
    // an accelerated renderer loaded the OpenGL driver; it stays for the process, as the 3D
    // window's does, or what it keeps for good is reported from a nameless module at exit
    if (drawing)
        Platform::KeepGraphicsDriverLoaded();
    // Machines without a usable accelerated driver still get a picture through SDL's software
    // renderer; Open fails only when neither can be made.
    if (!drawing)
        drawing = SDL_CreateRenderer(created, -1, SDL_RENDERER_SOFTWARE);
    if (!drawing)
    {
        SDL_DestroyWindow(created);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Drawing keeps to the device size whatever the window's client size becomes.
    SDL_RenderSetLogicalSize(drawing, newWidth, newHeight);
    SDL_SetRenderDrawBlendMode(drawing, SDL_BLENDMODE_BLEND);
    window = created;
    renderer = drawing;
    width = newWidth;
    height = newHeight;
    fullscreen = newFullscreen;
    return true;
}

// The renderer goes before the window it draws to. SDL_DestroyRenderer also frees the textures
// made from it, so no DisplaySurface may be used or destroyed after this. Clearing both handles
// makes a second call harmless.
void Display2D::Close()
{
    if (renderer)
        SDL_DestroyRenderer(Renderer(renderer));
    if (window)
    {
        SDL_DestroyWindow(Window(window));
        // Balances the SDL_InitSubSystem in Open; SDL counts these, so video stays up if something
        // else has also started it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Nothing else of SDL in use: let it release its desktop-bus connection too.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
    renderer = window = nullptr;
}

// SDL's position and size describe the client area, so the borders are added around it. A 640 x
// 480 client at (100, 80) with borders of 4, and 30 on top, gives left 96, top 50, right 744,
// bottom 564. Without a window the outputs are left untouched.
bool Display2D::GetWindowRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const
{
    if (!window)
        return false;
    int x = 0, y = 0, w = 0, h = 0, borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    SDL_GetWindowPosition(Window(window), &x, &y);
    SDL_GetWindowSize(Window(window), &w, &h);
    SDL_GetWindowBordersSize(Window(window), &borderTop, &borderLeft, &borderBottom, &borderRight);
    left = x - borderLeft;
    top = y - borderTop;
    right = x + w + borderRight;
    bottom = y + h + borderBottom;
    return true;
}

// What the borders add to the client size; a caller wanting a given client area adds this to get
// the outer size. Both are zero when there is no window.
void Display2D::OuterExtra(int32_t& extraWidth, int32_t& extraHeight) const
{
    extraWidth = extraHeight = 0;
    if (!window)
        return;
    int borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    SDL_GetWindowBordersSize(Window(window), &borderTop, &borderLeft, &borderBottom, &borderRight);
    extraWidth = borderLeft + borderRight;
    extraHeight = borderTop + borderBottom;
}

// Takes the outer corner, as GetWindowRect reports it, and adds the borders because SDL positions
// the client area: an outer left of 96 with a border of 4 places the client at 100.
void Display2D::MoveWindow(int32_t left, int32_t top)
{
    if (!window)
        return;
    int borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
    SDL_GetWindowBordersSize(Window(window), &borderTop, &borderLeft, &borderBottom, &borderRight);
    SDL_SetWindowPosition(Window(window), left + borderLeft, top + borderTop);
}

// Measures the first display only, less what the desktop reserves for bars and docks. It needs SDL
// video running, and on failure the outputs keep their values.
bool Display2D::WorkArea(int32_t& areaWidth, int32_t& areaHeight)
{
    SDL_Rect bounds;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &bounds) != 0)
        return false;
    areaWidth = bounds.w;
    areaHeight = bounds.h;
    return true;
}

void Display2D::SetCaption(const char* caption)
{
    if (window)
        SDL_SetWindowTitle(Window(window), caption);
}

void Display2D::ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// Takes at most one event from the queue; with no window or nothing waiting, the result is
// returned with its defaults. The window geometry is read afresh for each event, since the user
// can move or resize the window between two of them.
SDisplayEvent Display2D::PollEvent()
{
    SDisplayEvent result;
    SDL_Event event;
    if (!window || !SDL_PollEvent(&event))
        return result;
    result.fullscreen = fullscreen;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetWindowRect(left, top, right, bottom);
    int clientWidth = 0, clientHeight = 0, clientX = 0, clientY = 0;
    SDL_GetWindowSize(Window(window), &clientWidth, &clientHeight);
    SDL_GetWindowPosition(Window(window), &clientX, &clientY);
    result.windowLeft = left;
    result.windowBottom = bottom;
    // Left and right border together: an outer width of 648 around a client of 640 gives 8.
    result.borderWidth = (right - left) - clientWidth;
    result.clientWidth = clientWidth;
    result.clientHeight = clientHeight;
    result.deviceWidth = width;
    result.deviceHeight = height;
    // Pointer positions arrive relative to the client area; the input handler works on screen
    // positions, as the window messages it was written for carry.
    auto setPointer = [&](int32_t x, int32_t y)
    {
        // With the client area at (100, 50), a pointer at (10, 20) becomes (110, 70) on screen. In
        // fullscreen the client and screen origins are taken as the same, so nothing is added.
        result.screenX = fullscreen ? x : x + clientX;
        result.screenY = fullscreen ? y : y + clientY;
    };
    switch (event.type)
    {
        case SDL_QUIT:
            result.kind = SDisplayEvent::QUIT;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                result.kind = SDisplayEvent::QUIT;
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                result.kind = SDisplayEvent::PAINT;
            else
                result.kind = SDisplayEvent::OTHER;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            result.kind = event.type == SDL_KEYDOWN ? SDisplayEvent::KEY_DOWN : SDisplayEvent::KEY_UP;
            result.character = CharacterOf(event.key);
            result.shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            result.control = (event.key.keysym.mod & KMOD_CTRL) != 0;
            break;
        case SDL_MOUSEMOTION:
            result.kind = SDisplayEvent::MOUSE_MOVE;
            setPointer(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_LEFT)
                result.kind = down ? SDisplayEvent::LEFT_DOWN : SDisplayEvent::LEFT_UP;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                result.kind = down ? SDisplayEvent::RIGHT_DOWN : SDisplayEvent::RIGHT_UP;
            else
                result.kind = SDisplayEvent::OTHER;
            setPointer(event.button.x, event.button.y);
            break;
        }
        // Event types not handled above still come back as OTHER, so a caller emptying the queue
        // can tell them from an empty poll.
        default:
            result.kind = SDisplayEvent::OTHER;
            break;
    }
    return result;
}

// Throws away waiting keyboard and mouse events, at most `limit` of them. The type range runs from
// SDL_KEYDOWN to SDL_MOUSEWHEEL, so quit and window events stay queued for PollEvent.
void Display2D::DiscardInput(int32_t limit)
{
    if (!window)
        return;
    // SDL_PeepEvents only looks at what is already queued, so input still held by the system has
    // to be gathered first.
    SDL_PumpEvents();
    SDL_Event events[64];
    while (limit > 0)
    {
        // Taken in batches of up to 64: a limit of 100 asks for 64 and then 36. An empty queue or
        // an error ends the loop early.
        int taken =
            SDL_PeepEvents(events, limit < 64 ? limit : 64, SDL_GETEVENT, SDL_KEYDOWN, SDL_MOUSEWHEEL);
        if (taken <= 0)
            break;
        limit -= taken;
    }
}

// `pitchPixels` is the source row length in pixels, not bytes, and may exceed the width. A
// negative `colourKey` means no key. With null `pixels` the texture's content is undefined until
// UpdateSurface fills it. The caller ends the surface with DestroySurface, before Close.
DisplaySurface Display2D::CreateSurface(int32_t surfaceWidth, int32_t surfaceHeight, const uint32_t* pixels,
                                        int32_t pitchPixels, int64_t colourKey)
{
    if (!renderer || surfaceWidth <= 0 || surfaceHeight <= 0)
        return nullptr;
    SDL_Texture* texture = SDL_CreateTexture(Renderer(renderer), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, surfaceWidth, surfaceHeight);
    if (!texture)
        return nullptr;
    // Textures carry their own blend mode, apart from the renderer's; without this the alpha of
    // keyed pixels would be ignored.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (pixels)
    {
        if (colourKey >= 0)
        {
            std::vector<uint32_t> keyed(static_cast<size_t>(surfaceWidth) * surfaceHeight);
            for (int32_t row = 0; row < surfaceHeight; ++row)
                for (int32_t column = 0; column < surfaceWidth; ++column)
                {
                    uint32_t pixel = pixels[row * pitchPixels + column];
                    // The key is compared without the alpha byte: with key 0xFF00FF, pixel
                    // 0xFFFF00FF matches and becomes 0, fully transparent. The others keep their
                    // own alpha.
                    keyed[row * surfaceWidth + column] =
                        (pixel & 0xFFFFFF) == static_cast<uint32_t>(colourKey) ? 0 : pixel;
                }
            // The keyed copy is packed without row padding, so its pitch is the surface width
            // rather than the caller's pitch.
            SDL_UpdateTexture(texture, nullptr, keyed.data(), surfaceWidth * 4);
        }
        else
            SDL_UpdateTexture(texture, nullptr, pixels, pitchPixels * 4);
    }
    return texture;
}

// Replaces the whole texture, so `pixels` must cover the surface's full size. No colour key is
// applied here; transparency has to be in the alpha already.
void Display2D::UpdateSurface(DisplaySurface surface, const uint32_t* pixels, int32_t pitchPixels)
{
    if (surface && pixels)
        SDL_UpdateTexture(static_cast<SDL_Texture*>(surface), nullptr, pixels, pitchPixels * 4);
}

void Display2D::DestroySurface(DisplaySurface surface)
{
    if (surface)
        SDL_DestroyTexture(static_cast<SDL_Texture*>(surface));
}

void Display2D::Clear(uint8_t red, uint8_t green, uint8_t blue)
{
    if (!renderer)
        return;
    SDL_SetRenderDrawColor(Renderer(renderer), red, green, blue, 255);
    SDL_RenderClear(Renderer(renderer));
}

// Draws a source rectangle stretched into the destination, tinted by an ARGB `colour`. The tint
// multiplies the texture: 0xFFFFFFFF leaves it unchanged, 0x80FF0000 keeps only red at about half
// opacity.
void Display2D::Blit(DisplaySurface surface, int32_t srcLeft, int32_t srcTop, int32_t srcRight,
                     int32_t srcBottom, float left, float top, float right, float bottom, uint32_t colour,
                     float degrees)
{
    if (!renderer || !surface)
        return;
    SDL_Texture* texture = static_cast<SDL_Texture*>(surface);
    int flip = SDL_FLIP_NONE;
    // Reversed source edges ask for a mirrored image. SDL needs a positive width, so 32..0 becomes
    // 0..32 plus a horizontal flip; top and bottom work the same way.
    if (srcRight < srcLeft)
    {
        std::swap(srcLeft, srcRight);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (srcBottom < srcTop)
    {
        std::swap(srcTop, srcBottom);
        flip |= SDL_FLIP_VERTICAL;
    }
    SDL_Rect source{srcLeft, srcTop, srcRight - srcLeft, srcBottom - srcTop};
    SDL_FRect destination{left, top, right - left, bottom - top};
    // Colour and alpha modulation stay on the texture between draws, so both are set every time
    // and one tint never carries over to the next.
    SDL_SetTextureColorMod(texture, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    SDL_SetTextureAlphaMod(texture, colour >> 24);
    // The null centre turns the image clockwise around the middle of the destination.
    SDL_RenderCopyExF(Renderer(renderer), texture, &source, &destination, degrees, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

bool Display2D::Present()
{
    if (!renderer)
        return false;
    SDL_RenderPresent(Renderer(renderer));
    return true;
}

// `pixels` must hold readWidth * readHeight entries, packed without padding. Read before Present,
// as SDL does not keep the back buffer's content after presenting. The read waits for the
// renderer, so it is slow for use in every frame.
bool Display2D::ReadPixels(uint32_t* pixels, int32_t readWidth, int32_t readHeight)
{
    if (!renderer)
        return false;
    SDL_Rect area{0, 0, readWidth, readHeight};
    return SDL_RenderReadPixels(Renderer(renderer), &area, SDL_PIXELFORMAT_ARGB8888, pixels, readWidth * 4) ==
           0;
}
