// Text objects: reading font files and fill pictures, and decoding pictures with the 3D engine's
// image loaders.
#include "media/Text2D.h"

#include "app/SafeFile.h"
#include "media/PictureSource.h"

#include "platform/IrrlichtHeaders.h"
#include "platform/Signals.h"

#include <filesystem>
#include <strings.h>

// Font files and pictures above this size are refused.
static const size_t kMaxMediaFileBytes = size_t(64) << 20;

// Loose files: the name as given, else a file of the same folder whose name differs only in case
// (font names arrive lower-cased; the files on disk keep their own case).
static bool ReadLooseFile(const std::string& fileName, std::vector<uint8_t>& bytes)
{
    if (fileName.empty())
        return false;
    if (ReadWholeFile(fileName, bytes, kMaxMediaFileBytes))
        return true;
    std::filesystem::path path(fileName);
    std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string wanted = path.filename().string();
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error))
    {
        std::string name = entry->path().filename().string();
        if (strcasecmp(name.c_str(), wanted.c_str()) == 0)
            return ReadWholeFile(entry->path().string(), bytes, kMaxMediaFileBytes);
    }
    return false;
}

static TextFileReader& InstalledReader()
{
    static TextFileReader reader;
    return reader;
}

void SetTextFileReader(TextFileReader reader)
{
    InstalledReader() = std::move(reader);
}

bool ReadTextMediaFile(const std::string& fileName, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // a loose file beside the program wins; then whatever the media library knows (its archive)
    if (ReadLooseFile(fileName, bytes))
        return true;
    const TextFileReader& reader = InstalledReader();
    return reader && reader(fileName, bytes);
}

bool DecodeTextPicture(const std::vector<uint8_t>& bytes, const std::string& name, STextPicture& picture)
{
    picture = STextPicture();
    if (bytes.empty() || bytes.size() > kMaxMediaFileBytes ||
        !PictureBytesAreSafe(name.c_str(), bytes.data(), bytes.size()))
        return false;
    // a null device has the engine's file system and image loaders, and no window
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice* device = nullptr;
    {
        Platform::CKeepTerminationHandlers keepHandlers;
        device = irr::createDeviceEx(parameters);
    }
    if (!device)
        return false;
    std::vector<uint8_t> copy = bytes;
    irr::io::IReadFile* file = device->getFileSystem()->createMemoryReadFile(
        copy.data(), irr::s32(copy.size()), name.c_str(), false);
    irr::video::IImage* image = file ? device->getVideoDriver()->createImageFromFile(file) : nullptr;
    if (image)
    {
        irr::core::dimension2d<irr::u32> dimension = image->getDimension();
        if (dimension.Width > 0 && dimension.Height > 0 && dimension.Width <= 16384 &&
            dimension.Height <= 16384)
        {
            picture.width = int32_t(dimension.Width);
            picture.height = int32_t(dimension.Height);
            picture.pixels.resize(size_t(dimension.Width) * dimension.Height);
            for (irr::u32 y = 0; y < dimension.Height; y++)
                for (irr::u32 x = 0; x < dimension.Width; x++)
                    picture.pixels[size_t(y) * dimension.Width + x] = image->getPixel(x, y).color;
        }
        image->drop();
    }
    if (file)
        file->drop();
    device->drop();
    return picture.width > 0;
}
