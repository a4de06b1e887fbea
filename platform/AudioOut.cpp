/*
 * Plays PCM sounds and streams through one shared OpenAL output. Each sound or stream takes a
 * reference with Acquire when it is made and gives it back with Release; the first reference opens
 * the output and the last one closes it. When the mix does not go to a sound card, a loopback
 * device is used, and a render thread pulls its mix at real-time pace into a WAV file or drops it.
 * Closing raises a generation number, by which older sounds and streams learn that their OpenAL
 * names are dead. SelectOutput therefore has to come before the Acquire that opens the output.
 */
#include "platform/AudioOut.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

const int kOutputRate = 44100;      // frames per second of the mix
const int kOutputChannels = 2;      // the mix is stereo
const int kRenderBlockFrames = 256; // loopback mixes in blocks of about 5.8 ms

// Everything about the one output. Allocated once and never freed, so that sounds destroyed during
// process exit still find it.
struct SOutputState
{
    // The render thread never takes this lock. That is what lets CloseLocked wait for the thread
    // to end while its caller holds the lock.
    std::recursive_mutex lock;
    // Counts the successful Acquire calls not yet given back; the output closes when it returns to
    // 0.
    int references = 0;

    EAudioOutputKind selected = AUDIO_OUTPUT_SPEAKERS;
    std::string selectedPath;

    bool open = false;
    EAudioOutputKind opened = AUDIO_OUTPUT_SPEAKERS;
    std::string note;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool listenerEnabled = false;
    bool exitHookInstalled = false;

    // loopback outputs
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
    std::thread renderThread;
    std::atomic<bool> rendering{false};
    // While the render thread runs, it alone uses wavFile and wavDataBytes. They are otherwise
    // touched only before the thread starts or after it is joined, so they need no lock.
    FILE* wavFile = nullptr;
    uint64_t wavDataBytes = 0;

    // These counters are atomic so that they can be read without the lock while the render thread
    // adds to them.
    std::atomic<uint64_t> renderedFrames{0};
    std::atomic<uint64_t> audibleBlocks{0};
    // The first opening runs under 0 and each close adds 1, so a number remembered from an earlier
    // opening no longer matches.
    std::atomic<uint32_t> generation{0};
};

SOutputState& State()
{
    static SOutputState* state = new SOutputState;
    return *state;
}

// ---------------------------------------------------------------------------------------------
// WAV file of the rendered mix. The header is brought up to date after every block, so the file is
// complete at every moment, even if the program is killed.

void PutLe32(uint8_t* at, uint32_t value)
{
    // The lowest byte goes first whatever the machine's own byte order: 44100, which is 0xAC44, is
    // stored as 44 AC 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

void PutLe16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void WriteWavHeader(FILE* file, uint64_t dataBytes)
{
    // The size fields of a WAV header have 32 bits. The count is capped so that 36 + data, written
    // at offset 4, is at most 0xFFFFFFF0 and cannot wrap; a longer recording keeps growing under a
    // header that stays at the cap.
    uint32_t data = dataBytes > 0xFFFFFFF0u - 36 ? 0xFFFFFFF0u - 36 : uint32_t(dataBytes);
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4, 36 + data);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, kOutputChannels);
    PutLe32(header + 24, kOutputRate);
    PutLe32(header + 28, kOutputRate * kOutputChannels * 2);
    PutLe16(header + 32, kOutputChannels * 2);
    PutLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, data);
    // The header is rewritten in place in the middle of recording, so the write position is
    // remembered and restored; otherwise the next block would overwrite the samples after the
    // header. On a new file the position is 0, and writing the 44 bytes already leaves it where
    // the samples begin.
    long end = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof(header), file);
    if (end > long(sizeof(header)))
        std::fseek(file, end, SEEK_SET);
    std::fflush(file);
}

// ---------------------------------------------------------------------------------------------
// The loopback render thread: mixes in blocks, keeping pace with real time like a sound card's
// clock would, and passes each block to the WAV file (or drops it for the silent output).

