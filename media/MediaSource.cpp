#include "media/MediaSource.h"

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
    if (ContainsNoCase(name, ".tid>>"))
        return false;
    source.fileName = name;
    return true;
}
