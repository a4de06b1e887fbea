#include "platform/AudioOut_master.h"

#include <algorithm>
#include <cmath>

namespace
{

float DbToGain(double db)
{
    return float(std::pow(10.0, db / 20.0));
}

// The envelope counts as back at unity this close to it (its return is exponential and would
// otherwise stop a rounding step short of 1.0 for ever).
const double kUnitySnap = 1e-4;

} // namespace

void CAudioMaster::Reset(double newGainDb)
{
    SetGainDb(newGainDb);
    ceiling = DbToGain(kCeilingDb);
    releaseStep = 1.0 - std::exp(-1.0 / (kReleaseSeconds * kRate));
    frameCount = 0;
    delay.assign(size_t(2 * kLookAheadFrames), 0.0f);
    minimumAt.assign(size_t(kLookAheadFrames), 0);
    minimumGain.assign(size_t(kLookAheadFrames), 1.0f);
    minimumFirst = minimumCount = 0;
    envelope = 1.0;
    smoothing.assign(size_t(kLookAheadFrames), 1.0);
    smoothingSum = double(kLookAheadFrames);
    belowUnity = 0;
}

void CAudioMaster::SetGainDb(double newGainDb)
{
    gainDb = newGainDb;
    gain = newGainDb == 0.0 ? 1.0f : DbToGain(newGainDb);
}

/*
================
CAudioMaster::WindowMinimum

The usual sliding minimum: entries are kept in frame order with rising gains, so the first one is
the window's minimum; a new gain removes every later entry that is not smaller than it, and the
first entry leaves once it is a whole window old.
================
*/
float CAudioMaster::WindowMinimum(uint64_t at, float needed)
{
    const int capacity = kLookAheadFrames;
    while (minimumCount > 0 && minimumGain[size_t((minimumFirst + minimumCount - 1) % capacity)] >= needed)
        --minimumCount;
    if (minimumCount > 0 && minimumAt[size_t(minimumFirst)] + uint64_t(kLookAheadFrames) <= at)
    {
        minimumFirst = (minimumFirst + 1) % capacity;
        --minimumCount;
    }
    int last = (minimumFirst + minimumCount) % capacity;
    minimumAt[size_t(last)] = at;
    minimumGain[size_t(last)] = needed;
    ++minimumCount;
    return minimumGain[size_t(minimumFirst)];
}

/*
================
CAudioMaster::Process

Per frame: the gain the frame coming in needs to stay under the ceiling; the smallest such gain over
the look-ahead window; an envelope that follows it down at once and back up slowly; and the
envelope's mean over the window, which is the gain applied to the frame leaving the window. Every
value that mean is taken over is at most the gain needed by the leaving frame (each one has seen it
in its window), so the frame leaving never passes the ceiling, and the gain glides down over the
look-ahead instead of jumping.
================
*/
void CAudioMaster::Process(const float* mix, int16_t* pcm, int frames, SAudioLevels& levels)
{
    for (int i = 0; i < frames; ++i)
    {
        const float left = mix[2 * i] * gain;
        const float right = mix[2 * i + 1] * gain;
        const float level = std::max(std::fabs(left), std::fabs(right));
        levels.mixPeak = std::max(levels.mixPeak, level);
        levels.overs += uint64_t(std::fabs(left) > 1.0f) + uint64_t(std::fabs(right) > 1.0f);
        const float needed = level > ceiling ? ceiling / level : 1.0f;

        const float windowMinimum = WindowMinimum(frameCount, needed);
        if (windowMinimum < envelope)
            envelope = windowMinimum;
        else
        {
            envelope += (windowMinimum - envelope) * releaseStep;
            if (windowMinimum == 1.0f && envelope > 1.0 - kUnitySnap)
                envelope = 1.0;
        }
        const size_t slot = size_t(frameCount % uint64_t(kLookAheadFrames));
        belowUnity += (envelope < 1.0 ? 1 : 0) - (smoothing[slot] < 1.0 ? 1 : 0);
        smoothingSum += envelope - smoothing[slot];
        smoothing[slot] = envelope;
        // a window all at unity is exactly unity, whatever the running sum has gathered in rounding
        const float applied = belowUnity == 0 ? 1.0f : float(smoothingSum / kLookAheadFrames);
        if (belowUnity == 0)
            smoothingSum = double(kLookAheadFrames);

        // the new frame takes the place of the one that left last, and the oldest one leaves: the
        // first frame of the window the applied gain was taken over
        delay[2 * slot] = left;
        delay[2 * slot + 1] = right;
        ++frameCount;
        const size_t oldest = size_t(frameCount % uint64_t(kLookAheadFrames));
        const float outLeft = delay[2 * oldest] * applied;
        const float outRight = delay[2 * oldest + 1] * applied;

        const float out[2] = {outLeft, outRight};
        for (int c = 0; c < 2; ++c)
        {
            long value = std::lrint(out[c] * 32768.0f);
            value = value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
            pcm[2 * i + c] = int16_t(value);
            const int32_t magnitude = int32_t(value < 0 ? -value : value);
            levels.peak = std::max(levels.peak, magnitude);
            levels.clipped += uint64_t(value >= 32767 || value <= -32767);
            levels.sumSquares += double(value) * double(value);
        }
        if (applied < 1.0f)
        {
            ++levels.limitedFrames;
            levels.deepestGain = std::min(levels.deepestGain, applied);
        }
        ++levels.frames;
    }
}