void RenderLoop()
{
    SOutputState& state = State();
    std::vector<float> mix(kRenderBlockFrames * kOutputChannels);
    std::vector<int16_t> pcm(kRenderBlockFrames * kOutputChannels);
    auto start = std::chrono::steady_clock::now();
    uint64_t rendered = 0;
    while (state.rendering.load())
    {
        auto elapsed = std::chrono::steady_clock::now() - start;
        // The frames that should exist by now, counted from the start and not from the last block,
        // so sleeping errors do not add up. After 10000 microseconds 441 frames are due: one block
        // of 256 is mixed, and the second waits until 512 are due.
        uint64_t due = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) *
                       kOutputRate / 1000000;
        // A block is mixed only once its whole time has passed. After a stall the loop runs
        // without sleeping until it has caught up.
        if (rendered + kRenderBlockFrames > due)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
            continue;
        }
        state.renderSamples(state.device, mix.data(), kRenderBlockFrames);
        bool audible = false;
        for (size_t i = 0; i < mix.size(); ++i)
        {
            // A 16-bit sample divided by 32768 comes back as the same integer. Full scale 1.0
            // gives 32768, which does not fit 16 bits and is cut to 32767. A block counts as
            // audible when at least one sample does not round to 0.
            long value = std::lrint(mix[i] * 32768.0f);
            value = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
            pcm[i] = int16_t(value);
            audible = audible || value != 0;
        }
        if (state.wavFile)
        {
            std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), state.wavFile);
            state.wavDataBytes += pcm.size() * sizeof(int16_t);
            WriteWavHeader(state.wavFile, state.wavDataBytes);
        }
        rendered += kRenderBlockFrames;
        state.renderedFrames.store(rendered);
        if (audible)
            state.audibleBlocks.fetch_add(1);
    }
}

bool OpenSpeakers(SOutputState& state)
{
    state.device = alcOpenDevice(nullptr);
    if (!state.device)
        return false;
    // 50 mixes a second keeps effects prompt without starving a busy cabinet PC.
    const ALCint attributes[] = {ALC_FREQUENCY, kOutputRate, ALC_REFRESH, 50, 0};
    state.context = alcCreateContext(state.device, attributes);
    if (!state.context)
    {
        alcCloseDevice(state.device);
        state.device = nullptr;
        return false;
    }
    return true;
}

bool OpenLoopback(SOutputState& state)
{
    // The loopback calls belong to an OpenAL Soft extension, so they are looked up at run time; a
    // library without them makes this return false instead of failing to link.
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto isSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
        alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    state.renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !isSupported || !state.renderSamples)
        return false;
    state.device = openLoopback(nullptr);
    if (!state.device)
        return false;
    // The format asked for here and in the attributes must match the buffer in RenderLoop: 256
    // frames of 2 floats, or 512 values for each block.
    if (!isSupported(state.device, kOutputRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT))
    {
        alcCloseDevice(state.device);
        state.device = nullptr;
        return false;
    }
    // Float mixing converted by us keeps 16-bit input bit-exact (no dither, no limiter).
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 kOutputRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    state.context = alcCreateContext(state.device, attributes);
    if (!state.context)
    {
        alcCloseDevice(state.device);
        state.device = nullptr;
        return false;
    }
    return true;
}

void CloseLocked(SOutputState& state)
{
    if (!state.open)
        return;
    // The thread goes first, because it uses the device and the file closed below. Clearing the
    // flag lets it finish its current block and leave the loop, and join waits for that.
    if (state.renderThread.joinable())
    {
        state.rendering.store(false);
        state.renderThread.join();
    }
    // The order matters to OpenAL: a context should not be current when it is destroyed, and a
    // device cannot be closed while it still has a context.
    alcMakeContextCurrent(nullptr);
    if (state.context)
        alcDestroyContext(state.context);
    if (state.device)
        alcCloseDevice(state.device);
    state.context = nullptr;
    state.device = nullptr;
    if (state.wavFile)
    {
        WriteWavHeader(state.wavFile, state.wavDataBytes);
        std::fclose(state.wavFile);
        state.wavFile = nullptr;
    }
    state.open = false;
    state.listenerEnabled = false;
    // References still held are dropped with the output. Their owners see a changed generation and
    // do not call Release for them, so a later opening keeps a correct count.
    state.references = 0;
    // every buffer and stream made on this opening is dead from now on
    state.generation.fetch_add(1);
}

