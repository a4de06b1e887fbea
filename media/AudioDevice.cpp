/*
 * Holds the program's claim on the sound output, passes camera moves on to the 3D listener and
 * keeps two lists of sounds: those loaded and those waiting to be deleted. Create takes the hold
 * and starts a thread; QueueForDeletion feeds that thread, which frees a queued sound once it has
 * fallen silent. One mutex guards both lists. Stop joins the thread before it frees what is left
 * and gives the output back.
 */
#include "media/AudioDevice.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "media/Sound.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

#include <cmath>
#include <strings.h>

CAudioDevice audioDevice;

namespace
{

const uint32_t kAudioThreadPeriodMs = 10;
const float kListenerMoveThreshold = 0.000001f;

} // namespace

int ConfiguredThreadPriority()
{
    const char* value = optionStore.FindUser("ThreadPrioritySetting");
    if (!value)
        return 0;
    struct SPriorityName
    {
        const char* name;
        int priority; // Windows scale
    };
    static const SPriorityName names[] = {
        {"normal", 0}, {"below", -1}, {"above", 1}, {"highest", 2}, {"lowest", -2},
    };
    for (const SPriorityName& entry : names)
    {
        if (strcasecmp(value, entry.name) == 0)
            return entry.priority;
    }
    return 0;
}

CAudioDevice::~CAudioDevice()
{
    // A std::thread destroyed while still joinable ends the program, so the thread is joined here
    // even when Stop was not called.
    StopThread();
}

/*
================
CAudioDevice::Create

Kinds 1 and 2 stand for the static-buffer mixer, kind 1 with a listener; kind 3 for the wave output,
which has nothing to open of its own. The sound output itself is opened for every kind so that a
machine without a sound card is noticed, and logged, at start-up.
================
*/
bool CAudioDevice::Create(int32_t newKind)
{
    if (newKind < AUDIO_DEVICE_DIRECTSOUND_3D || newKind > AUDIO_DEVICE_WAVE_OUT)
        return false;
    // The hold survives a second Create, so changing the kind takes no second reference and the
    // single Release in Stop balances it. After a failed Acquire the flag stays false and the next
    // Create tries again.
    if (!outputHeld)
    {
        if (!AudioOut::Acquire())
        {
            std::string note = AudioOut::LastOpenNote();
            engineCore.LogError("CAudio", "Cannot open the sound output: %s", note.c_str());
            return false;
        }
        outputHeld = true;
        std::string note = AudioOut::LastOpenNote();
        if (!note.empty())
            engineCore.LogError("CAudio", "%s", note.c_str());
    }
    listener = false;
    AudioOut::SetListenerEnabled(false);
    if (newKind == AUDIO_DEVICE_DIRECTSOUND_3D)
    {
        AudioOut::SetListenerEnabled(true);
        // The state is read back because the request may not succeed; kind 1 without a listener
        // goes on under the name "DirectSound".
        listener = AudioOut::IsListenerEnabled();
        listenerPosition[0] = listenerPosition[1] = listenerPosition[2] = 0.0f;
    }
    if (newKind == AUDIO_DEVICE_WAVE_OUT)
        name = "WinMultiMedia";
    else
        name = listener ? "DirectSound3D" : "DirectSound";
    kind = newKind;

    // The old thread must be joined first, since assigning to a joinable std::thread ends the
    // program. The flag is raised before the new thread starts, or its loop could see false and
    // leave at once.
    StopThread();
    threadRunning.store(true);
    audioThread = Platform::StartThread([this]() { ThreadBody(); }, ConfiguredThreadPriority());
    return true;
}

void CAudioDevice::StopThread()
{
    if (audioThread.joinable())
    {
        threadRunning.store(false);
        audioThread.join();
    }
}

// The audio thread: every 10 ms it deletes the sounds handed over for deletion once they are silent.
void CAudioDevice::ThreadBody()
{
    while (threadRunning.load())
    {
        std::vector<CSound*> finished;
        {
            std::lock_guard<std::mutex> guard(soundLock);
            // The index stays put after an erase, because the next element has moved into its
            // slot.
            for (size_t i = 0; i < deletions.size();)
            {
                if (!deletions[i]->IsPlaying())
                {
                    finished.push_back(deletions[i]);
                    deletions.erase(deletions.begin() + long(i));
                }
                else
                    ++i;
            }
        }
        // Deletion waits until the lock is released: a sound takes itself off the list through
        // RemoveSound, which locks the same non-recursive mutex.
        for (CSound* sound : finished)
            delete sound;
        Clock::SleepRealMs(kAudioThreadPeriodMs);
    }
}

void CAudioDevice::Stop()
{
    StopThread();
    std::vector<CSound*> left;
    {
        std::lock_guard<std::mutex> guard(soundLock);
        // The queue is emptied under the lock and its sounds are deleted outside it, as in
        // ThreadBody, but here without waiting for silence.
        left.swap(deletions);
    }
    for (CSound* sound : left)
        delete sound;
    if (listener)
        AudioOut::SetListenerEnabled(false);
    listener = false;
    if (outputHeld)
        AudioOut::Release();
    outputHeld = false;
    kind = AUDIO_DEVICE_NONE;
    name.clear();
}

void CAudioDevice::UpdateListener(float x, float y, float z)
{
    if (kind != AUDIO_DEVICE_DIRECTSOUND_3D || !listener)
        return;
    // The comparison is with the last position sent, not the last one asked for, so a slow drift
    // still adds up until it passes the threshold.
    if (std::fabs(x - listenerPosition[0]) <= kListenerMoveThreshold &&
        std::fabs(y - listenerPosition[1]) <= kListenerMoveThreshold &&
        std::fabs(z - listenerPosition[2]) <= kListenerMoveThreshold)
        return;
    listenerPosition[0] = x;
    listenerPosition[1] = y;
    listenerPosition[2] = z;
    AudioOut::SetListenerPosition(x, y, z);
}

void CAudioDevice::AddSound(CSound* sound)
{
    std::lock_guard<std::mutex> guard(soundLock);
    sounds.push_back(sound);
}

void CAudioDevice::RemoveSound(CSound* sound)
{
    std::lock_guard<std::mutex> guard(soundLock);
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        if (sounds[i] == sound)
        {
            sounds.erase(sounds.begin() + long(i));
            return;
        }
    }
}

size_t CAudioDevice::SoundCount()
{
    std::lock_guard<std::mutex> guard(soundLock);
    return sounds.size();
}

void CAudioDevice::QueueForDeletion(CSound* sound)
{
    if (!sound)
        return;
    std::lock_guard<std::mutex> guard(soundLock);
    deletions.push_back(sound);
}
