#include "media/MediaSource.h"

#include "media/MediaLibrary.h"

#include <cctype>
#include <cstring>

MediaResolver mediaResolver = nullptr;

bool ContainsNoCase(const char* text, const char* part)
{
    if (!text || !part)
        return false;
    size_t partLength = std::strlen(part);
    for (const char* start = text; *start; ++start)
    {
        size_t i = 0;
        while (i < partLength && start[i] &&
               std::tolower(static_cast<unsigned char>(start[i])) ==
                   std::tolower(static_cast<unsigned char>(part[i])))
            ++i;
        if (i == partLength)
            return true;
    }
    return partLength == 0;
}

bool ResolveMedia(const char* name, const char* password, SMediaSource& source)
{
    source = SMediaSource();
    if (!name || !*name)
        return false;
    if (mediaResolver)
        return mediaResolver(name, password, source);
    // Without a resolver installed: loose files and archive members through the media library's
    // resolution (which selects the engine file reader's archive); texture-pack names need the pack
    // lookup, which comes with the installed resolver.
    if (ContainsNoCase(name, ".tid>>"))
        return false;
    source.fileName = mediaLibrary.ResolveForLoad(name);
    return true;
}
