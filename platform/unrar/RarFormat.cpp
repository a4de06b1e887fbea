/*
 * Reads and writes the little-endian numbers, variable-length integers and checksummed header
 * blocks of RAR. All cursor reads end in CCursor::Bytes, the one place that checks bounds and
 * moves the position; a failure sticks, so a caller may do a run of reads and test once at the
 * end. The Put functions append to a vector, and the block builders put a CRC in front of finished
 * bytes, which must not change afterwards.
 */
#include "platform/unrar/RarFormat.h"

#include <cstring>
#include <zlib.h>

namespace RarFormat
{

bool CCursor::U8(uint8_t& value)
{
    return Bytes(&value, 1);
}

bool CCursor::U16(uint16_t& value)
{
    uint8_t raw[2];
    if (!Bytes(raw, 2))
        return false;
    value = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
    return true;
}

bool CCursor::U32(uint32_t& value)
{
    uint8_t raw[4];
    if (!Bytes(raw, 4))
        return false;
    value = uint32_t(raw[0]) | (uint32_t(raw[1]) << 8) | (uint32_t(raw[2]) << 16) | (uint32_t(raw[3]) << 24);
    return true;
}

// Seven bits a byte, lowest first, with the high bit set while more follow: 96 01 gives 22 + (1 <<
// 7) = 150.
bool CCursor::Vint(uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 70; shift += 7)
    {
        uint8_t byte;
        if (!U8(byte))
            return false;
        // the tenth byte may carry only the top bit of a 64-bit value
        if (shift == 63 && (byte & 0x7E) != 0)
            break;
        value |= uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    // Reached when the tenth byte holds too many bits or asks for an eleventh.
    ok = false;
    return false;
}

bool CCursor::Bytes(uint8_t* out, size_t count)
{
    // Subtracting keeps a huge count from wrapping, as position + count could; position never
    // exceeds size.
    if (!ok || count > size - position)
    {
        ok = false;
        return false;
    }
    if (out && count)
        std::memcpy(out, data + position, count);
    position += count;
    return true;
}

bool CCursor::Skip(size_t count)
{
    return Bytes(nullptr, count);
}

void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutVint(std::vector<uint8_t>& out, uint64_t value)
{
    // The body runs at least once, so 0 still takes one byte; 300 becomes AC 02.
    do
    {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out.push_back(value ? (byte | 0x80) : byte);
    } while (value);
}

std::vector<uint8_t> Rar5Block(const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> sized;
    PutVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    std::vector<uint8_t> block;
    // The CRC covers the size field as well as the body, so both are joined first.
    PutU32(block, Crc32(sized.data(), sized.size()));
    block.insert(block.end(), sized.begin(), sized.end());
    return block;
}

std::vector<uint8_t> Rar4Block(const std::vector<uint8_t>& afterCrc)
{
    std::vector<uint8_t> block;
    // RAR 4 stores just the low 16 bits of the CRC-32.
    PutU16(block, static_cast<uint16_t>(Crc32(afterCrc.data(), afterCrc.size()) & 0xFFFF));
    block.insert(block.end(), afterCrc.begin(), afterCrc.end());
    return block;
}

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t running)
{
    // zlib takes 32-bit lengths
    while (size > 0)
    {
        uInt slice = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        // Passing an earlier result as the running value continues it over the next piece; empty
        // input returns it unchanged.
        running = static_cast<uint32_t>(crc32(running, data, slice));
        data += slice;
        size -= slice;
    }
    return running;
}

} // namespace RarFormat
