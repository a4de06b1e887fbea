// The MP3 player: plays one MPEG audio stream (a memory-mapped file or a private memory block)
// through its own wave output, decoding on a thread of its own into a ring of PCM buffers.
//
// One player per MP3 sound (media/Sound owns it). Called from the game thread; the decoding thread
// shares the decoder state, guarded by `decoderLock`, and the last error, guarded by `errorLock`.
// Failures leave a text in GetError (it is not logged).
#pragma once

#include "platform/AudioOut.h"
#include "platform/FileSystem.h"
#include "platform/Mp3Decoder.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum EMp3Status : int32_t
{
    MP3_STOPPED = 0,
    MP3_PLAYING = 1,
    MP3_PAUSED = 2,
};

class CMp3Player
{
public:
    static const int32_t kMinimumBufferMs = 200;

    CMp3Player();
    ~CMp3Player();
    CMp3Player(const CMp3Player&) = delete;
    CMp3Player& operator=(const CMp3Player&) = delete;

    // Opens a file (mapped into memory) or a copy of a memory block, with the length of the output's
    // ring of buffers in milliseconds (at least 200).
    bool OpenFile(const char* path, int32_t bufferMs);
    bool OpenStream(const void* memory, size_t size, int32_t bufferMs);
    void Close();
    bool IsOpen() const { return isOpen; }

    // Plays from the current position (the start after opening or Stop) to the end.
    bool Play();
    // Plays `repeats` times the region from startMs lasting lengthMs (0: to the end).
    bool PlayLoop(uint32_t startMs, uint32_t lengthMs, uint32_t repeats);
    bool Pause();
    bool Resume();
    // Stops, forgets the loop and goes back to the start.
    bool Stop();
    // Moves the position; a playing stream carries on from there.
    bool Seek(uint32_t milliseconds);
    EMp3Status Status() const { return EMp3Status(status.load()); }
    // Length of the stream in milliseconds.
    uint32_t Length() const { return lengthMs; }
    // A copy of the last error text: the decoding thread may set it while the game thread reads.
    std::string GetError() const;

    // What the decoder writes to the output (valid while open).
    SAudioFormat Format() const { return format; }

private:
    bool OpenData(int32_t bufferMs);
    bool IndexFrames();
    bool StartThread(const char* threadError);
    void StopThread();
    void ThreadFunc();
    void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint32_t FrameOfMs(uint32_t milliseconds) const;

    // the data
    bool isOpen = false;
    const uint8_t* data = nullptr; // the mapped file or ownBlock
    size_t dataSize = 0;
    FileSystem::SFileView mapping; // the file's view, when opened from a file
    std::vector<uint8_t> ownBlock; // the private copy, when opened from memory

    // the stream
    std::vector<SMp3Frame> frames; // audio frames in order (an Xing/Info header frame left out)
    uint32_t samplesPerFrame = 0;
    SAudioFormat format;
    uint32_t lengthMs = 0;
    int32_t bufferMs = 500;

    // decoder state, shared with the decoding thread
    std::mutex decoderLock;
    uint32_t position = 0;    // next frame to decode
    uint32_t loopStart = 0;   // first frame of the loop region
    uint32_t loopEnd = 0;     // frame after the region
    uint32_t repeatsLeft = 0; // plays of the region still to come after the current one
    struct SDecoder* decoder = nullptr;

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::atomic<int32_t> status{MP3_STOPPED};
    CAudioStream output;

    mutable std::mutex errorLock; // guards lastError
    char lastError[512] = "";
};
