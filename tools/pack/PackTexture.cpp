// texpack: a folder of pictures into one atlas picture (sides powers of two) and its ".tid" index.
// Pictures taller than wide are stored turned a quarter clockwise, so that the shelves of the atlas
// stay low; such regions carry the rotated flag and are shown upright with a 270 degree turn.
#include "tools/pack/Pack.h"

#include "app/SafeFile.h"

#include "platform/IrrlichtHeaders.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using namespace irr;

namespace
{

// Loads a folder's pictures through an Irrlicht device, places them in one atlas and writes the
// atlas with a text index of their regions. PackTexture runs the stages in order: check names,
// load, choose a size, copy pixels, encode, write. Two orders are in play: the pictures are packed
// tallest first through a list of pointers, while the index follows the sorted names.
// SIrrlichtSession holds the loaded images, so the early returns after its creation release them
// too.
const uint32_t kMaxAtlasSide = 4096; // pixels
const uint32_t kPadding = 1;         // pixels between regions, against sampling bleed

// Width and height describe the region, not the file: a picture 30 wide and 50 high is stored as
// 50 by 30 with rotated set. Place fills in left and top.
struct SPicture
{
    std::string entry; // file name, the key of its index line
    // Copies of this struct share the pointer without taking a reference; SIrrlichtSession drops
    // it once.
    video::IImage* image = nullptr;
    uint32_t width = 0; // stored size in the atlas, pixels (turned when rotated)
    uint32_t height = 0;
    bool rotated = false;
    uint32_t left = 0; // place in the atlas, pixels
    uint32_t top = 0;
};

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Shelf packing into a width x height atlas, pictures sorted tallest first. False when they do
// not fit.
bool Place(std::vector<SPicture*>& order, uint32_t width, uint32_t height)
{
    // Fills a shelf from left to right and opens the next below it. In a width of 64, regions of
    // 40x30, 20x30 and 30x10 go to (0,0), (41,0) and (0,31): after the second, x is 62 and 62 + 30
    // passes the edge. Positions are written even when the call fails, so the last successful call
    // must be the final one.
    uint32_t x = 0, y = 0, shelfHeight = 0;
    for (SPicture* picture : order)
    {
        // Opening a new shelf cannot help a region wider than the atlas; without this test it
        // would be placed at x 0 and run over the right edge.
        if (picture->width > width)
            return false;
        // Padding is not counted here, so a region may end exactly at the right edge.
        if (x + picture->width > width)
        {
            y += shelfHeight + kPadding;
            x = 0;
            shelfHeight = 0;
        }
        if (y + picture->height > height)
            return false;
        picture->left = x;
        picture->top = y;
        x += picture->width + kPadding;
        shelfHeight = std::max(shelfHeight, picture->height);
    }
    return true;
}

bool IsPictureFile(const fs::path& path)
{
    std::string suffix = Lower(path.extension().string());
    return suffix == ".png" || suffix == ".tga" || suffix == ".bmp" || suffix == ".jpg" || suffix == ".jpeg";
}

// The Irrlicht device and the pictures loaded through it, released together.
struct SIrrlichtSession
{
    IrrlichtDevice* device = nullptr;
    std::vector<SPicture> pictures;
    video::IImage* atlas = nullptr;

    // Drops the images before the device that created them. Pointers are still null if a stage was
    // not reached. The session must not be copied, or the references would be dropped twice.
    ~SIrrlichtSession()
    {
        for (SPicture& picture : pictures)
            if (picture.image)
                picture.image->drop();
        if (atlas)
            atlas->drop();
        if (device)
            device->drop();
    }
};

} // namespace

