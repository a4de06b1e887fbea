// Little-endian record bytes for the cabinet's own files ("Journal.dat", "GameSettings.dat",
// "HighScores.dat"): a bounds-checked reader over a byte buffer and an appending writer.
//
// The readers never step past the end of their buffer: a read that does not fit fails, leaves the
// position where it was and makes every later read fail too, so a parser checks once at the end
// of a record instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SRecordReader
{
    const uint8_t* data = nullptr; // the whole buffer
    size_t size = 0;               // bytes in the buffer
    size_t position = 0;           // next byte to read
    bool failed = false;           // set by the first read that did not fit

    SRecordReader(const uint8_t* bytes, size_t length) : data(bytes), size(length) {}

    size_t Remaining() const { return failed ? 0 : size - position; }

    bool Bytes(void* out, size_t count);
    bool U16(uint16_t& value);
    bool U32(uint32_t& value);
    bool I32(int32_t& value);
    bool F32(float& value);
    // A text of `length` bytes with no terminator; fails when it does not fit.
    bool Text(size_t length, std::string& text);
};

struct SRecordWriter
{
    std::vector<uint8_t> bytes; // everything written so far

    void Bytes(const void* data, size_t count);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void F32(float value);
    // The length as int32, then the text's bytes.
    void LengthAndText(const std::string& text);
};
