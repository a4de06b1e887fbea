#include "media/Mp3Stream.h"

#include <cstring>

namespace
{

// kilobits per second by bitrate index; rows: MPEG-1 layers I, II, III, then MPEG-2/2.5 layer I,
// layers II and III
const uint16_t kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
const uint32_t kSampleRates[3] = {44100, 48000, 32000}; // MPEG-1; halved for 2, quartered for 2.5

bool SameStream(const SMpegHeader& a, const SMpegHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// An ID3v2 tag before the first frame: its size in bytes, or 0.
size_t Id3v2Size(const uint8_t* data, size_t size)
{
    if (size < 10 || std::memcmp(data, "ID3", 3) != 0)
        return 0;
    const uint8_t* s = data + 6;
    if ((s[0] | s[1] | s[2] | s[3]) & 0x80)
        return 0;
    size_t tag = 10 + (size_t(s[0]) << 21 | size_t(s[1]) << 14 | size_t(s[2]) << 7 | size_t(s[3]));
    if (data[5] & 0x10)
        tag += 10; // footer
    return tag <= size ? tag : 0;
}

// Whether the frame is the Xing/Info header that encoders put first: it carries no sound.
bool IsInfoFrame(const uint8_t* frame, const SMpegHeader& header)
{
    if (header.layer != 3)
        return false;
    size_t sideInfo =
        header.version == 1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    size_t at = 4 + (header.crc ? 2 : 0) + sideInfo;
    if (at + 4 > header.frameLength)
        return false;
    return std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0;
}

} // namespace

bool ParseMpegHeader(const uint8_t* at, SMpegHeader& header)
{
    uint32_t h = uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
    if ((h >> 21) != 0x7FF)
        return false;
    int versionBits = int(h >> 19) & 3;
    int layerBits = int(h >> 17) & 3;
    int bitrateIndex = int(h >> 12) & 15;
    int rateIndex = int(h >> 10) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        (h & 3) == 2)
        return false;
    header.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    header.layer = 4 - layerBits;
    int row = header.version == 1 ? header.layer - 1 : (header.layer == 1 ? 3 : 4);
    header.bitrate = kBitrates[row][bitrateIndex];
    header.sampleRate = kSampleRates[rateIndex] / (header.version == 1 ? 1 : (header.version == 2 ? 2 : 4));
    uint32_t padding = (h >> 9) & 1;
    header.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    header.crc = ((h >> 16) & 1) == 0;
    if (header.layer == 1)
    {
        header.frameLength = (12 * header.bitrate * 1000 / header.sampleRate + padding) * 4;
        header.samplesPerFrame = 384;
    }
    else if (header.layer == 2 || header.version == 1)
    {
        header.frameLength = 144 * header.bitrate * 1000 / header.sampleRate + padding;
        header.samplesPerFrame = 1152;
    }
    else
    {
        header.frameLength = 72 * header.bitrate * 1000 / header.sampleRate + padding;
        header.samplesPerFrame = 576;
    }
    return header.frameLength > 4;
}

/*
================
IndexMpegFrames

A stray 0xFFE sync pattern in a tag or in garbage is not taken for the first frame: the frame it
announces must be followed by another frame of the same stream, or end the data.
================
*/
bool IndexMpegFrames(const uint8_t* data, size_t size, std::vector<SMp3Frame>& frames, SMpegHeader& first)
{
    frames.clear();
    first = SMpegHeader();
    if (!data)
        return false;
    size_t pos = Id3v2Size(data, size);
    bool found = false;
    for (; pos + 4 <= size; ++pos)
    {
        if (data[pos] != 0xFF || !ParseMpegHeader(data + pos, first))
            continue;
        size_t next = pos + first.frameLength;
        if (next > size)
            continue;
        SMpegHeader following;
        if (next + 4 <= size)
            found = ParseMpegHeader(data + next, following) && SameStream(first, following);
        else
            found = true;
        if (found)
            break;
    }
    if (!found)
        return false;
    SMpegHeader header = first;
    while (true)
    {
        frames.push_back(SMp3Frame{pos, header.frameLength});
        pos += header.frameLength;
        if (pos + 4 > size || !ParseMpegHeader(data + pos, header) || !SameStream(first, header) ||
            pos + header.frameLength > size)
            break;
    }
    if (IsInfoFrame(data + frames[0].offset, first))
        frames.erase(frames.begin());
    return true;
}
