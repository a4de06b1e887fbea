#include "media/SoundData.h"

#include "app/SafeFile.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

SoundArchiveLookup archiveLookup = nullptr;

const size_t kWaveHeaderBytes = 36; // "RIFF" size "WAVE" "fmt " size and the 16-byte format
const size_t kDataScanBytes = 256;  // how far past the header "data" is looked for

uint32_t Le32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
uint16_t Le16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

// Position of ".qpk::" in either case, or npos.
size_t FindArchiveSeparator(const std::string& name)
{
    for (size_t i = 0; i + 6 <= name.size(); ++i)
    {
        if (strncasecmp(name.c_str() + i, ".qpk::", 6) == 0)
            return i;
    }
    return std::string::npos;
}

} // namespace

void SetSoundArchiveLookup(SoundArchiveLookup lookup)
{
    archiveLookup = lookup;
}

ESoundBytes ReadSoundBytes(const std::string& name, const char* password, bool readLoose,
                           std::vector<uint8_t>& bytes, std::string& loosePath, std::string& reference)
{
    bytes.clear();
    loosePath.clear();
    reference.clear();
    if (name.empty())
        return SOUND_BYTES_NOT_FOUND;
    // a loose file wins over an archive member of the same name
    if (FILE* file = std::fopen(name.c_str(), "rb"))
    {
        std::fclose(file);
        loosePath = name;
        reference = name;
        if (readLoose && !ReadWholeFile(name, bytes))
            return SOUND_BYTES_NOT_FOUND;
        return SOUND_BYTES_LOOSE;
    }
    std::string archive;
    std::string member;
    size_t separator = FindArchiveSeparator(name);
    if (separator != std::string::npos)
    {
        reference = name;
        archive = name.substr(0, separator + 4);
        member = name.substr(separator + 6);
    }
    else
    {
        // the default archive, which the lookup knows
        reference = "::" + name;
        member = name;
    }
    if (!archiveLookup)
        return SOUND_BYTES_NOT_FOUND;
    ESoundBytes result = archiveLookup(archive, member, password ? password : "", bytes);
    if (result != SOUND_BYTES_MEMBER)
        bytes.clear();
    return result == SOUND_BYTES_LOOSE ? SOUND_BYTES_NOT_FOUND : result;
}

/*
================
ParseWaveHeader

The header must be the canonical one: RIFF, WAVE, a "fmt " chunk first with format tag 1. Writers
that put a longer format chunk (18 bytes with the extension size, or more) are met by a short scan
for the "data" chunk instead of walking the chunks.
================
*/
bool ParseWaveHeader(const uint8_t* bytes, size_t size, SWaveFormat& format, size_t& dataOffset,
                     uint32_t& dataSize)
{
    format = SWaveFormat();
    dataOffset = 0;
    dataSize = 0;
    if (!bytes || size < kWaveHeaderBytes)
        return false;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 ||
        std::memcmp(bytes + 12, "fmt ", 4) != 0)
        return false;
    uint32_t formatChunkSize = Le32(bytes + 16);
    format.formatTag = Le16(bytes + 20);
    format.channels = Le16(bytes + 22);
    format.samplesPerSecond = Le32(bytes + 24);
    format.averageBytesPerSecond = Le32(bytes + 28);
    format.blockAlign = Le16(bytes + 32);
    format.bitsPerSample = Le16(bytes + 34);
    if (format.formatTag != 1)
        return false;

    if (formatChunkSize != 16)
    {
        if (formatChunkSize >= 18 && size >= kWaveHeaderBytes + 2)
            format.extraSize = Le16(bytes + kWaveHeaderBytes);
        size_t scanEnd = kWaveHeaderBytes + kDataScanBytes;
        if (scanEnd > size)
            scanEnd = size;
        bool found = false;
        for (size_t at = kWaveHeaderBytes; at + 4 <= scanEnd; ++at)
        {
            if (std::memcmp(bytes + at, "data", 4) == 0)
            {
                if (at + 8 > size)
                    return false;
                dataSize = Le32(bytes + at + 4);
                dataOffset = at + 8;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    else
    {
        if (size < kWaveHeaderBytes + 8 || std::memcmp(bytes + kWaveHeaderBytes, "data", 4) != 0)
            return false;
        dataSize = Le32(bytes + kWaveHeaderBytes + 4);
        dataOffset = kWaveHeaderBytes + 8;
    }
    if (dataSize == 0)
        return false;
    // a header that promises more data than the file holds is refused rather than read past
    if (dataSize > size - dataOffset)
        return false;
    return true;
}
