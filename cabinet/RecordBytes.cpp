/*
 * Converts numbers, floats and text to little-endian bytes and back with explicit shifts, so the
 * integer layout does not depend on the host's byte order. The numeric reads all end in Bytes,
 * which shares the bounds rule and the failed flag with Text. The writing methods append to one
 * vector.
 */
#include "cabinet/RecordBytes.h"

#include <cstring>

bool SRecordReader::Bytes(void* out, size_t count)
{
    // Subtracting keeps the test free of overflow, which position + count could hit for a huge
    // count. With size 10 and position 8, a count of 2 passes and 3 fails.
    if (failed || count > size - position)
    {
        failed = true;
        return false;
    }
    if (count > 0)
        std::memcpy(out, data + position, count);
    position += count;
    return true;
}

bool SRecordReader::U16(uint16_t& value)
{
    uint8_t b[2];
    if (!Bytes(b, sizeof(b)))
        return false;
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool SRecordReader::U32(uint32_t& value)
{
    uint8_t b[4];
    if (!Bytes(b, sizeof(b)))
        return false;
    // Each byte is widened before its shift, because b[3] << 24 would otherwise be done in signed
    // int.
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

bool SRecordReader::I32(int32_t& value)
{
    uint32_t raw = 0;
    if (!U32(raw))
        return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool SRecordReader::F32(float& value)
{
    uint32_t raw = 0;
    if (!U32(raw))
        return false;
    std::memcpy(&value, &raw, sizeof(value));
    return true;
}

bool SRecordReader::Text(size_t length, std::string& text)
{
    // A negative int32 length passed in here becomes a huge size_t and is refused.
    if (failed || length > size - position)
    {
        failed = true;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(data + position), length);
    position += length;
    return true;
}

void SRecordWriter::Bytes(const void* data, size_t count)
{
    const uint8_t* from = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), from, from + count);
}

void SRecordWriter::U16(uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void SRecordWriter::U32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void SRecordWriter::F32(float value)
{
    uint32_t raw = 0;
    std::memcpy(&raw, &value, sizeof(raw));
    U32(raw);
}

void SRecordWriter::LengthAndText(const std::string& text)
{
    I32(static_cast<int32_t>(text.size()));
    Bytes(text.data(), text.size());
}
