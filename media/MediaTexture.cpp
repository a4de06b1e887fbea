/*
 * Turns a resource name into an engine texture: the name is resolved, the picture's bytes are
 * checked, and then the driver decodes them from memory or opens the loose file itself.
 */
#include "media/MediaTexture.h"

#include <cstdint>
#include <vector>

#include "app/SafeFile.h"
#include "app/VideoDevice.h"
#include "media/MediaLibrary.h"
#include "media/MediaSource.h"
#include "media/PictureSource.h"

bool MediaPictureIsSafe(const SMediaSource& source)
{
    if (!source.data.empty())
        return PictureBytesAreSafe(source.fileName.c_str(), source.data.data(), source.data.size());
    std::vector<uint8_t> looseBytes;
    if (!ReadWholeFile(source.fileName, looseBytes, kMaxPictureBytes))
        return true;
    return PictureBytesAreSafe(source.fileName.c_str(), looseBytes.data(), looseBytes.size());
}

irr::video::ITexture* LoadMediaTexture(const char* resourceName)
{
    irr::video::IVideoDriver* driver = videoDevice.VideoDriver();
    SMediaSource source;
    // The tests stop at the first failure, so the picture check runs on a source that did resolve.
    if (!driver || !videoDevice.Device() ||
        !ResolveMedia(resourceName, mediaLibrary.ArchivePassword(), source) || !MediaPictureIsSafe(source))
        return nullptr;
    if (source.data.empty())
        return driver->getTexture(source.fileName.c_str());
    // The false argument leaves the bytes with `source`, which must outlive the memory file.
    irr::io::IReadFile* file = videoDevice.Device()->getFileSystem()->createMemoryReadFile(
        source.data.data(), static_cast<irr::s32>(source.data.size()), source.fileName.c_str(), false);
    if (!file)
        return nullptr;
    irr::video::ITexture* texture = driver->getTexture(file);
    file->drop();
    return texture;
}
