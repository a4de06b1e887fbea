/*
 * Loads a sound and plays it through one of three back ends: an MP3 player, a static buffer, or a
 * wave output fed by its own thread. Loading picks the back end from the name's suffix and, for a
 * WAV, from the audio device's kind; the play, pause and stop calls then go by which one exists.
 * The feeding thread shares the PCM data, the output and the playing flag with the caller, so it
 * has to be stopped and joined before these are replaced or freed. Release does that and returns
 * the object to its unloaded state.
 */
#include "media/Sound.h"

#include "app/EngineCore.h"
#include "media/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

#include <cstring>
#include <strings.h>

namespace
{

const uint32_t kReleaseWaitMs = 5000; // longest wait for a wave-output thread on release
const uint32_t kFeedPollMs = 1;       // how often the feeding thread looks at its output
const uint32_t kMp3LoopPlays = 10000; // PlayLooped on an MP3 plays it this many times
const int kWaveOutRing = 2;           // a looping WAV keeps one copy queued behind the playing one

// Judges by the last four characters, case aside: "Hit.WAV" gives SOUND_WAV, while "Hit.ogg" or a
// name shorter than four characters gives SOUND_NONE.
ESoundKind KindOfReference(const std::string& reference)
{
    if (reference.size() < 4)
        return SOUND_NONE;
    const char* suffix = reference.c_str() + reference.size() - 4;
    if (strcasecmp(suffix, ".mp3") == 0)
        return SOUND_MP3;
    if (strcasecmp(suffix, ".wav") == 0)
        return SOUND_WAV;
    return SOUND_NONE;
}

// Removes the first "(3D)"; true when there was one.
bool TakePositionalMarker(std::string& name)
{
    size_t at = name.find("(3D)");
    if (at == std::string::npos)
        return false;
    // Cuts out just these four characters, so "Hit(3D).wav" is looked up as "Hit.wav".
    name.erase(at, 4);
    return true;
}

SAudioFormat OutputFormat(const SWaveFormat& wave)
{
    SAudioFormat format;
    format.channels = wave.channels;
    // A rate too large for a signed 32-bit value becomes 0 rather than a negative number.
    format.samplesPerSecond = wave.samplesPerSecond > 0x7FFFFFFFu ? 0 : int32_t(wave.samplesPerSecond);
    format.bitsPerSample = wave.bitsPerSample;
    return format;
}

} // namespace

CSound::~CSound()
{
    Release();
}

/*
================
CSound::Load
================
*/
bool CSound::Load(const char* resourceName, const char* password)
{
    if (!resourceName || !*resourceName)
        return false;
    Release();
    std::string clean = resourceName;
    bool wantsPosition = TakePositionalMarker(clean);
    name = resourceName;
    positional = wantsPosition;

    ESoundKind likelyKind = KindOfReference(clean);
    std::vector<uint8_t> bytes;
    std::string loosePath;
    std::string reference;
    // a loose MP3 is mapped by the player itself; everything else is read here
    ESoundBytes found = ReadSoundBytes(clean, password, likelyKind != SOUND_MP3, bytes, loosePath, reference);
    if (found == SOUND_BYTES_NOT_FOUND || found == SOUND_BYTES_BAD_DATA)
        return false;
    // The final kind comes from the reference that was found; likelyKind only decided whether the
    // bytes of a loose file were to be read.
    kind = KindOfReference(reference);
    bool loaded = false;
    if (kind == SOUND_MP3)
        loaded = LoadMp3(loosePath, bytes.data(), bytes.size());
    else if (kind == SOUND_WAV)
        loaded = LoadWav(bytes.data(), bytes.size());
    if (!loaded)
    {
        // Release also clears the name and the positional flag, so both are put back. A sound that
        // failed to load keeps its name but has no kind, and Play then returns false.
        Release();
        name = resourceName;
        positional = wantsPosition;
    }
    return loaded;
}

bool CSound::LoadFromBytes(const char* resourceName, const uint8_t* bytes, size_t size)
{
    if (!resourceName || !*resourceName)
        return false;
    Release();
    std::string clean = resourceName;
    positional = TakePositionalMarker(clean);
    name = resourceName;
    kind = KindOfReference(clean);
    bool loaded = false;
    if (kind == SOUND_MP3)
        loaded = LoadMp3(std::string(), bytes, size);
    else if (kind == SOUND_WAV)
        loaded = LoadWav(bytes, size);
    if (!loaded)
    {
        // Saved first because Release resets the flag.
        bool wasPositional = positional;
        Release();
        name = resourceName;
        positional = wasPositional;
    }
    return loaded;
}

