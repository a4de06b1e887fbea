/*
 * Plays an MPEG audio stream by indexing its frames once and then decoding them by number on a
 * worker thread. Both opens end in OpenData, which fills the frame table, the format and the
 * decoder that playing and seeking rely on. Starting playback sets the position and loop bounds
 * under `decoderLock` before the thread exists; after that the thread advances the position, and
 * Seek moves it under the same lock. Stopping joins the thread first and then closes the output
 * and resets the state.
 */
#include "media/Mp3Player.h"

#include "media/AudioDevice.h"
#include "media/Mp3Stream.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace
{

const int kRingBlocks = 5;      // the buffer length is split into this many output blocks
const uint32_t kFeedWaitMs = 2; // pause of the decoding thread while the ring is full

} // namespace

CMp3Player::CMp3Player() = default;

CMp3Player::~CMp3Player()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread has to be
    // joined here.
    Close();
}

void CMp3Player::SetError(const char* text, ...)
{
    // The text is formatted into a local buffer, cut to fit, so that the lock is held just for the
    // copy.
    char formatted[sizeof(lastError)];
    va_list args;
    va_start(args, text);
    std::vsnprintf(formatted, sizeof(formatted), text, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(errorLock);
    std::memcpy(lastError, formatted, sizeof(lastError));
}

std::string CMp3Player::GetError() const
{
    // The returned string is built before the guard is released, so the text cannot change halfway
    // through the copy.
    std::lock_guard<std::mutex> guard(errorLock);
    return lastError;
}

bool CMp3Player::OpenFile(const char* path, int32_t newBufferMs)
{
    if (isOpen)
    {
        SetError("WMp3::OpenMp3File->You need to close mp3 file before open new one");
        return false;
    }
    FileSystem::EFileView opened =
        path ? FileSystem::MapFile(path, mapping) : FileSystem::FILE_VIEW_NOT_OPENED;
    if (opened == FileSystem::FILE_VIEW_NOT_OPENED)
    {
        SetError("WMp3::OpenMp3File->Can't open file: \" %s \"", path ? path : "");
        return false;
    }
    // an empty file cannot be mapped
    if (opened == FileSystem::FILE_VIEW_EMPTY)
    {
        SetError("WMp3::OpenMp3File->Can't create file mapping");
        return false;
    }
    if (opened != FileSystem::FILE_VIEW_OK)
    {
        SetError("WMp3::OpenMp3File->Can't create file view");
        return false;
    }
    data = static_cast<const uint8_t*>(mapping.data);
    dataSize = mapping.size;
    // OpenData can fail with the mapping already made, while `isOpen` is still false. Close does
    // not look at `isOpen`, so it releases the mapping in that case too.
    if (!OpenData(newBufferMs))
    {
        Close();
        return false;
    }
    return true;
}

bool CMp3Player::OpenStream(const void* memory, size_t size, int32_t newBufferMs)
{
    if (isOpen)
    {
        SetError("WMp3::OpenMp3Stream->You need to close mp3 stream before open new one");
        return false;
    }
    if (!memory || size == 0)
    {
        SetError("WMp3::OpenMp3Stream->Can't open NULL stream!");
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(memory);
    // The caller may free its memory once this returns. `data` points into `ownBlock`, which
    // therefore must not be resized while the stream is open.
    ownBlock.assign(bytes, bytes + size);
    data = ownBlock.data();
    dataSize = ownBlock.size();
    if (!OpenData(newBufferMs))
    {
        Close();
        return false;
    }
    return true;
}

// Common part of both opens: the buffer length, then the stream itself.
bool CMp3Player::OpenData(int32_t newBufferMs)
{
    if (newBufferMs < kMinimumBufferMs)
    {
        SetError("WMp3::_Open->Buffer can't be smaller than 200 ms");
        return false;
    }
    bufferMs = newBufferMs;
    SMpegHeader first;
    if (!IndexMpegFrames(data, dataSize, frames, first))
    {
        SetError("WMp3::_OpenMp3->Can't find first valid mp3 frame");
        return false;
    }
    // A stream whose single frame is the Xing/Info header indexes successfully but leaves nothing
    // to play.
    if (frames.empty())
    {
        SetError("WMp3::_OpenMp3->Invalid stream!");
        return false;
    }
    samplesPerFrame = first.samplesPerFrame;
    format.channels = first.channels;
    format.samplesPerSecond = int32_t(first.sampleRate);
    format.bitsPerSample = 16;
    // 1000 frames of 1152 samples at 44100 Hz give 1152000000 / 44100 = 26122 ms, rounded down. In
    // 32 bits the product would overflow after about 97 seconds of such sound.
    lengthMs = uint32_t(uint64_t(frames.size()) * samplesPerFrame * 1000 / first.sampleRate);
    decoder = CreateDecoder(data, dataSize, frames);
    position = 0;
    loopStart = 0;
    loopEnd = uint32_t(frames.size());
    repeatsLeft = 0;
    isOpen = true;
    SetError("%s", "");
    return true;
}

void CMp3Player::Close()
{
    // The thread reads the decoder and the stream's bytes, so it must have ended before either is
    // released.
    StopThread();
    status.store(MP3_STOPPED);
    DestroyDecoder(decoder);
    decoder = nullptr;
    FileSystem::UnmapFile(mapping);
    ownBlock.clear();
    ownBlock.shrink_to_fit();
    data = nullptr;
    dataSize = 0;
    frames.clear();
    lengthMs = 0;
    isOpen = false;
}

// Rounds down to the frame that contains the time: 1000 ms at 44100 Hz with 1152 samples per frame
// is 44100000 / 1152000, frame 38. Needs an open stream, since `samplesPerFrame` is a divisor.
uint32_t CMp3Player::FrameOfMs(uint32_t milliseconds) const
{
    return uint32_t(uint64_t(milliseconds) * uint32_t(format.samplesPerSecond) /
                    (uint64_t(1000) * samplesPerFrame));
}

bool CMp3Player::StartThread(const char* threadError)
{
    // Both values are set before the thread starts. Storing MP3_PLAYING afterwards could overwrite
    // the MP3_STOPPED of a thread that has already failed.
    stopRequested.store(false);
    status.store(MP3_PLAYING);
    try
    {
        thread = Platform::StartThread([this]() { ThreadFunc(); }, ConfiguredThreadPriority());
    }
    catch (const std::system_error&)
    {
        status.store(MP3_STOPPED);
        SetError("%s", threadError);
        return false;
    }
    return true;
}

// Must not be called with `decoderLock` held: the thread takes that lock, and the join would then
// wait forever. The output is closed after the join because the thread writes to it.
void CMp3Player::StopThread()
{
    if (thread.joinable())
    {
        stopRequested.store(true);
        thread.join();
    }
    output.Close();
}

bool CMp3Player::Play()
{
    if (!isOpen)
    {
        SetError("WMp3::Play->Strean isn't open!");
        return false;
    }
    // A thread that has played to its end is still joinable, and assigning a new thread over it
    // would end the program, so it is joined through Stop first.
    if (thread.joinable())
        Stop();
    // The new thread begins by taking this lock, so it waits until the start is complete.
    std::lock_guard<std::mutex> guard(decoderLock);
    loopStart = 0;
    loopEnd = uint32_t(frames.size());
    repeatsLeft = 0;
    DecoderSeek(decoder, position);
    return StartThread("WMp3::Play->Can't create decoding thread!");
}

bool CMp3Player::PlayLoop(uint32_t startMs, uint32_t lengthMs_, uint32_t repeats)
{
    if (!isOpen)
    {
        SetError("WMp3::PlayLoopM->Strean isn't open!");
        return false;
    }
    if (thread.joinable())
        Stop();
    uint32_t start = FrameOfMs(startMs);
    if (start >= frames.size())
    {
        SetError("WMp3::PlayLoopM->Can't seek to start of loop!");
        return false;
    }
    // the length rounds to the nearest frame, so that Length() given back covers the whole stream
    uint64_t perFrame = uint64_t(1000) * samplesPerFrame;
    // With 1000 frames of 1152 samples at 44100 Hz, Length() is 26122 ms, which is 999.98 frames.
    // Adding half a frame before dividing gives 1000, where rounding down would lose the last
    // frame.
    uint64_t lengthFrames =
        (uint64_t(lengthMs_) * uint32_t(format.samplesPerSecond) + perFrame / 2) / perFrame;
    uint64_t end = lengthFrames == 0 ? frames.size() : start + lengthFrames;
    std::lock_guard<std::mutex> guard(decoderLock);
    loopStart = start;
    loopEnd = uint32_t(end < frames.size() ? end : frames.size());
    // The first pass is not counted: 3 repeats leave 2, while 0 and 1 both play the region once.
    repeatsLeft = repeats > 1 ? repeats - 1 : 0;
    position = start;
    DecoderSeek(decoder, start);
    return StartThread("WMp3::PlayLoopM->Can't create decoding thread!");
}

bool CMp3Player::Pause()
{
    if (!isOpen)
    {
        SetError("WMp3::Pause->Strean isn't open!");
        return false;
    }
    // The thread stores its final status under this lock, so playback cannot end between the test
    // and the pause.
    std::lock_guard<std::mutex> guard(decoderLock);
    if (status.load() != MP3_PLAYING)
        return false;
    status.store(MP3_PAUSED);
    output.Pause();
    return true;
}

bool CMp3Player::Resume()
{
    if (!isOpen)
        return false;
    std::lock_guard<std::mutex> guard(decoderLock);
    if (status.load() != MP3_PAUSED)
        return false;
    status.store(MP3_PLAYING);
    output.Restart();
    return true;
}

bool CMp3Player::Stop()
{
    if (!isOpen)
        return false;
    StopThread();
    std::lock_guard<std::mutex> guard(decoderLock);
    status.store(MP3_STOPPED);
    position = 0;
    loopStart = 0;
    loopEnd = uint32_t(frames.size());
    repeatsLeft = 0;
    return true;
}

bool CMp3Player::Seek(uint32_t milliseconds)
{
    if (!isOpen)
    {
        SetError("WMp3::SeekM->Strean isn't open!");
        return false;
    }
    if (milliseconds > lengthMs)
        return false;
    // the length itself is the end of the stream
    uint32_t frame = milliseconds == lengthMs ? uint32_t(frames.size()) : FrameOfMs(milliseconds);
    std::lock_guard<std::mutex> guard(decoderLock);
    // A position at or past `loopEnd` counts as the end of the region: a running thread goes back
    // to `loopStart` if repeats are left, and otherwise finishes. Samples decoded before the seek
    // are still heard first.
    position = frame;
    DecoderSeek(decoder, frame);
    return true;
}

/*
================
CMp3Player::ThreadFunc

Decodes frame after frame into blocks of the ring and hands each full block to the output, waiting
while the ring is full (and so while paused). At the end of the loop region it goes back to the
region's start while repeats remain; at the end it lets the output play out and closes it.
================
*/
void CMp3Player::ThreadFunc()
{
    {
        std::lock_guard<std::mutex> guard(decoderLock);
        if (position >= loopEnd)
        {
            SetError("WMp3::_ThreadFunc->Stream too small");
            status.store(MP3_STOPPED);
            return;
        }
        if (!output.Open(format, kRingBlocks))
        {
            SetError("WMp3::_ThreadFunc->Can't open wave output");
            status.store(MP3_STOPPED);
            return;
        }
        // Pause may have run after the thread was started but before the output was opened, so it
        // is applied to the new output here.
        if (status.load() == MP3_PAUSED)
            output.Pause();
    }
    // Samples in one output block, all channels counted: 44100 Hz, 500 ms and stereo give 22050 /
    // 5 * 2 = 8820.
    size_t blockSamples =
        size_t(format.samplesPerSecond) * size_t(bufferMs) / 1000 / kRingBlocks * size_t(format.channels);
    std::vector<int16_t> pcm;
    pcm.reserve(blockSamples + 4096);
    bool finished = false;
    while (!stopRequested.load() && !finished)
    {
        {
            std::lock_guard<std::mutex> guard(decoderLock);
            while (pcm.size() < blockSamples && !finished)
            {
                uint32_t decoded = 0;
                bool more = position < loopEnd && DecodeNextFrame(decoder, format.channels, pcm, decoded);
                // The position follows the frame number reported by the decoder instead of being
                // counted up by one.
                if (more)
                    position = decoded + 1;
                if (!more || position >= loopEnd)
                {
                    if (repeatsLeft > 0)
                    {
                        --repeatsLeft;
                        position = loopStart;
                        DecoderSeek(decoder, loopStart);
                    }
                    else
                        finished = true;
                }
            }
        }
        size_t written = 0;
        // whole blocks only, except for the last one
        while (!stopRequested.load() &&
               (written + blockSamples <= pcm.size() || (finished && written < pcm.size())))
        {
            size_t count = std::min(blockSamples, pcm.size() - written);
            // A refused block is offered again after a short sleep. `decoderLock` is free here, so
            // Pause, Resume and Seek get through while the ring is full.
            if (output.Write(pcm.data() + written, count * sizeof(int16_t)))
                written += count;
            else
                Clock::SleepRealMs(kFeedWaitMs);
        }
        // Keeps the remainder for the next round: four stereo frames of 1152 samples make 9216
        // values, of which 8820 are written and 396 stay.
        pcm.erase(pcm.begin(), pcm.begin() + long(written));
    }
    // let the last blocks play out
    while (!stopRequested.load() && output.Pending() > 0)
        Clock::SleepRealMs(kFeedWaitMs);
    // After a requested stop, StopThread closes the output and Stop resets the position, so this
    // part handles the natural end alone.
    if (!stopRequested.load())
    {
        std::lock_guard<std::mutex> guard(decoderLock);
        output.Close();
        position = 0;
        loopStart = 0;
        loopEnd = uint32_t(frames.size());
        DecoderSeek(decoder, 0);
        status.store(MP3_STOPPED);
    }
}
