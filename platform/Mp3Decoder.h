// The MPEG audio decoder under the MP3 player: libmad turns the frames of an indexed stream into
// 16-bit PCM. It reads the data through an input window that ends, at the end of the data, with
// the zero bytes libmad needs to finish the last frame.
//
// Used by media/Mp3Player; one decoder per player, called under the player's decoder lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One frame of the stream as found by the index scan.
struct SMp3Frame
{
    size_t offset;   // bytes from the start of the data
    uint32_t length; // bytes
};

struct SDecoder;
SDecoder* CreateDecoder(const uint8_t* data, size_t size, const std::vector<SMp3Frame>& frames);
void DestroyDecoder(SDecoder* decoder);
// Makes `frameIndex` the next frame decoded, decoding a few frames before it to fill the bit
// reservoir and the synthesis filter.
void DecoderSeek(SDecoder* decoder, uint32_t frameIndex);
// Decodes the next frame and appends its PCM (interleaved, `channels` wide) to `pcm`. Sets
// `frameIndex` to the frame decoded. False at the end of the data.
bool DecodeNextFrame(SDecoder* decoder, int channels, std::vector<int16_t>& pcm, uint32_t& frameIndex);