// At process exit the output is closed before global objects holding sounds are destroyed; those
// sounds then see a dead generation and leave OpenAL alone.
void CloseAtExit()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    CloseLocked(state);
}

bool OpenLocked(SOutputState& state)
{
    // The note describes the latest opening only. It can be set even when the opening succeeds, as
    // when the speakers fall back to the silent output.
    state.note.clear();
    state.wavDataBytes = 0;
    bool loopback = true;
    EAudioOutputKind kind = state.selected;
    std::string wavPath = state.selectedPath;
    // the operator's setting sends what would reach the speakers into a file instead
    const char* wavSetting = std::getenv("TIDEWICK_AUDIO_WAV");
    // The setting replaces only the speakers; an explicitly selected WAV file or silent output is
    // left as it is.
    if (kind == AUDIO_OUTPUT_SPEAKERS && wavSetting && *wavSetting)
    {
        kind = AUDIO_OUTPUT_WAV_FILE;
        wavPath = wavSetting;
    }
    if (kind == AUDIO_OUTPUT_SPEAKERS)
    {
        if (OpenSpeakers(state))
            loopback = false;
        else
        {
            state.note = "no sound device could be opened; playing to the silent output";
            kind = AUDIO_OUTPUT_SILENT;
        }
    }
    if (loopback)
    {
        if (kind == AUDIO_OUTPUT_WAV_FILE)
        {
            // The file is created, and an existing one emptied, before the loopback device is
            // tried. If that device then fails, the file is closed and removed, so no empty
            // recording stays behind.
            state.wavFile = std::fopen(wavPath.c_str(), "wb");
            if (!state.wavFile)
            {
                state.note = "cannot create the sound file \"" + wavPath + "\"";
                return false;
            }
            WriteWavHeader(state.wavFile, 0);
        }
        if (!OpenLoopback(state))
        {
            state.note = "the sound library offers no loopback output";
            if (state.wavFile)
            {
                std::fclose(state.wavFile);
                state.wavFile = nullptr;
                std::remove(wavPath.c_str());
            }
            return false;
        }
    }
    // The al calls below and those of all sounds work on the current context, so it has to be set
    // first.
    alcMakeContextCurrent(state.context);
    // Sources are placed by direction only; distance never fades them.
    alDistanceModel(AL_NONE);
    alDopplerFactor(1.0f);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    state.opened = kind;
    state.open = true;
    state.renderedFrames.store(0);
    state.audibleBlocks.store(0);
    if (loopback)
    {
        // The flag must be up before the thread starts, or RenderLoop could find it false and end
        // at once. The thread is started last because it needs the device, renderSamples and the
        // file in place.
        state.rendering.store(true);
        state.renderThread = std::thread(RenderLoop);
    }
    // Handlers given to atexit cannot be taken back, so the flag keeps each reopening from adding
    // another one.
    if (!state.exitHookInstalled)
    {
        std::atexit(CloseAtExit);
        state.exitHookInstalled = true;
    }
    return true;
}

