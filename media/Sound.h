// A sound: one WAV or MP3 resource, loaded whole (WAV) or opened for decoding (MP3), played once,
// looped, paused and stopped by the game and by the sound animations.
//
// The media library creates sounds at scene set-up (Load with the resource name and the archive
// password) and owns them; the game plays them from its thread. A WAV sound plays through the audio
// device's kind at load time: a static buffer (kinds 1 and 2, positional on kind 1 when the name
// carries "(3D)" and the WAV is mono) or its own wave output fed by a thread (kind 3). An MP3 sound
// always plays through its MP3 player.
#pragma once

#include "media/Mp3Player.h"
#include "media/SoundData.h"
#include "platform/AudioOut.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum ESoundKind : int32_t
{
    SOUND_NONE = 0,
    SOUND_WAV = 1,
    SOUND_MP3 = 2,
};

class CSound
{
public:
    CSound() = default;
    ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Loads a sound by resource name: a loose file, else an archive member (read with `password`).
    // "(3D)" anywhere in the name (first occurrence removed) asks for a positional sound.
    bool Load(const char* resourceName, const char* password);
    // Loads from bytes already in memory; the name gives the kind (its last four characters,
    // ".wav" or ".mp3") and may carry "(3D)". The bytes are copied.
    bool LoadFromBytes(const char* resourceName, const uint8_t* bytes, size_t size);

    // Plays once; a paused sound resumes where it was paused.
    bool Play();
    // As Play, looping (an MP3 plays 10000 times over).
    bool PlayLooped();
    // Stops and clears paused and looping: the next Play starts from the beginning.
    bool Stop();
    // Holds the sound where it is; the next Play or PlayLooped resumes it.
    bool Pause();
    // Static buffers: false while paused, else whether the buffer plays. Wave output: the playing
    // flag. MP3: whether the player plays.
    bool IsPlaying();
    // Frees everything and leaves the sound empty (waits at most 5000 ms for a wave-output thread).
    void Release();

    bool paused = false;                   // the next play resumes instead of restarting
    std::atomic<bool> looping{false};      // the current play loops (the feeding thread reads it)
    std::string name;                      // the resource name it was loaded from
    CAudioBuffer buffer;                   // WAV on devices 1 and 2
    SWaveFormat format;                    // format of the WAV data
    uint32_t resumePosition = 0;           // play cursor in bytes saved by Pause (static buffers)
    int32_t kind = SOUND_NONE;             // ESoundKind
    std::unique_ptr<CAudioStream> waveOut; // WAV on device 3: the wave output while playing
    std::thread playThread;                // WAV on device 3: the thread feeding the wave output
    std::atomic<bool> playing{false};      // device 3: the sound is (or was last) playing
    std::vector<uint8_t> data;             // device 3: the PCM data of the WAV
    bool positional = false;               // the name carried "(3D)"
    std::unique_ptr<CMp3Player> player;    // MP3 sounds

private:
    bool LoadWav(const uint8_t* bytes, size_t size);
    bool LoadMp3(const std::string& loosePath, const uint8_t* bytes, size_t size);
    bool PlayNow(); // plays with the looping flag as it is
    bool PlayWaveOut();
    void FeedWaveOut();
    void EndPlayThread(uint32_t timeoutMs);

    std::mutex waveOutLock; // the feeding thread closes waveOut while the game may restart it
    std::atomic<bool> playThreadDone{true};
    bool listed = false; // in the audio device's sound list
};

// Sound animation events: 15 plays the sound once, 16 plays it looping, 17 stops it. The animation
// runner looks the sound up (row name and instance) and passes it here; a missing sound or another
// type does nothing and gives false.
bool RunSoundAnimationEvent(CSound* sound, int32_t animationType);
