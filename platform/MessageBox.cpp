/*
 * Shows an SDL error dialog when DISPLAY or WAYLAND_DISPLAY is set and not empty, and prints to
 * standard error when neither is or when SDL reports failure.
 */
#include "platform/MessageBox.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>

namespace Platform
{

void ShowMessageBox(const char* text, const char* caption)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool haveDisplay = (display && *display) || (wayland && *wayland);
    if (haveDisplay && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

} // namespace Platform
