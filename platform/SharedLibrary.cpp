/*
 * Wraps dlopen, dlsym and dlclose, and finds the program's folder through /proc. The two loaders
 * take separate inputs: one needs a leading slash, the other refuses any slash.
 */
#include "platform/SharedLibrary.h"

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace SharedLibrary
{

void* LoadFromPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LoadFromSystem(const char* fileName)
{
    // A name without a slash is searched on the library path, never in the working folder.
    if (!fileName || std::strchr(fileName, '/'))
        return nullptr;
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* Find(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

void Free(void* library)
{
    if (library)
        dlclose(library);
}

std::string ProgramFolder()
{
    char path[4096];
    // readlink writes no terminator, so one byte is held back for it; /usr/games/app ends up as
    // /usr/games.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "";
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return "";
    *slash = '\0';
    return path;
}

} // namespace SharedLibrary
