// The audio device: decides how WAV sounds reach the speakers (static buffers with or without a 3D
// listener, or the wave output), keeps the list of loaded sounds and runs the audio thread.
//
// One global instance, `audioDevice`. The engine's game start creates it (Create with the kind of the
// video configuration record) and the engine run stops it at shutdown (Stop). The frame loop moves
// the listener after the camera (UpdateListener). Sounds (media/Sound) register themselves here.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSound;

enum EAudioDeviceKind : int32_t
{
    AUDIO_DEVICE_NONE = 0,
    AUDIO_DEVICE_DIRECTSOUND_3D = 1, // static buffers and a 3D listener
    AUDIO_DEVICE_DIRECTSOUND = 2,    // static buffers
    AUDIO_DEVICE_WAVE_OUT = 3,       // every WAV through its own wave output
};

class CAudioDevice
{
public:
    CAudioDevice() = default;
    ~CAudioDevice();

    // Kinds 1 to 3; anything else fails. Opens the sound output, the listener for kind 1, and starts
    // the audio thread at the configured thread priority.
    bool Create(int32_t kind);
    // Stops the audio thread, deletes the sounds queued for deletion and closes the device's hold on
    // the output. Sounds still loaded keep working until they are released.
    void Stop();
    // Moves the 3D listener (kind 1 with a listener only) when it moved by more than 0.000001 in any
    // axis since the last move. Coordinates are the 3D engine's.
    void UpdateListener(float x, float y, float z);

    // The sound list: every loaded sound in load order (sounds add and remove themselves).
    void AddSound(CSound* sound);
    void RemoveSound(CSound* sound);
    size_t SoundCount();
    // Hands a sound over to the audio thread, which deletes it once it has stopped playing (Stop
    // deletes whatever is left).
    void QueueForDeletion(CSound* sound);

    // The MP3 buffer length actually used (values of 100 or less mean 500).
    int32_t Mp3BufferMs() const { return mp3BufferMs > 100 ? mp3BufferMs : 500; }
    bool HasListener() const { return listener; }

    std::string name; // "DirectSound3D", "DirectSound" or "WinMultiMedia"
    int32_t kind = AUDIO_DEVICE_NONE;
    int32_t mp3BufferMs = 0; // milliseconds; nothing in the game sets it
    int32_t volume = 0;      // hundredths of a decibel applied to every new static buffer

private:
    void ThreadBody();
    void StopThread();

    bool outputHeld = false; // the device holds a reference on the sound output
    bool listener = false;   // the 3D listener exists
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};

    std::mutex soundLock; // guards sounds and deletions (the audio thread reads them)
    std::vector<CSound*> sounds;
    std::vector<CSound*> deletions;

    std::thread audioThread;
    std::atomic<bool> threadRunning{false};
};

extern CAudioDevice audioDevice;

// The Windows-scale priority (-2 .. +2) named by the user option "ThreadPrioritySetting": "normal" 0,
// "below" -1, "above" +1, "highest" +2, "lowest" -2, compared without regard to case; anything else 0.
int ConfiguredThreadPriority();