ALenum AlFormat(int channels, int bits)
{
    // Channel counts other than 1 are taken as stereo and sample sizes other than 8 as 16 bits;
    // the callers let IsFormatSupported refuse everything else beforehand.
    if (channels == 1)
        return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// A mono sound heard without a position plays at full level on both sides, as the sound card
// mixers do; OpenAL would pan it to the centre at reduced level, so it is stored as stereo.
void ExpandMono(const uint8_t* pcm, size_t frames, int bytesPerSample, std::vector<uint8_t>& stereo)
{
    // Each sample is written twice in a row: 16-bit samples A B become A A B B, so 4 bytes grow to
    // 8. Byte positions in such a sound are therefore twice those of the caller's data.
    stereo.resize(frames * 2 * bytesPerSample);
    for (size_t i = 0; i < frames; ++i)
    {
        std::memcpy(&stereo[i * 2 * bytesPerSample], pcm + i * bytesPerSample, bytesPerSample);
        std::memcpy(&stereo[(i * 2 + 1) * bytesPerSample], pcm + i * bytesPerSample, bytesPerSample);
    }
}

// A source heard at the listener, its channels going straight to the speakers.
void PlayUnpositioned(ALuint source)
{
    // Relative to the listener at the origin, the source stays put when SetListenerPosition moves
    // the listener.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

} // namespace

namespace AudioOut
{

void SelectOutput(EAudioOutputKind kind, const std::string& wavPath)
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Only remembered here. An output that is already open keeps running as it is, and the choice
    // counts from the next opening.
    state.selected = kind;
    state.selectedPath = wavPath;
}

bool Acquire()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // A failed opening takes no reference, so the caller must not pair it with a Release;
    // LastOpenNote then tells the reason.
    if (!state.open && !OpenLocked(state))
        return false;
    ++state.references;
    return true;
}

void Release()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // A call too many, or one after the output was closed, is ignored and cannot take the count
    // below 0.
    if (!state.open || state.references <= 0)
        return;
    if (--state.references == 0)
        CloseLocked(state);
}

bool IsOpen()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.open;
}

EAudioOutputKind OpenedKind()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.opened;
}

std::string LastOpenNote()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.note;
}

bool IsFormatSupported(const SAudioFormat& format)
{
    return (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.samplesPerSecond >= 1000 &&
           format.samplesPerSecond <= 192000;
}

void SetListenerEnabled(bool enabled)
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Enabling has no effect while the output is closed, and closing switches it off again, so it
    // must be repeated after every opening. Either way the listener goes back to the origin.
    state.listenerEnabled = enabled && state.open;
    if (state.open)
        alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
}

bool IsListenerEnabled()
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.listenerEnabled;
}

void SetListenerPosition(float x, float y, float z)
{
    SOutputState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    if (!state.listenerEnabled)
        return;
    // The 3D engine's z points into the screen; OpenAL's listener looks down its negative z.
    alListener3f(AL_POSITION, x, y, -z);
}

uint64_t RenderedFrames()
{
    return State().renderedFrames.load();
}
uint64_t AudibleBlocks()
{
    return State().audibleBlocks.load();
}
uint32_t Generation()
{
    return State().generation.load();
}

} // namespace AudioOut

// -------------------------------------------------------------------------------------------------
// CAudioBuffer

bool CAudioBuffer::Alive() const
{
    // The source name alone is not enough: after a reopening, the same number may belong to
    // another sound.
    return source != 0 && generation == AudioOut::Generation();
}

