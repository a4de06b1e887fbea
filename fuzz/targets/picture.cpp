// Pictures as the game's picture loaders decode them: the bytes pass the check of damage the
// engine's loaders cannot take, then go to those loaders as a memory file named with the suffix
// the first input byte chooses (".png", ".tga", ".bmp", ".jpg"), then every pixel is read as the
// surface is made. The image loaders belong to the system's
// Irrlicht library, which carries no coverage instrumentation: this target finds crashes and the
// faults the sanitizers see at the library's calls (memory copies, allocations), by mutation.
#include "app/VideoDevice.h"
#include "fuzz/FuzzSupport.h"
#include "media/PictureSource.h"

#include <irrlicht.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static irr::IrrlichtDevice* files = videoDevice.FileDevice();
    FUZZ_CHECK(files != nullptr);
    if (size == 0)
        return 0;
    static const char* const kNames[] = {"fuzz.png", "fuzz.tga", "fuzz.bmp", "fuzz.jpg"};
    std::vector<uint8_t> bytes(data + 1, data + size);
    const char* name = kNames[data[0] % 4];
    if (!PictureBytesAreSafe(name, bytes.data(), bytes.size()))
        return 0;
    irr::io::IReadFile* file =
        files->getFileSystem()->createMemoryReadFile(bytes.data(), irr::s32(bytes.size()), name, false);
    FUZZ_CHECK(file != nullptr);
    irr::video::IImage* image = files->getVideoDriver()->createImageFromFile(file);
    file->drop();
    if (!image)
        return 0;
    irr::core::dimension2d<irr::u32> dimension = image->getDimension();
    uint64_t sum = 0;
    for (irr::u32 y = 0; y < dimension.Height; ++y)
        for (irr::u32 x = 0; x < dimension.Width; ++x)
            sum += image->getPixel(x, y).color;
    image->drop();
    volatile uint64_t keep = sum;
    (void)keep;
    return 0;
}
