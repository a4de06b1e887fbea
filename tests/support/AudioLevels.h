// Level measurements for the sound tests, on 16-bit samples as the output writes them: loudness
// (K-weighted, with the 400 ms blocks and the -70 LUFS and -10 LU gates of ITU-R BS.1770, as the
// media generator masters the sounds), true peak (four times oversampled), samples at full scale and
// runs of equal samples at the peak (what sox's flat factor counts).
#pragma once

#include "tests/support/AudioTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace AudioLevels
{

const int kRate = 44100;
const size_t kStepFrames = kRate / 10; // blocks start every 100 ms
const size_t kStepsPerBlock = 4;       // and last 400 ms
const double kNoLoudness = -std::numeric_limits<double>::infinity();

// One biquad stage, direct form I, in doubles.
struct SBiquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double Step(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The K-weighting filter at 44.1 kHz: a high shelf of about +4 dB above 1.7 kHz, then a high-pass
// at 38 Hz.
inline std::vector<SBiquad> KWeighting()
{
    double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(M_PI * f0 / kRate);
    double vh = std::pow(10.0, gainDb / 20.0);
    double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    SBiquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(M_PI * f0 / kRate);
    a0 = 1.0 + k / q + k * k;
    SBiquad highPass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    return {shelf, highPass};
}

// K-weighted energy of each 100 ms step, summed over both channels.
inline std::vector<double> StepEnergies(const AudioTest::SStereo& sound)
{
    const size_t frames = sound.left.size();
    std::vector<double> energy(std::max(kStepsPerBlock, (frames + kStepFrames - 1) / kStepFrames), 0.0);
    for (const std::vector<int16_t>* channel : {&sound.left, &sound.right})
    {
        std::vector<SBiquad> filter = KWeighting();
        for (size_t i = 0; i < frames; ++i)
        {
            double value = (*channel)[i] / 32768.0;
            for (SBiquad& stage : filter)
                value = stage.Step(value);
            energy[i / kStepFrames] += value * value;
        }
    }
    return energy;
}

inline double BlockLufs(double meanSquare)
{
    return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : kNoLoudness;
}

// Gated loudness over the blocks that `counted` accepts (by their first step; every block when it
// is empty), in LUFS; kNoLoudness when no block passes the absolute gate.
inline double Loudness(const AudioTest::SStereo& sound, const std::function<bool(size_t step)>& counted = {})
{
    std::vector<double> energy = StepEnergies(sound);
    std::vector<double> blocks;
    for (size_t step = 0; step + kStepsPerBlock <= energy.size(); ++step)
    {
        if (counted && !counted(step))
            continue;
        double sum = 0;
        for (size_t s = step; s < step + kStepsPerBlock; ++s)
            sum += energy[s];
        double meanSquare = sum / double(kStepFrames * kStepsPerBlock);
        if (BlockLufs(meanSquare) > -70.0)
            blocks.push_back(meanSquare);
    }
    if (blocks.empty())
        return kNoLoudness;
    double mean = 0;
    for (double block : blocks)
        mean += block / double(blocks.size());
    const double relativeGate = BlockLufs(mean) - 10.0;
    double kept = 0;
    size_t count = 0;
    for (double block : blocks)
        if (BlockLufs(block) > relativeGate)
        {
            kept += block;
            ++count;
        }
    return BlockLufs(kept / double(count));
}

// The highest level between the samples, in dBTP: each channel oversampled four times by a
// Hann-windowed sinc of 16 taps a side.
inline double TruePeakDb(const AudioTest::SStereo& sound)
{
    const int factor = 4;
    const int taps = 16;
    std::vector<double> kernel[factor];
    for (int phase = 1; phase < factor; ++phase)
        for (int t = -taps + 1; t <= taps; ++t)
        {
            double x = t - double(phase) / factor; // distance from the sample to the point wanted
            double sinc = std::sin(M_PI * x) / (M_PI * x);
            double window = 0.5 + 0.5 * std::cos(M_PI * x / taps);
            kernel[phase].push_back(sinc * window);
        }
    double top = 0;
    for (const std::vector<int16_t>* channel : {&sound.left, &sound.right})
    {
        const std::vector<int16_t>& s = *channel;
        for (size_t i = 0; i < s.size(); ++i)
        {
            top = std::max(top, std::fabs(s[i] / 32768.0));
            for (int phase = 1; phase < factor; ++phase)
            {
                double value = 0;
                for (int t = -taps + 1, k = 0; t <= taps; ++t, ++k)
                {
                    long at = long(i) + t;
                    if (at >= 0 && at < long(s.size()))
                        value += kernel[phase][size_t(k)] * s[size_t(at)] / 32768.0;
                }
                top = std::max(top, std::fabs(value));
            }
        }
    }
    return top > 0 ? 20.0 * std::log10(top) : kNoLoudness;
}

// Samples at full scale (32767 or -32768, or -32767), both channels.
inline size_t FullScaleSamples(const AudioTest::SStereo& sound)
{
    size_t count = 0;
    for (const std::vector<int16_t>* channel : {&sound.left, &sound.right})
        for (int16_t value : *channel)
            count += value >= 32767 || value <= -32767;
    return count;
}

// The longest run of equal samples at a channel's peak magnitude. A smooth maximum may round its
// two middle samples to the same value; a clipped top holds for longer.
inline size_t LongestRunAtPeak(const AudioTest::SStereo& sound)
{
    size_t longest = 0;
    for (const std::vector<int16_t>* channel : {&sound.left, &sound.right})
    {
        int peak = 0;
        for (int16_t value : *channel)
            peak = std::max(peak, std::abs(int(value)));
        size_t run = 0;
        for (size_t i = 0; i < channel->size(); ++i)
        {
            const bool atPeak = peak > 0 && std::abs(int((*channel)[i])) == peak;
            run = !atPeak ? 0 : (run > 0 && (*channel)[i] == (*channel)[i - 1] ? run + 1 : 1);
            longest = std::max(longest, run);
        }
    }
    return longest;
}

} // namespace AudioLevels
