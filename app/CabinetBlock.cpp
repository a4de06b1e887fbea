#include "app/CabinetBlock.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace CabinetBlock
{
namespace
{

// The key and marker texts are this program's own constants; the operator's tool and the game use
// the same ones. Each marker appears once in the program file: inside the block.
constexpr uint8_t kKey[kKeyLength] = {0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x64, 0xB8};

constexpr char kStartText[] = "<<TIDEWICK CABINET CONFIGURATION>>";
constexpr char kEndText[] = "<<END OF TIDEWICK CABINET CONFIGURATION>>";

struct SDefault
{
    const char* text; // value as text (a password)
    uint8_t number;   // value as one byte when text is null
};

// Values shipped in this product: driver 4 (the first 3D driver that works), 800x600, 32 bits,
// windowed, options 5 and 6 unused, the user file may set payout, price and maximum prize, no
// fatal-error mode, platform protocol 0 so that "User.ini" can choose the platform; then the media
// archive password.
constexpr SDefault kDefaults[] = {
    {nullptr, 4}, {nullptr, 4}, {nullptr, 1}, {nullptr, 2}, {nullptr, 0}, {nullptr, 0},
    {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {"TidewickQpk-7d41e9", 0},
};

constexpr std::array<uint8_t, kBlockSize> BuildDefaultBlock()
{
    std::array<uint8_t, kBlockSize> block{};
    // start marker: the text, then a pattern up to 95 characters, then a zero
    size_t at = 0;
    for (size_t i = 0; kStartText[i]; ++i)
        block[at++] = static_cast<uint8_t>(kStartText[i]);
    while (at < kMarkerSearchLength)
    {
        block[at] = static_cast<uint8_t>((at % 2) ? '-' : '=');
        ++at;
    }
    block[at++] = 0;
    block[at++] = static_cast<uint8_t>(std::size(kDefaults));
    size_t keyPosition = 0;
    for (const SDefault& entry : kDefaults)
    {
        size_t length = 1;
        if (entry.text)
        {
            length = 0;
            while (entry.text[length])
                ++length;
        }
        block[at++] = static_cast<uint8_t>(length & 0xFF);
        block[at++] = static_cast<uint8_t>(length >> 8);
        for (size_t i = 0; i < length; ++i)
        {
            uint8_t plain = entry.text ? static_cast<uint8_t>(entry.text[i]) : entry.number;
            block[at++] = static_cast<uint8_t>(plain + kKey[keyPosition]);
            keyPosition = (keyPosition + 1) % kKeyLength;
        }
    }
    const size_t endAt = kBlockSize - kEndMarkerSize;
    while (at < endAt)
        block[at++] = '*';
    // end marker: the text, then "~" up to 60 characters
    size_t endTextLength = 0;
    while (kEndText[endTextLength])
        ++endTextLength;
    for (size_t i = 0; i < kEndMarkerSize; ++i)
        block[at++] = i < endTextLength ? static_cast<uint8_t>(kEndText[i]) : '~';
    return block;
}

} // namespace
} // namespace CabinetBlock

// The block lives in read-only data as one object, kept by the linker even though nothing names
// it at link time but the accessor below.
extern const std::array<uint8_t, CabinetBlock::kBlockSize> tidewickCabinetBlock;
__attribute__((used)) constexpr std::array<uint8_t, CabinetBlock::kBlockSize> tidewickCabinetBlock =
    CabinetBlock::BuildDefaultBlock();

namespace CabinetBlock
{

std::vector<uint8_t> OwnBlock()
{
    // Read through a volatile pointer so that the compiler takes the bytes from the program file
    // (which the operator may have patched) and never from its own knowledge of the constant.
    const volatile uint8_t* source = tidewickCabinetBlock.data();
    std::vector<uint8_t> block(kBlockSize);
    for (size_t i = 0; i < kBlockSize; ++i)
        block[i] = source[i];
    return block;
}

bool Parse(const uint8_t* block, size_t size, std::vector<SEntry>& entries)
{
    entries.clear();
    if (!block || size != kBlockSize)
        return false;
    std::vector<uint8_t> own = OwnBlock();
    if (std::memcmp(block, own.data(), kMarkerSearchLength) != 0)
        return false;
    const size_t endAt = kBlockSize - kEndMarkerSize;
    if (std::memcmp(block + endAt, own.data() + endAt, kEndMarkerSize) != 0)
        return false;
    size_t count = block[kStartMarkerSize];
    size_t at = kStartMarkerSize + 1;
    int32_t keyPosition = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (at + 2 > endAt)
            return false;
        size_t length = block[at] | (size_t(block[at + 1]) << 8);
        at += 2;
        if (length > endAt - at)
            return false;
        SEntry entry;
        entry.key = std::to_string(i + 1);
        entry.value.assign(block + at, block + at + length);
        for (uint8_t& byte : entry.value)
        {
            byte = static_cast<uint8_t>(byte - kKey[keyPosition]);
            keyPosition = (keyPosition + 1) % int32_t(kKeyLength);
        }
        at += length;
        entries.push_back(std::move(entry));
    }
    return true;
}

bool Compose(const std::vector<SEntry>& entries, const std::vector<uint8_t>& templateBlock,
             std::vector<uint8_t>& block)
{
    if (templateBlock.size() != kBlockSize || entries.size() > 255)
        return false;
    const size_t endAt = kBlockSize - kEndMarkerSize;
    std::vector<uint8_t> out(templateBlock.begin(), templateBlock.begin() + kStartMarkerSize);
    out.push_back(static_cast<uint8_t>(entries.size()));
    size_t keyPosition = 0;
    for (const SEntry& entry : entries)
    {
        size_t length = entry.value.size();
        if (out.size() + 2 + length > endAt)
            return false;
        out.push_back(static_cast<uint8_t>(length & 0xFF));
        out.push_back(static_cast<uint8_t>(length >> 8));
        for (uint8_t plain : entry.value)
        {
            out.push_back(static_cast<uint8_t>(plain + kKey[keyPosition]));
            keyPosition = (keyPosition + 1) % kKeyLength;
        }
    }
    out.resize(endAt, '*');
    out.insert(out.end(), templateBlock.begin() + endAt, templateBlock.end());
    block = std::move(out);
    return true;
}

long FindInImage(const uint8_t* image, size_t size)
{
    std::vector<uint8_t> own = OwnBlock();
    if (!image || size < kBlockSize)
        return -1;
    const uint8_t* end = image + size;
    const uint8_t* found = std::search(image, end, own.begin(), own.begin() + kMarkerSearchLength);
    if (found == end || size_t(end - found) < kBlockSize)
        return -1;
    return static_cast<long>(found - image);
}

} // namespace CabinetBlock