bool CAudioBuffer::Create(const SAudioFormat& format, const void* pcm, size_t bytes, bool wantPositional)
{
    Release();
    if (!pcm || !AudioOut::IsFormatSupported(format))
        return false;
    // Bytes that do not fill a last frame are dropped: with 4-byte frames, 1002 bytes give 250
    // frames, and 1000 bytes are stored.
    size_t frameBytes = size_t(format.BlockAlign());
    size_t frames = bytes / frameBytes;
    if (frames == 0)
        return false;
    // OpenAL places only mono sounds in space. As the listener can be enabled only on an open
    // output, a positional sound cannot be the one that opens it.
    if (wantPositional && (format.channels != 1 || !AudioOut::IsListenerEnabled()))
        return false;
    if (!AudioOut::Acquire())
        return false;
    // Read after Acquire: with the reference held, a Release elsewhere can no longer close the
    // output and raise the number in between.
    generation = AudioOut::Generation();

    std::vector<uint8_t> stereo;
    const void* data = pcm;
    int channels = format.channels;
    size_t dataBytes = frames * frameBytes;
    expandedMono = false;
    if (format.channels == 1 && !wantPositional)
    {
        ExpandMono(static_cast<const uint8_t*>(pcm), frames, format.bitsPerSample / 8, stereo);
        data = stereo.data();
        dataBytes = stereo.size();
        channels = 2;
        expandedMono = true;
    }
    // Clears an error left by earlier calls, so that the check below reports only on the calls in
    // between.
    alGetError();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AlFormat(channels, format.bitsPerSample), data, ALsizei(dataBytes),
                 format.samplesPerSecond);
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
    {
        if (source)
            alDeleteSources(1, &source);
        if (buffer)
            alDeleteBuffers(1, &buffer);
        source = buffer = 0;
        AudioOut::Release();
        return false;
    }
    alSourcei(source, AL_BUFFER, ALint(buffer));
    positional = wantPositional;
    if (positional)
    {
        // The source stays at the world origin and the listener moves around it. With the listener
        // at x 3 the sound comes from its left.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
    }
    else
        PlayUnpositioned(source);
    return true;
}

void CAudioBuffer::Release()
{
    if (source == 0)
        return;
    // The source gives up the buffer first, since OpenAL refuses to delete a buffer in use.
    // AudioOut::Release comes last because it may destroy the context these calls need. For a dead
    // generation the names are only forgotten, as their reference went with the old output.
    if (Alive())
    {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
        AudioOut::Release();
    }
    source = buffer = 0;
    positional = false;
}

