// Helpers for the audio tests: WAV files made in memory, the rendered output read back, and a few
// measurements on it (levels: AudioLevels.h). Every audio test renders into a WAV file (or the silent
// output), never to the speakers, so the tests run the same on a machine without a sound card.
#pragma once

#include "platform/AudioOut.h"
#include "platform/Clock.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace AudioTest
{

inline void PutLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// A PCM WAV file of 16-bit samples (interleaved); formatChunkSize 16 or 18 (with extension size 0).
inline std::vector<uint8_t> MakeWav(const std::vector<int16_t>& samples, int channels, int rate,
                                    uint32_t formatChunkSize = 16)
{
    std::vector<uint8_t> out;
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLe32(out, 4 + 8 + formatChunkSize + 8 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe32(out, formatChunkSize);
    PutLe16(out, 1);
    PutLe16(out, uint16_t(channels));
    PutLe32(out, uint32_t(rate));
    PutLe32(out, uint32_t(rate * channels * 2));
    PutLe16(out, uint16_t(channels * 2));
    PutLe16(out, 16);
    for (uint32_t i = 16; i < formatChunkSize; ++i)
        out.push_back(0);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe32(out, dataBytes);
    for (int16_t sample : samples)
        PutLe16(out, uint16_t(sample));
    return out;
}

// The same as 8-bit unsigned PCM (the samples are taken to their top 8 bits).
inline std::vector<uint8_t> MakeWav8(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> out =
        MakeWav(std::vector<int16_t>(samples.size() / 2 + samples.size() % 2), channels, rate);
    uint32_t dataBytes = uint32_t(samples.size());
    out.resize(44);
    for (int i = 0; i < 4; ++i)
    {
        out[4 + size_t(i)] = uint8_t((36 + dataBytes) >> (8 * i));
        out[28 + size_t(i)] = uint8_t(uint32_t(rate * channels) >> (8 * i));
        out[40 + size_t(i)] = uint8_t(dataBytes >> (8 * i));
    }
    out[32] = uint8_t(channels);
    out[33] = 0;
    out[34] = 8;
    for (int16_t sample : samples)
        out.push_back(uint8_t((sample >> 8) + 128));
    return out;
}

inline std::vector<int16_t> Sine(double frequency, double seconds, int rate, int channels,
                                 double amplitude = 12000)
{
    size_t frames = size_t(seconds * rate);
    std::vector<int16_t> samples(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
    {
        int16_t value = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * double(i) / rate)));
        for (int c = 0; c < channels; ++c)
            samples[i * size_t(channels) + size_t(c)] = value;
    }
    return samples;
}

// Mono samples counting 1, 2, 3 ... so that the output shows which part of a sound was played.
inline std::vector<int16_t> Counter(size_t frames)
{
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = int16_t(i + 1);
    return samples;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SStereo
{
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    int rate = 0;
};

// Reads a canonical 16-bit WAV (as the renderer and lame write them; mono is read into both sides).
inline bool ReadWav(const std::string& path, SStereo& out)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return false;
    size_t at = 12;
    int channels = 0;
    while (at + 8 <= bytes.size())
    {
        uint32_t size =
            bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | uint32_t(bytes[at + 7]) << 24;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0)
        {
            channels = bytes[at + 10] | bytes[at + 11] << 8;
            out.rate = int(bytes[at + 12] | bytes[at + 13] << 8 | bytes[at + 14] << 16);
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            size_t end = std::min(bytes.size(), at + 8 + size);
            for (size_t i = at + 8; i + 2 * size_t(channels) <= end; i += 2 * size_t(channels))
            {
                int16_t left = int16_t(bytes[i] | bytes[i + 1] << 8);
                int16_t right = channels > 1 ? int16_t(bytes[i + 2] | bytes[i + 3] << 8) : left;
                out.left.push_back(left);
                out.right.push_back(right);
            }
            return channels > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Index of the first and one past the last sample that is not zero; first == last when silent.
inline void AudibleRange(const std::vector<int16_t>& samples, size_t& first, size_t& last)
{
    first = 0;
    while (first < samples.size() && samples[first] == 0)
        ++first;
    last = samples.size();
    while (last > first && samples[last - 1] == 0)
        --last;
}

// Frequency from the rising zero crossings between first and last.
inline double Frequency(const std::vector<int16_t>& samples, size_t first, size_t last, int rate)
{
    long crossings = 0;
    size_t firstCrossing = 0;
    size_t lastCrossing = 0;
    for (size_t i = first + 1; i < last; ++i)
    {
        if (samples[i - 1] < 0 && samples[i] >= 0)
        {
            if (crossings == 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * rate / double(lastCrossing - firstCrossing);
}

inline double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// How a rendering mixes: as the game does (with the master gain), or at unity gain, so that sounds
// under the limiter's ceiling come out bit for bit for tests that follow samples one by one.
enum EMixGain
{
    MIX_AS_PLAYED,
    MIX_BIT_EXACT,
};

// Renders into `path` for the life of the object; the output goes back to silent and the master
// gain to the game's afterwards.
class CWavRender
{
public:
    explicit CWavRender(const std::string& wavPath, EMixGain gain = MIX_AS_PLAYED) : path(wavPath)
    {
        AudioOut::SelectOutput(AUDIO_OUTPUT_WAV_FILE, path);
        AudioOut::SetMasterGainDb(gain == MIX_BIT_EXACT ? 0.0 : CAudioMaster::kDefaultGainDb);
    }
    ~CWavRender()
    {
        AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
        AudioOut::SetMasterGainDb(CAudioMaster::kDefaultGainDb);
    }
    // Reads what was rendered; the output must be closed by then.
    SStereo Read() const
    {
        SStereo out;
        ReadWav(path, out);
        return out;
    }
    std::string path;
};

// Waits real time (the mixer keeps real time whatever clock is installed).
inline void WaitMs(uint32_t milliseconds)
{
    Clock::SleepRealMs(milliseconds);
}

template <typename Predicate> bool WaitUntil(Predicate done, uint32_t timeoutMs)
{
    for (uint32_t waited = 0; waited < timeoutMs; waited += 2)
    {
        if (done())
            return true;
        Clock::SleepRealMs(2);
    }
    return done();
}

} // namespace AudioTest
