// The MPEG audio stream under the MP3 player: the frame index (found by reading frame headers, never
// past the data); the decoder that turns frames into 16-bit PCM is the platform's (Mp3Decoder).
//
// Used by media/Mp3Player only.
#pragma once

#include "media/Mp3Player.h"
#include "platform/Mp3Decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SMpegHeader
{
    int version = 0;              // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int layer = 0;                // 1, 2 or 3
    uint32_t sampleRate = 0;      // frames per second
    uint32_t bitrate = 0;         // kilobits per second
    uint32_t frameLength = 0;     // bytes, header included
    uint32_t samplesPerFrame = 0; // PCM frames per MPEG frame
    int channels = 0;             // 1 or 2
    bool crc = false;             // a 16-bit CRC follows the header
};

// Reads the 4-byte frame header at `at`. False for anything that is not a usable header (free-format
// bitrate, reserved values).
bool ParseMpegHeader(const uint8_t* at, SMpegHeader& header);

// Finds the first valid frame (one followed by another matching frame, or ending the data) and every
// frame after it while they chain. An Xing/Info header frame at the start is left out of `frames`
// (it holds no sound). False when no valid first frame exists; `frames` may then still be empty when
// the only frame found was the header frame.
bool IndexMpegFrames(const uint8_t* data, size_t size, std::vector<SMp3Frame>& frames, SMpegHeader& first);