bool CSound::LoadMp3(const std::string& loosePath, const uint8_t* bytes, size_t size)
{
    player = std::make_unique<CMp3Player>();
    bool opened = loosePath.empty() ? player->OpenStream(bytes, size, audioDevice.Mp3BufferMs())
                                    : player->OpenFile(loosePath.c_str(), audioDevice.Mp3BufferMs());
    if (!opened)
        return false;
    // The device learns of the sound only once it has opened, and listed tells Release whether
    // there is an entry to remove.
    audioDevice.AddSound(this);
    listed = true;
    return true;
}

/*
================
CSound::LoadWav

Static buffers hold the whole sound so that an effect starts at once. A positional sound needs the
listener and mono data; when the positional buffer cannot be made it is made ordinary instead.
================
*/
bool CSound::LoadWav(const uint8_t* bytes, size_t size)
{
    size_t dataOffset = 0;
    uint32_t dataSize = 0;
    if (!ParseWaveHeader(bytes, size, format, dataOffset, dataSize))
        return false;
    // Points into the caller's bytes. The wave output path copies them into data because its
    // thread reads them after loading has returned.
    const uint8_t* pcm = bytes + dataOffset;
    int32_t deviceKind = audioDevice.kind;
    if (deviceKind == AUDIO_DEVICE_DIRECTSOUND_3D || deviceKind == AUDIO_DEVICE_DIRECTSOUND)
    {
        SAudioFormat out = OutputFormat(format);
        bool created = false;
        if (positional && audioDevice.HasListener() && format.channels == 1)
            created = buffer.Create(out, pcm, dataSize, true);
        if (!created)
            created = buffer.Create(out, pcm, dataSize, false);
        if (!created)
            return false;
        buffer.SetPosition(0);
        buffer.SetVolume(audioDevice.volume);
    }
    else if (deviceKind == AUDIO_DEVICE_WAVE_OUT)
        data.assign(pcm, pcm + dataSize);
    else
    {
        engineCore.LogError("CAudio", "Invalid requested driver");
        return false;
    }
    audioDevice.AddSound(this);
    listed = true;
    return true;
}

bool CSound::Play()
{
    looping = false;
    return PlayNow();
}

bool CSound::PlayNow()
{
    // A pending pause is used up by the next play. A paused MP3 resumes before looping is looked
    // at, whereas a paused buffer resumes at its saved position with the looping mode just asked
    // for.
    if (kind == SOUND_MP3 && player)
    {
        if (paused)
        {
            paused = false;
            return player->Resume();
        }
        if (looping)
            return player->PlayLoop(0, player->Length(), kMp3LoopPlays);
        return player->Play();
    }
    if (kind != SOUND_WAV)
        return false;
    if (buffer.IsCreated())
    {
        buffer.Stop();
        if (paused)
        {
            buffer.SetPosition(resumePosition);
            paused = false;
        }
        else
            buffer.SetPosition(0);
        return buffer.Play(looping);
    }
    if (!data.empty())
        return PlayWaveOut();
    return false;
}

bool CSound::PlayLooped()
{
    looping = true;
    return PlayNow();
}

bool CSound::Stop()
{
    // Clearing paused makes the next play start from the beginning instead of resuming.
    looping = false;
    paused = false;
    if (kind == SOUND_MP3 && player)
        return player->Stop();
    if (buffer.IsCreated())
        buffer.Stop();
    // the feeding thread sees the flag and ends the output
    playing.store(false);
    return kind != SOUND_NONE;
}

bool CSound::Pause()
{
    if (kind == SOUND_MP3 && player)
    {
        if (!player->Pause())
            return false;
        paused = true;
        return true;
    }
    if (buffer.IsCreated())
    {
        // Refusing a second pause keeps the saved position from being overwritten.
        if (paused || !buffer.IsPlaying())
            return false;
        // the cursor is read once the buffer is held, so that nothing heard is heard twice
        buffer.Stop();
        resumePosition = buffer.GetPosition();
        paused = true;
        return true;
    }
    // The lock keeps the feeding thread from closing the output between the test and the pause.
    // The playing flag stays set, which is how PlayWaveOut recognises a sound it can resume.
    std::lock_guard<std::mutex> guard(waveOutLock);
    if (!playing.load() || !waveOut || !waveOut->IsOpen())
        return false;
    waveOut->Pause();
    paused = true;
    return true;
}

