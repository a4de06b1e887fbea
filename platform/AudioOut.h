// Sound output: the stand-in for the sound card's mixer (DirectSound) and the multimedia wave output,
// built on OpenAL Soft. It owns the one output device of the process and hands out two kinds of
// players on it:
//   - CAudioBuffer: a static buffer holding a whole sound in memory, with volume, play cursor,
//     looping and, for mono sounds under a listener, a position in space;
//   - CAudioStream: a streaming output fed block by block through a ring of buffers, for WAV sounds
//     played through the wave output and for the MP3 player.
//
// Every player is mixed by OpenAL's loopback device on a render thread of ours, and every mixed
// block passes the master stage (platform/AudioOut_master.h): the master gain, which leaves
// headroom for sounds that peak together, and a limiter that keeps the 16-bit samples sent out under
// full scale however many sounds play at once. The stage meters what it sends (Levels).
//
// Where the finished mix goes is chosen before the output opens: the speakers (the default), played
// by the sound card's own OpenAL device; the silent output; or a WAV file that receives everything
// played (the environment variable TIDEWICK_AUDIO_WAV=FILE.wav, or SelectOutput). All three get the
// same samples, so a WAV file measures what the speakers would have played. When the speakers cannot
// be opened (a machine with no sound card) the silent output is used instead and LastOpenNote() says
// so, so the game runs on. With TIDEWICK_AUDIO_LEVELS=1 a closing output writes its levels on the
// standard error.
//
// The output opens with its first user (CAudioDevice, a buffer or a stream) and closes with its last.
// Called by media/AudioDevice, media/Sound and media/Mp3Player, and by tidewick-admin's sound test
// for the levels; nothing else includes AL headers.
#pragma once

#include "platform/AudioOut_master.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct SAudioFormat
{
    int32_t channels = 2;             // 1 mono, 2 stereo
    int32_t samplesPerSecond = 44100; // frames per second
    int32_t bitsPerSample = 16;       // 8 (unsigned) or 16 (signed little-endian)
    int32_t BlockAlign() const { return channels * bitsPerSample / 8; } // bytes per frame
};

enum EAudioOutputKind : int32_t
{
    AUDIO_OUTPUT_SPEAKERS = 0, // the default sound device, falling back to the silent output
    AUDIO_OUTPUT_SILENT = 1,   // mixed in real time and thrown away
    AUDIO_OUTPUT_WAV_FILE = 2, // mixed into a 44.1 kHz 16-bit stereo WAV file, at the process clock's pace
};

namespace AudioOut
{

// Chooses where the output goes the next time it opens (an open output is not moved). With the
// speakers chosen (the default), the environment variable TIDEWICK_AUDIO_WAV, when set and not empty,
// names a WAV file that receives the sound instead.
void SelectOutput(EAudioOutputKind kind, const std::string& wavPath = std::string());

// Takes one reference on the output, opening it at 44.1 kHz 16-bit stereo for the first one. False
// when nothing could be opened (not even the silent output, or the WAV file cannot be created).
bool Acquire();
// Drops one reference; the last one closes the output (and completes the WAV file).
void Release();

bool IsOpen();
// What the open output is (meaningful while open).
EAudioOutputKind OpenedKind();
// A note about the last open for the log: empty normally, else why the silent output was taken.
std::string LastOpenNote();

// Whether a static buffer or stream of this format can be played.
bool IsFormatSupported(const SAudioFormat& format);

// The 3D listener. Switching it on makes positional buffers heard from the listener's position
// (direction only: they do not fade with distance); coordinates are the 3D engine's (left-handed,
// z into the screen).
void SetListenerEnabled(bool enabled);
bool IsListenerEnabled();
void SetListenerPosition(float x, float y, float z);

// Diagnostics of the output: frames mixed so far, and mixed blocks that carried any sound once
// through the master stage. The benchmark times Play against the latter.
uint64_t RenderedFrames();
uint64_t AudibleBlocks();

// Changes each time the output is opened: players made on an earlier opening are dead.
uint32_t Generation();

// What the master stage sent out since the output last opened (after it closes, what the last
// opening sent), and the same as one line of text for an operator.
SAudioLevels Levels();
std::string DescribeLevels(const SAudioLevels& levels);

// The master gain in decibels (CAudioMaster::kDefaultGainDb unless changed). The game never changes
// it; tests that compare samples bit for bit set 0 dB. It takes effect at once.
void SetMasterGainDb(double gainDb);
double MasterGainDb();

// The WAV-file output keeps pace with the process clock. Under the virtual clock a test calls this
// once a frame: it waits until everything due by the clock's present has been rendered, so that the
// recording follows the game frame by frame. True at once for the other outputs; false when the
// render does not catch up within timeoutMs.
bool CatchUp(uint32_t timeoutMs);

} // namespace AudioOut

