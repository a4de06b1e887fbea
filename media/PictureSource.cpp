#include "media/PictureSource.h"

#include "app/SafeFile.h"
#include "media/ArchiveAccess.h"
#include "platform/ZipReader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{

bool EndsWith(const std::string& text, const char* lower, const char* upper)
{
    size_t length = strlen(lower);
    if (text.size() < length)
        return false;
    const char* tail = text.c_str() + text.size() - length;
    return strcmp(tail, lower) == 0 || strcmp(tail, upper) == 0;
}

// The first item whose name begins with `member` (case aside) is the picture; the search runs by
// index in archive order.
bool ReadZipItem(const std::string& archiveName, const std::string& member, const char* password,
                 std::vector<uint8_t>& bytes)
{
    CZipReader zip;
    if (!zip.Open(archiveName.c_str(), password))
        return false;
    for (int32_t index = 0; index < zip.ItemCount(); index++)
    {
        const SZipItem* item = zip.Item(index);
        if (item->isFolder || strncasecmp(item->name.c_str(), member.c_str(), member.size()) != 0)
            continue;
        return zip.UnpackItem(index, bytes, kMaxPictureBytes);
    }
    return false;
}

} // namespace

bool ReadPictureBytes(const char* name, const char* password, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!name || !name[0])
        return false;
    if (!password)
        password = "";
    std::string text = name;
    size_t separator = text.find("::");
    if (separator == std::string::npos)
    {
        if (!ReadWholeFile(text, bytes, kMaxPictureBytes))
        {
            bytes.clear();
            return false;
        }
        return true;
    }

    std::string archiveName = text.substr(0, separator);
    std::string member = text.substr(separator + 2);
    if (EndsWith(archiveName, ".qpk", ".QPK"))
        return ExtractMember(archiveName.c_str(), password, member.c_str(), bytes) == EXTRACT_OK;
    if (EndsWith(archiveName, ".zip", ".ZIP"))
        return ReadZipItem(archiveName, member, password, bytes);
    return false;
}

namespace
{
const size_t kPictureFooterBytes = 26;  // the TGA footer the kind-guessing loaders read first
const size_t kMaxJpegWidth = 65535 / 4; // the JPEG loader's row length is a 16-bit count of bytes
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Little32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t Big32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// A picture of width x height at 32 bits a pixel fits in what a picture may take.
bool SizeIsSane(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width * height <= kMaxPictureBytes / 4;
}

// The TGA header fields the engine's loader reads (18 bytes, little-endian).
struct STgaHeader
{
    size_t idLength, colourMapType, imageType, colourMapLength, colourMapEntryBits, width, height, depth;
};

bool TgaIsSafe(const uint8_t* data, size_t size)
{
    if (size < 18)
        return false;
    STgaHeader h{data[0],
                 data[1],
                 data[2],
                 size_t(data[5]) | size_t(data[6]) << 8,
                 data[7],
                 size_t(data[12]) | size_t(data[13]) << 8,
                 size_t(data[14]) | size_t(data[15]) << 8,
                 data[16]};
    // a kind the loader refuses would go on to the loaders that guess by content
    if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 10)
        return false;
    size_t bytesPerPixel = h.depth / 8;
    if ((h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32) || !SizeIsSane(h.width, h.height))
        return false;
    size_t at = 18 + h.idLength;
    size_t mapEntries = 0;
    if (h.colourMapType != 0)
    {
        at += h.colourMapEntryBits / 8 * h.colourMapLength;
        if (h.colourMapEntryBits == 16 || h.colourMapEntryBits == 24 || h.colourMapEntryBits == 32)
            mapEntries = h.colourMapLength;
    }
    // an 8-bit picture that is not grey is drawn through its colour map
    bool indexed = h.depth == 8 && h.imageType != 3;
    if (at > size || (indexed && mapEntries == 0))
        return false;
    size_t pixels = h.width * h.height;
    auto indicesFit = [&](size_t from, size_t count)
    {
        for (size_t i = 0; indexed && i < count; ++i)
            if (data[from + i] >= mapEntries)
                return false;
        return true;
    };
    if (h.imageType != 10)
        return pixels * bytesPerPixel <= size - at && indicesFit(at, pixels);
    // run-length packets: a header byte, then that many pixels (raw) or one pixel repeated (run)
    for (size_t done = 0; done < pixels;)
    {
        if (at >= size)
            return false;
        size_t count = (data[at] & 0x7F) + 1;
        size_t stored = data[at] & 0x80 ? 1 : count;
        ++at;
        if (count > pixels - done || stored * bytesPerPixel > size - at || !indicesFit(at, stored))
            return false;
        at += stored * bytesPerPixel;
        done += count;
    }
    return true;
}

