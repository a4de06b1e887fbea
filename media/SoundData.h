// Where a sound's bytes come from and what its WAV header says. A sound's resource name becomes
// bytes in one place, ReadSoundBytes: a loose file first, else a member of the media archive through
// the lookup the media library installs (SetSoundArchiveLookup). The WAV header reader takes any
// bytes (the files are outside input) and never reads past them.
//
// Called by CSound::Load; the media library installs the archive lookup when it is pointed at the
// archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ESoundBytes : int32_t
{
    SOUND_BYTES_LOOSE = 0,     // a loose file (its path in loosePath)
    SOUND_BYTES_MEMBER = 1,    // an archive member, extracted into bytes
    SOUND_BYTES_NOT_FOUND = 2, // neither a loose file nor a member
    SOUND_BYTES_BAD_DATA = 3,  // the archive refused the member (wrong password, damaged data)
};

// Extracts `member` of `archive` with `password` into `bytes`: SOUND_BYTES_MEMBER, _NOT_FOUND or
// _BAD_DATA. `archive` is the part of the name up to and including ".qpk", or the default archive
// name when the name carries none (the lookup knows the default).
using SoundArchiveLookup = ESoundBytes (*)(const std::string& archive, const std::string& member,
                                           const char* password, std::vector<uint8_t>& bytes);

// Installs (or, with null, removes) the archive lookup; without one only loose files are found.
void SetSoundArchiveLookup(SoundArchiveLookup lookup);

// Turns a resource name (already without "(3D)") into the sound's data. For a loose file the path
// goes to loosePath and, when readLoose is set, the file's bytes to bytes. `reference` receives the
// loose path, or the archive reference "archive::member" ("::" and the name when the name names no
// archive, the lookup filling in the default archive).
ESoundBytes ReadSoundBytes(const std::string& name, const char* password, bool readLoose,
                           std::vector<uint8_t>& bytes, std::string& loosePath, std::string& reference);

// The format block of a WAV file (the first 16 bytes of the "fmt " chunk, plus its extension size).
struct SWaveFormat
{
    uint16_t formatTag = 0;        // 1 = PCM
    uint16_t channels = 0;         // 1 or 2 for playable sounds
    uint32_t samplesPerSecond = 0; // frames per second
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;    // bytes per frame
    uint16_t bitsPerSample = 0; // 8 or 16 for playable sounds
    uint16_t extraSize = 0;     // bytes of format extension (0 for plain PCM)
};

// Reads the 36-byte header ("RIFF", "WAVE", "fmt ", PCM) and finds the "data" chunk: right after a
// 16-byte format chunk, or by a scan of at most the next 256 bytes when the format chunk has another
// size. False for anything else, for a data size of 0, and for data running past the end of `size`.
bool ParseWaveHeader(const uint8_t* bytes, size_t size, SWaveFormat& format, size_t& dataOffset,
                     uint32_t& dataSize);