// A whole sound held in memory (the stand-in for a static DirectSound secondary buffer).
class CAudioBuffer
{
public:
    CAudioBuffer() = default;
    ~CAudioBuffer() { Release(); }
    CAudioBuffer(const CAudioBuffer&) = delete;
    CAudioBuffer& operator=(const CAudioBuffer&) = delete;

    // Copies `bytes` bytes of PCM (a whole number of frames) into the buffer. A positional buffer
    // needs a mono format and the listener; otherwise false. False also when the output is closed.
    bool Create(const SAudioFormat& format, const void* pcm, size_t bytes, bool positional);
    void Release();
    bool IsCreated() const { return source != 0; }

    // Plays from the play cursor, once or looping.
    bool Play(bool looping);
    // Stops and keeps the play cursor where it is.
    void Stop();
    bool IsPlaying() const;
    // Play cursor in bytes of the caller's format.
    uint32_t GetPosition() const;
    void SetPosition(uint32_t bytePosition);
    // Hundredths of a decibel: 0 full volume, -10000 silence.
    void SetVolume(int32_t hundredthsDb);
    bool IsPositional() const { return positional; }

private:
    bool Alive() const;

    uint32_t buffer = 0;     // OpenAL buffer name
    uint32_t source = 0;     // OpenAL source name
    uint32_t generation = 0; // output opening the names belong to
    bool positional = false;
    bool expandedMono = false;    // mono data stored as stereo, so cursor positions are doubled
    uint32_t pendingPosition = 0; // cursor set while not playing (caller's bytes)
};

// A streaming output fed with blocks of PCM (the stand-in for the multimedia wave output).
class CAudioStream
{
public:
    CAudioStream() = default;
    ~CAudioStream() { Close(); }
    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    // Opens the output for this format with room for `ringBlocks` blocks queued at once.
    bool Open(const SAudioFormat& format, int ringBlocks);
    void Close();
    bool IsOpen() const { return source != 0; }

    // Queues one block (whole frames). False when the ring is full or the output is closed.
    bool Write(const void* pcm, size_t bytes);
    // Blocks queued and not yet played out.
    int Pending();
    int RingBlocks() const { return ringBlocks; }

    // Holds playback where it is; Restart carries on from there.
    void Pause();
    void Restart();
    bool IsPaused() const { return paused; }
    // Stops at once and drops every queued block.
    void Reset();

private:
    bool Alive() const;
    int Reclaim(); // unqueues played blocks into the free list; returns blocks still queued

    std::mutex lock; // the feeding thread writes while the game thread may pause or restart
    SAudioFormat format;
    uint32_t source = 0;
    uint32_t generation = 0;
    uint32_t allBuffers[64] = {};  // OpenAL buffer names of the ring
    uint32_t freeBuffers[64] = {}; // those ready to be filled
    int freeCount = 0;
    int ringBlocks = 0;
    std::atomic<bool> paused{false};
    std::vector<uint8_t> expanded; // mono blocks widened to stereo
};