// BMP as the engine's loader reads it: a 54-byte header, the palette up to the data offset, then
// rows of pixels padded to 4 bytes, bottom-up. It sizes nothing by the file, so the header must
// match the bytes that are there; run-length BMPs are refused (its decoders trust every run).
bool BmpIsSafe(const uint8_t* data, size_t size)
{
    if (size < 54)
        return false;
    uint64_t offset = Little32(data + 10);
    int32_t width = int32_t(Little32(data + 18)), height = int32_t(Little32(data + 22));
    uint32_t bits = uint32_t(data[28]) | uint32_t(data[29]) << 8;
    uint32_t compression = Little32(data + 30);
    if (compression != 0 || offset < 54 || offset > size || width <= 0 || height <= 0 ||
        !SizeIsSane(uint64_t(width), uint64_t(height)))
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // the loader's own arithmetic: the stated data size rounded up to 4 bytes, or (when 0) the
    // rest of the file after the offset; the converters read every row in full
    uint64_t stated = Little32(data + 34);
    uint64_t dataSize = uint32_t(stated + (4 - stated % 4) % 4);
    if (dataSize == 0)
        dataSize = uint32_t(size - offset);
    uint64_t rowBytes = (uint64_t(width) * bits + 7) / 8;
    uint64_t lineBytes = rowBytes + (4 - rowBytes % 4) % 4;
    // (the 16-bit converter steps over a row's padding in 16-bit units: twice as far)
    uint64_t stride = bits == 16 ? rowBytes + 2 * (lineBytes - rowBytes) : lineBytes;
    uint64_t needed = std::max(lineBytes * uint64_t(height), stride * uint64_t(height - 1) + rowBytes);
    if (dataSize > kMaxPictureBytes || dataSize < needed || needed > size - offset)
        return false;
    // palette pictures: every index inside the palette the file holds
    uint64_t paletteEntries = (offset - 54) / 4;
    if (bits == 4 || bits == 8)
        for (int32_t row = 0; row < height; ++row)
            for (uint64_t pixel = 0; pixel < uint64_t(width); ++pixel)
            {
                const uint8_t* line = data + offset + uint64_t(row) * lineBytes;
                uint32_t index = bits == 8 ? line[pixel] : (line[pixel / 2] >> (pixel % 2 ? 0 : 4)) & 0x0F;
                if (index >= paletteEntries)
                    return false;
            }
    return true;
}

// PNG: libpng checks the stream itself; only a picture too large to hold is refused.
bool PngIsSafe(const uint8_t* data, size_t size)
{
    return size >= 24 && SizeIsSane(Big32(data + 16), Big32(data + 20));
}

bool IsTga(const char* name, const uint8_t* data, size_t size)
{
    static const char kFooter[] = "TRUEVISION-XFILE.";
    size_t length = name ? std::strlen(name) : 0;
    return (length >= 4 && strcasecmp(name + length - 4, ".tga") == 0) ||
           (size >= kPictureFooterBytes &&
            std::memcmp(data + size - sizeof kFooter, kFooter, sizeof kFooter) == 0);
}

bool JpegIsSafe(const uint8_t* data, size_t size)
{
    // Markers: FF, any fill FFs, then the code. Start of image, restarts and TEM stand alone; every
    // other marker carries a big-endian length (itself included) that must end inside the data.
    // Bytes between markers (a scan's coded data, where FF 00 is a data byte, or stray bytes the
    // decoder passes over) are read up to the next marker.
    size_t at = 2;
    while (at < size)
    {
        if (data[at] != 0xFF)
        {
            ++at;
            continue;
        }
        size_t code = at + 1;
        while (code < size && data[code] == 0xFF)
            ++code;
        if (code >= size)
            return false;
        uint8_t marker = data[code];
        at = code + 1;
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // a stuffed byte, a restart or TEM: no length
        if (marker == 0xD9)
            return true; // end of image: the decoder reads no further
        if (marker == 0xD8 || at + 2 > size)
            return false;
        size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2 || length > size - at)
            return false;
        // a start of frame gives the picture's size, which the loader allocates unseen; it keeps a
        // row's bytes (up to 4 a pixel) in 16 bits
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame &&
            (length < 7 || (size_t(data[at + 5]) << 8 | data[at + 6]) > kMaxJpegWidth ||
             !SizeIsSane(size_t(data[at + 5]) << 8 | data[at + 6], size_t(data[at + 3]) << 8 | data[at + 4])))
            return false;
        at += length;
    }
    return false;
}

} // namespace

bool PictureBytesAreSafe(const char* name, const uint8_t* data, size_t size)
{
    // the loaders that guess a picture's kind from its content read a 26-byte footer from its end
    // without looking at its length first
    if (size < kPictureFooterBytes)
        return false;
    // A loader that refuses the bytes passes them on to the next that may take them (by suffix,
    // then by content): only the kinds the game uses go on, and each must be safe for every
    // loader that could claim it. The others (PCX, PSD, PPM and the like) never see any bytes.
    bool jpeg = data[0] == 0xFF && data[1] == 0xD8;
    bool tga = IsTga(name, data, size);
    bool bmp = data[0] == 'B' && data[1] == 'M';
    bool png = std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
    if (!jpeg && !tga && !bmp && !png)
        return false;
    return (!jpeg || JpegIsSafe(data, size)) && (!tga || TgaIsSafe(data, size)) &&
           (!bmp || BmpIsSafe(data, size)) && (!png || PngIsSafe(data, size));
}