bool CSound::IsPlaying()
{
    if (kind == SOUND_MP3 && player)
        return player->Status() == MP3_PLAYING;
    if (buffer.IsCreated())
        return !paused && buffer.IsPlaying();
    return playing.load();
}

// -------------------------------------------------------------------------------------------------
// The wave output (device 3): each play opens an output of the sound's format and a thread that
// feeds it the whole PCM block, again and again while looping.

bool CSound::PlayWaveOut()
{
    // Only a paused sound is resumed here; one that is still being heard falls through and is
    // started again from the beginning.
    if (playing.load())
    {
        std::lock_guard<std::mutex> guard(waveOutLock);
        if (paused && waveOut && waveOut->IsOpen())
        {
            paused = false;
            waveOut->Restart();
            return true;
        }
    }
    paused = false;
    playing.store(false);
    // Must run without waveOutLock held: the feeding thread takes that lock to close its output,
    // so joining it under the lock would never finish.
    EndPlayThread(kReleaseWaitMs);

    std::lock_guard<std::mutex> guard(waveOutLock);
    if (!waveOut)
        waveOut = std::make_unique<CAudioStream>();
    if (!waveOut->Open(OutputFormat(format), kWaveOutRing))
        return false;
    // Both flags are set before the thread starts. Set later, the thread could find playing false
    // and quit at once, or have its done mark overwritten.
    playing.store(true);
    playThreadDone.store(false);
    playThread = Platform::StartThread([this]() { FeedWaveOut(); }, ConfiguredThreadPriority());
    return true;
}

void CSound::FeedWaveOut()
{
    CAudioStream* out = waveOut.get();
    bool written = out->Write(data.data(), data.size());
    while (written && playing.load())
    {
        int pending = out->Pending();
        // With a ring of 2, one pending block means a second copy is queued at once, so the loop
        // has no gap; with two pending the thread sleeps and looks again.
        if (looping && pending < kWaveOutRing)
        {
            out->Write(data.data(), data.size());
            continue;
        }
        if (!looping && pending == 0)
            break;
        Clock::SleepRealMs(kFeedPollMs);
    }
    {
        std::lock_guard<std::mutex> guard(waveOutLock);
        out->Reset();
        out->Close();
        playing.store(false);
    }
    // Set last, after the lock has been given up, since EndPlayThread takes it to mean that the
    // thread is about to return.
    playThreadDone.store(true);
}

// Waits for the feeding thread to finish (it ends promptly once playing is cleared).
void CSound::EndPlayThread(uint32_t timeoutMs)
{
    if (!playThread.joinable())
        return;
    uint32_t waited = 0;
    while (!playThreadDone.load() && waited < timeoutMs)
    {
        Clock::SleepRealMs(1);
        ++waited;
    }
    // The timeout decides only when the message is logged. The join still waits for the thread,
    // which uses this object's members and must not outlive them.
    if (!playThreadDone.load())
        engineCore.LogError("CAudio", "The play thread of \"%s\" did not end within %u ms", name.c_str(),
                            timeoutMs);
    playThread.join();
}

void CSound::Release()
{
    looping = false;
    paused = false;
    // The flag is cleared and the thread joined before the output and the data go, because
    // FeedWaveOut holds plain pointers into both.
    playing.store(false);
    EndPlayThread(kReleaseWaitMs);
    waveOut.reset();
    buffer.Release();
    if (player)
        player->Close();
    player.reset();
    data.clear();
    data.shrink_to_fit();
    if (listed)
        audioDevice.RemoveSound(this);
    listed = false;
    kind = SOUND_NONE;
    format = SWaveFormat();
    resumePosition = 0;
    positional = false;
    name.clear();
}

bool RunSoundAnimationEvent(CSound* sound, int32_t animationType)
{
    if (!sound)
        return false;
    // Types 15, 16 and 17 start, loop and stop the sound; other types leave it alone and return
    // false.
    switch (animationType)
    {
        case 15:
            return sound->Play();
        case 16:
            return sound->PlayLooped();
        case 17:
            return sound->Stop();
        default:
            return false;
    }
}