bool CAudioBuffer::Play(bool looping)
{
    if (!Alive())
        return false;
    alSourcei(source, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
    pendingPosition = 0;
    return true;
}

void CAudioBuffer::Stop()
{
    if (!Alive())
        return;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // Pausing instead of stopping keeps the position, so GetPosition still reports it and the next
    // Play goes on from there.
    if (state == AL_PLAYING)
        alSourcePause(source);
}

bool CAudioBuffer::IsPlaying() const
{
    if (!Alive())
        return false;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

uint32_t CAudioBuffer::GetPosition() const
{
    if (!Alive())
        return 0;
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // OpenAL keeps an offset set on a stopped source for the next play and reports 0 meanwhile
    if (state != AL_PLAYING && state != AL_PAUSED)
        return pendingPosition;
    ALint offset = 0;
    alGetSourcei(source, AL_BYTE_OFFSET, &offset);
    return uint32_t(expandedMono ? offset / 2 : offset);
}

void CAudioBuffer::SetPosition(uint32_t bytePosition)
{
    if (!Alive())
        return;
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    // Worked out in 64 bits, so that doubling cannot overflow. For a 1000-byte mono sound stored
    // as 2000 bytes, position 300 becomes offset 600, while position 1000 gives 2000, which is
    // past the end and starts over at 0.
    uint64_t offset = expandedMono ? uint64_t(bytePosition) * 2 : bytePosition;
    if (offset >= uint64_t(size))
        offset = 0;
    pendingPosition = uint32_t(expandedMono ? offset / 2 : offset);
    alSourcei(source, AL_BYTE_OFFSET, ALint(offset));
}

void CAudioBuffer::SetVolume(int32_t hundredthsDb)
{
    if (!Alive())
        return;
    // The value is in hundredths of a decibel: -2000 gives a gain of 0.1 and -600 about 0.5. Zero
    // and above give 1, so a sound is never amplified.
    float gain = hundredthsDb >= 0 ? 1.0f : std::pow(10.0f, float(hundredthsDb) / 2000.0f);
    alSourcef(source, AL_GAIN, gain);
}

// -------------------------------------------------------------------------------------------------
// CAudioStream

bool CAudioStream::Alive() const
{
    return source != 0 && generation == AudioOut::Generation();
}

bool CAudioStream::Open(const SAudioFormat& newFormat, int blocks)
{
    Close();
    if (!AudioOut::IsFormatSupported(newFormat) || blocks < 1 || blocks > 64)
        return false;
    if (!AudioOut::Acquire())
        return false;
    generation = AudioOut::Generation();
    alGetError();
    alGenSources(1, &source);
    alGenBuffers(blocks, allBuffers);
    if (alGetError() != AL_NO_ERROR)
    {
        if (source)
            alDeleteSources(1, &source);
        source = 0;
        AudioOut::Release();
        return false;
    }
    format = newFormat;
    ringBlocks = blocks;
    // freeBuffers is a stack whose first freeCount entries may be filled. Write takes from its top
    // and Reclaim puts played blocks back.
    freeCount = blocks;
    for (int i = 0; i < blocks; ++i)
        freeBuffers[i] = allBuffers[i];
    paused = false;
    PlayUnpositioned(source);
    return true;
}

void CAudioStream::Close()
{
    if (source == 0)
        return;
    if (Alive())
    {
        // Reset takes the stream's lock itself, and a std::mutex cannot be locked twice by one
        // thread, so Close must not hold it here. It also empties the queue, without which the
        // buffers could not be deleted.
        Reset();
        alDeleteSources(1, &source);
        alDeleteBuffers(ringBlocks, allBuffers);
        AudioOut::Release();
    }
    source = 0;
    freeCount = ringBlocks = 0;
}

int CAudioStream::Reclaim()
{
    // Callers hold the lock and have checked Alive. With 4 blocks, 3 of them queued and 2 played,
    // freeCount goes from 1 to 3 and the result is 1, the block still playing or waiting.
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && freeCount < ringBlocks)
    {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        freeBuffers[freeCount++] = name;
    }
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    return queued;
}

bool CAudioStream::Write(const void* pcm, size_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!Alive() || !pcm)
        return false;
    size_t frameBytes = size_t(format.BlockAlign());
    size_t frames = bytes / frameBytes;
    if (frames == 0)
        return false;
    Reclaim();
    // With every block still queued the data is refused, not waited for; the caller has to offer
    // it again later.
    if (freeCount == 0)
        return false;
    // A free buffer can be refilled at once, because OpenAL copies the samples during alBufferData
    // and the caller's memory is not needed afterwards.
    ALuint name = freeBuffers[--freeCount];
    if (format.channels == 1)
    {
        ExpandMono(static_cast<const uint8_t*>(pcm), frames, format.bitsPerSample / 8, expanded);
        alBufferData(name, AlFormat(2, format.bitsPerSample), expanded.data(), ALsizei(expanded.size()),
                     format.samplesPerSecond);
    }
    else
        alBufferData(name, AlFormat(2, format.bitsPerSample), pcm, ALsizei(frames * frameBytes),
                     format.samplesPerSecond);
    alSourceQueueBuffers(source, 1, &name);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // a stream that ran dry stops; the next block starts it again unless the owner paused it
    if (state != AL_PLAYING && !paused)
        alSourcePlay(source);
    return true;
}

int CAudioStream::Pending()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!Alive())
        return 0;
    return Reclaim();
}

void CAudioStream::Pause()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!Alive())
        return;
    // The flag is needed besides the OpenAL pause: a stream that has run dry is stopped, not
    // playing, and without the flag the next Write would start it.
    paused = true;
    alSourcePause(source);
}

void CAudioStream::Restart()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!Alive())
        return;
    // Cleared even when nothing is queued, so that the next Write starts the stream.
    paused = false;
    if (Reclaim() > 0)
        alSourcePlay(source);
}

void CAudioStream::Reset()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!Alive())
        return;
    // Stopping marks every queued block as played, which lets Reclaim take them all off the queue.
    alSourceStop(source);
    Reclaim();
    alSourcei(source, AL_BUFFER, 0);
    // every buffer is free again after the queue is dropped
    alSourceStop(source);
    paused = false;
    freeCount = ringBlocks;
    for (int i = 0; i < ringBlocks; ++i)
        freeBuffers[i] = allBuffers[i];
}
