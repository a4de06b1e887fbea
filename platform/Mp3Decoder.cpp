#include "platform/Mp3Decoder.h"

#include <mad.h>

#include <algorithm>
#include <cstring>

namespace
{

const size_t kInputBytes = 16384;    // decoder input window
const uint32_t kPrerollFrames = 8;   // frames decoded before a seek target to rebuild decoder state
const int kMaxDecodeErrors = 100000; // consecutive frame errors before the stream is given up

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
        // a frame the decoder found where the index has none (a false sync word inside damaged
        // data) is not given out: every frame given out is one indexed frame, at most once
        const std::vector<SMp3Frame>& frames = *d->frames;
        if (index < d->skipBefore || index >= frames.size() || frames[index].offset != offset)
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
