// MP3 data as the player opens it: the frame index (found by reading frame headers) and the
// decoder, run over every frame, with a seek into the middle and back to the start.
#include "fuzz/FuzzSupport.h"
#include "media/Mp3Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* exact = new uint8_t[size];
    std::copy(data, data + size, exact);
    std::vector<SMp3Frame> frames;
    SMpegHeader first;
    if (IndexMpegFrames(exact, size, frames, first) && !frames.empty())
    {
        FUZZ_CHECK(first.channels == 1 || first.channels == 2);
        for (const SMp3Frame& frame : frames)
            FUZZ_CHECK(frame.offset <= size && frame.length <= size - frame.offset);
        SDecoder* decoder = CreateDecoder(exact, size, frames);
        std::vector<int16_t> pcm;
        uint32_t frameIndex = 0;
        size_t decoded = 0;
        while (decoded < frames.size() + 2 && DecodeNextFrame(decoder, first.channels, pcm, frameIndex))
        {
            FUZZ_CHECK(frameIndex < frames.size());
            ++decoded;
            pcm.clear();
        }
        FUZZ_CHECK(decoded <= frames.size());
        DecoderSeek(decoder, uint32_t(frames.size() / 2));
        DecodeNextFrame(decoder, first.channels, pcm, frameIndex);
        DecoderSeek(decoder, uint32_t(frames.size()));
        FUZZ_CHECK(!DecodeNextFrame(decoder, first.channels, pcm, frameIndex) || frameIndex < frames.size());
        DestroyDecoder(decoder);
    }
    delete[] exact;
    return 0;
}
