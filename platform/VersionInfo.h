// The program's version, the stand-in for the file version in the version resource: four 16-bit
// parts, most significant first, taken from the CMake project version.
#pragma once

#include <cstdint>

namespace Platform
{

struct SFileVersion
{
    uint32_t mostSignificant;  // major << 16 | minor
    uint32_t leastSignificant; // patch << 16 | build
};

// False when the program carries no version (never, in this build).
bool ReadFileVersion(SFileVersion& version);

} // namespace Platform
