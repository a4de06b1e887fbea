#include "media/Mp3Stream.h"

#include <mad.h>

#include <algorithm>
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

const size_t kInputBytes = 16384;    // decoder input window
const uint32_t kPrerollFrames = 8;   // frames decoded before a seek target to rebuild decoder state
const int kMaxDecodeErrors = 100000; // consecutive frame errors before the stream is given up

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

int16_t ToPcm16(mad_fixed_t sample)
{
    // round, clip, then drop the fraction bits below 16
    sample += (1L << (MAD_F_FRACBITS - 16));
    if (sample >= MAD_F_ONE)
        sample = MAD_F_ONE - 1;
    else if (sample < -MAD_F_ONE)
        sample = -MAD_F_ONE;
    return int16_t(sample >> (MAD_F_FRACBITS + 1 - 16));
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

// -------------------------------------------------------------------------------------------------
// Decoder: libmad fed through an input window that ends, at the end of the data, with the
// MAD_BUFFER_GUARD zero bytes libmad needs to finish the last frame.

struct SDecoder
{
    const uint8_t* data = nullptr;
    size_t end = 0; // offset after the last indexed frame
    const std::vector<SMp3Frame>* frames = nullptr;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    std::vector<uint8_t> input;
    size_t readPos = 0;   // next data byte to bring into the window
    size_t inputBase = 0; // data offset of input[0]
    bool guardAdded = false;
    uint32_t skipBefore = 0; // frames before this one only rebuild state
};

SDecoder* CreateDecoder(const uint8_t* data, size_t size, const std::vector<SMp3Frame>& frames)
{
    SDecoder* decoder = new SDecoder;
    decoder->data = data;
    decoder->frames = &frames;
    decoder->end = frames.empty() ? 0 : std::min(size, frames.back().offset + frames.back().length);
    decoder->input.resize(kInputBytes + MAD_BUFFER_GUARD);
    mad_stream_init(&decoder->stream);
    mad_frame_init(&decoder->frame);
    mad_synth_init(&decoder->synth);
    DecoderSeek(decoder, 0);
    return decoder;
}

void DestroyDecoder(SDecoder* decoder)
{
    if (!decoder)
        return;
    mad_synth_finish(&decoder->synth);
    mad_frame_finish(&decoder->frame);
    mad_stream_finish(&decoder->stream);
    delete decoder;
}

void DecoderSeek(SDecoder* decoder, uint32_t frameIndex)
{
    const std::vector<SMp3Frame>& frames = *decoder->frames;
    mad_stream_finish(&decoder->stream);
    mad_stream_init(&decoder->stream);
    mad_frame_mute(&decoder->frame);
    mad_synth_mute(&decoder->synth);
    uint32_t from = frameIndex > kPrerollFrames ? frameIndex - kPrerollFrames : 0;
    decoder->readPos = from < frames.size() ? frames[from].offset : decoder->end;
    decoder->inputBase = decoder->readPos;
    decoder->guardAdded = false;
    decoder->skipBefore = frameIndex;
}

namespace
{

// Moves the unread rest of the window to its start and fills up behind it. False when the data and
// the guard have all been given already.
bool Refill(SDecoder* d)
{
    if (d->guardAdded)
        return false;
    size_t keep = 0;
    if (d->stream.buffer && d->stream.next_frame)
    {
        keep = size_t(d->stream.bufend - d->stream.next_frame);
        d->inputBase += size_t(d->stream.next_frame - d->input.data());
        std::memmove(d->input.data(), d->stream.next_frame, keep);
    }
    else
        d->inputBase = d->readPos;
    size_t take = std::min(kInputBytes - keep, d->end - d->readPos);
    std::memcpy(d->input.data() + keep, d->data + d->readPos, take);
    d->readPos += take;
    size_t length = keep + take;
    if (d->readPos >= d->end)
    {
        std::memset(d->input.data() + length, 0, MAD_BUFFER_GUARD);
        length += MAD_BUFFER_GUARD;
        d->guardAdded = true;
    }
    mad_stream_buffer(&d->stream, d->input.data(), length);
    d->stream.error = MAD_ERROR_NONE;
    return true;
}

uint32_t FrameAtOffset(const std::vector<SMp3Frame>& frames, size_t offset)
{
    auto it = std::upper_bound(frames.begin(), frames.end(), offset,
                               [](size_t value, const SMp3Frame& frame) { return value < frame.offset; });
    return it == frames.begin() ? 0 : uint32_t(it - frames.begin() - 1);
}

} // namespace

bool DecodeNextFrame(SDecoder* d, int channels, std::vector<int16_t>& pcm, uint32_t& frameIndex)
{
    int errors = 0;
    while (errors < kMaxDecodeErrors)
    {
        if (!d->stream.buffer || d->stream.error == MAD_ERROR_BUFLEN)
        {
            if (!Refill(d))
                return false;
        }
        if (mad_frame_decode(&d->frame, &d->stream) != 0)
        {
            if (d->stream.error == MAD_ERROR_BUFLEN)
                continue;
            if (MAD_RECOVERABLE(d->stream.error))
            {
                ++errors;
                continue;
            }
            return false;
        }
        size_t offset = d->inputBase + size_t(d->stream.this_frame - d->input.data());
        uint32_t index = FrameAtOffset(*d->frames, offset);
        mad_synth_frame(&d->synth, &d->frame);
        if (index < d->skipBefore)
            continue;
        const mad_pcm& out = d->synth.pcm;
        size_t start = pcm.size();
        pcm.resize(start + size_t(out.length) * size_t(channels));
        int16_t* to = pcm.data() + start;
        for (unsigned i = 0; i < out.length; ++i)
        {
            int16_t left = ToPcm16(out.samples[0][i]);
            int16_t right = out.channels > 1 ? ToPcm16(out.samples[1][i]) : left;
            if (channels == 1)
                *to++ = left;
            else
            {
                *to++ = left;
                *to++ = right;
            }
        }
        frameIndex = index;
        return true;
    }
    return false;
}
