// The cabinet configuration block: a 387-byte table carried in the program file's read-only data,
// holding the numbered cabinet options. The game reads its own copy at start; the operator's tool
// finds the block in a program file by its start marker and patches the values in place.
//
//   offset 0    96 bytes  start marker (95 characters and a zero)
//   offset 96    1 byte   entry count N
//   offset 97    N entries: 16-bit little-endian length L, then L value bytes scrambled with the
//                7-byte key (one running key position across all entries, starting at 0)
//   then         "*" filler reserving room for longer values
//   end         60 bytes  end marker
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CabinetBlock
{

const size_t kBlockSize = 387;
const size_t kStartMarkerSize = 96;
const size_t kMarkerSearchLength = 95; // the block is found by the marker's first 95 characters
const size_t kEndMarkerSize = 60;
const size_t kKeyLength = 7;

// Numbered option keys of this product. "12" holds the media archive password (text).
const int kMediaPasswordKey = 12;

struct SEntry
{
    std::string key;            // "1" .. "N", from the entry's position
    std::vector<uint8_t> value; // unscrambled value bytes
};

// This program's own block, read from its read-only data at run time (so a patched program file
// gives the patched values).
std::vector<uint8_t> OwnBlock();

// Unscrambles the entries of a block image. False when the image is not a well-formed block
// (wrong size, markers missing, entries running into the end marker).
bool Parse(const uint8_t* block, size_t size, std::vector<SEntry>& entries);

// Builds a block image from entries, keeping the markers and total size of `templateBlock`.
// False when the values do not fit in the block.
bool Compose(const std::vector<SEntry>& entries, const std::vector<uint8_t>& templateBlock,
             std::vector<uint8_t>& block);

// Offset of the block's start marker in a file image, or -1 when it is not there.
long FindInImage(const uint8_t* image, size_t size);

} // namespace CabinetBlock