int PackTexture(const SPackArguments& arguments)
{
    if (arguments.positional.size() != 2)
    {
        PackError("usage: texpack OUT.tid DIR [--picture NAME.png]");
        return 2;
    }
    fs::path indexPath = arguments.positional[0];
    const std::string& folder = arguments.positional[1];
    if (Lower(indexPath.extension().string()) != ".tid")
    {
        PackError("the index file must end in .tid");
        return 2;
    }
    // Without --picture the name follows the index: "menu.tid" gives "menu.png".
    std::string pictureName =
        arguments.pictureName.empty() ? indexPath.stem().string() + ".png" : arguments.pictureName;
    // The name is a field of the space-separated index lines, so it may not contain separators. A
    // slash is refused because the picture is put beside the index.
    if (pictureName.find_first_of("/ ,\t") != std::string::npos || !IsPictureFile(pictureName))
    {
        PackError("the atlas picture name \"%s\" must be a plain .png/.tga/.bmp/.jpg file name",
                  pictureName.c_str());
        return 2;
    }
    fs::path picturePath = indexPath.parent_path() / pictureName;

    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error))
    {
        // Leaves out the atlas of an earlier run, which would otherwise be packed into itself when
        // the output lies in the same folder. Subfolders are not searched.
        if (item->is_regular_file(error) && IsPictureFile(item->path()) &&
            fs::weakly_canonical(item->path(), error) != fs::weakly_canonical(picturePath, error))
            names.push_back(item->path().filename().string());
    }
    if (error)
    {
        PackError("cannot read the folder %s: %s", folder.c_str(), error.message().c_str());
        return 1;
    }
    if (names.empty())
    {
        PackError("%s holds no pictures", folder.c_str());
        return 1;
    }
    // Lookups take the first line that begins with the name asked for, without regard to case:
    // sorting without case puts every name before the longer names it begins.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    for (size_t i = 0; i < names.size(); i++)
    {
        if (names[i].find_first_of(",\t\r\n") != std::string::npos || names[i].size() > 259)
        {
            PackError("the picture name \"%s\" cannot be an index entry (commas, tabs, line ends)",
                      names[i].c_str());
            return 1;
        }
        // Sorting without case puts names that differ only in case next to each other, so
        // comparing neighbours is enough.
        if (i > 0 && Lower(names[i]) == Lower(names[i - 1]))
        {
            PackError("\"%s\" and \"%s\" differ only in case", names[i - 1].c_str(), names[i].c_str());
            return 1;
        }
    }

    SIrrlichtSession session;
    SIrrlichtCreationParameters parameters;
    // The null driver opens no window and needs no graphics hardware, yet it still loads, creates
    // and writes images in memory.
    parameters.DriverType = video::EDT_NULL;
    parameters.LoggingLevel = ELL_NONE;
    session.device = createDeviceEx(parameters);
    if (!session.device)
    {
        PackError("cannot start the picture loader");
        return 1;
    }
    video::IVideoDriver* driver = session.device->getVideoDriver();
    uint64_t area = 0;
    for (const std::string& name : names)
    {
        SPicture picture;
        picture.entry = name;
        std::string path = folder + "/" + name;
        picture.image = driver->createImageFromFile(path.c_str());
        if (!picture.image)
        {
            PackError("cannot load the picture %s", path.c_str());
            return 1;
        }
        core::dimension2d<u32> size = picture.image->getDimension();
        // Squares are not turned. After this step width is at least height in every region.
        picture.rotated = size.Height > size.Width;
        picture.width = picture.rotated ? size.Height : size.Width;
        picture.height = picture.rotated ? size.Width : size.Height;
        // Counts the padding with each region, so 64x32 adds 65 * 33 = 2145. The sum rules out
        // atlas sizes below before any placing is tried.
        area += uint64_t(picture.width + kPadding) * (picture.height + kPadding);
        session.pictures.push_back(picture);
    }
    // The pointers may be taken only now: growing session.pictures during loading could move its
    // elements.
    std::vector<SPicture*> order;
    for (SPicture& picture : session.pictures)
        order.push_back(&picture);
    // Tallest first keeps regions of similar height on one shelf. Equal sizes stay in name order,
    // which makes the layout repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [](const SPicture* a, const SPicture* b)
                     { return a->height != b->height ? a->height > b->height : a->width > b->width; });

    // the smallest atlas (by area, then the squarer) that holds every picture
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // Powers of two from 1 to 4096 give 13 values per side, so at most 169 candidates.
    for (uint32_t w = 1; w <= kMaxAtlasSide; w *= 2)
        for (uint32_t h = 1; h <= kMaxAtlasSide; h *= 2)
            if (uint64_t(w) * h >= area)
                sizes.push_back({w, h});
    std::sort(sizes.begin(), sizes.end(),
              [](const auto& a, const auto& b)
              {
                  uint64_t areaA = uint64_t(a.first) * a.second, areaB = uint64_t(b.first) * b.second;
                  if (areaA != areaB)
                      return areaA < areaB;
                  uint32_t skewA = std::max(a.first, a.second) / std::min(a.first, a.second);
                  uint32_t skewB = std::max(b.first, b.second) / std::min(b.first, b.second);
                  // For equal area and equal skew the wider one comes first: 64x64 is tried before
                  // 128x32, and 128x32 before 32x128.
                  return skewA != skewB ? skewA < skewB : a.first > b.first;
              });
    uint32_t atlasWidth = 0, atlasHeight = 0;
    for (const auto& size : sizes)
    {
        // The first success must end the loop, since a further call would overwrite the positions
        // in the regions.
        if (Place(order, size.first, size.second))
        {
            atlasWidth = size.first;
            atlasHeight = size.second;
            break;
        }
    }
    // Zero can serve as "none found" because the smallest candidate side is 1.
    if (!atlasWidth)
    {
        PackError("the pictures do not fit in a %ux%u atlas", kMaxAtlasSide, kMaxAtlasSide);
        return 1;
    }

    session.atlas = driver->createImage(video::ECF_A8R8G8B8, core::dimension2d<u32>(atlasWidth, atlasHeight));
    if (!session.atlas)
    {
        PackError("cannot make a %ux%u picture", atlasWidth, atlasHeight);
        return 1;
    }
    // A new image has no defined content; this makes the padding and the unused space transparent.
    session.atlas->fill(video::SColor(0, 0, 0, 0));
    std::string index;
    for (const SPicture& picture : session.pictures)
    {
        core::dimension2d<u32> size = picture.image->getDimension();
        for (u32 y = 0; y < size.Height; y++)
            for (u32 x = 0; x < size.Width; x++)
            {
                // turned a quarter clockwise: the picture's top row becomes the region's right column
                u32 ax = picture.rotated ? picture.left + (size.Height - 1 - y) : picture.left + x;
                // For a picture 2 wide and 3 high at (0,0), pixel (0,0) goes to (2,0) and pixel
                // (1,2) to (0,1), which fills a region 3 wide and 2 high.
                u32 ay = picture.rotated ? picture.top + x : picture.top + y;
                session.atlas->setPixel(ax, ay, picture.image->getPixel(x, y));
            }
        // Right and bottom are one past the last pixel, so a region 64 wide at left 0 of a 256
        // atlas spans 0.000000 to 0.250000.
        uint32_t right = picture.left + picture.width, bottom = picture.top + picture.height;
        char line[600];
        // The numbers, separators and line end take at most 61 bytes. With an entry of up to 259
        // bytes, 279 remain for the picture name.
        std::snprintf(line, sizeof(line), "%s %s %u %u %u %u %.6f %.6f %.6f %.6f %d\r\n",
                      picture.entry.c_str(), pictureName.c_str(), picture.left, picture.top, right, bottom,
                      double(picture.left) / atlasWidth, double(picture.top) / atlasHeight,
                      double(right) / atlasWidth, double(bottom) / atlasHeight, picture.rotated ? 1 : 0);
        index += line;
    }

    // the picture is encoded in memory, so that both files are replaced whole or not at all
    size_t capacity = size_t(atlasWidth) * atlasHeight * 4 + (1 << 20);
    std::vector<uint8_t> encoded(capacity);
    // The false leaves the buffer with the vector when the file is dropped. The name opens nothing
    // on disk; its extension selects the image writer.
    io::IWriteFile* file = session.device->getFileSystem()->createMemoryWriteFile(
        encoded.data(), static_cast<s32>(capacity), pictureName.c_str(), false);
    bool written = file && driver->writeImageToFile(session.atlas, file);
    // The write position is the encoded size and has to be read before the file is dropped.
    long length = file ? file->getPos() : 0;
    if (file)
        file->drop();
    // A completely filled buffer counts as a failure, because the output may have been cut off at
    // its end.
    if (!written || length <= 0 || static_cast<size_t>(length) >= capacity)
    {
        PackError("cannot encode the atlas picture %s", pictureName.c_str());
        return 1;
    }
    encoded.resize(static_cast<size_t>(length));
    // The picture goes first, so a new index is not written unless its picture was.
    if (!WriteFileSafely(picturePath.string(), encoded) || !WriteFileSafely(indexPath.string(), index))
    {
        PackError("cannot write %s and %s", picturePath.string().c_str(), indexPath.string().c_str());
        return 1;
    }
    std::printf("%s: %zu pictures in a %ux%u atlas %s\n", indexPath.string().c_str(), session.pictures.size(),
                atlasWidth, atlasHeight, picturePath.string().c_str());
    return 0;
}
