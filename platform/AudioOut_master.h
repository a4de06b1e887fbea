// The master stage of the sound output: what every mixed block passes through on its way to the
// speakers or the WAV file. The mixer sums the sounds at their own volumes; this stage turns the sum
// down by the master gain, which leaves headroom for sounds that peak together, and a look-ahead
// limiter then holds whatever still reaches the ceiling under it, so that the 16-bit samples sent out
// never reach full scale, however many sounds play at once. It also meters what passes.
//
// Below the ceiling the limiter is exactly transparent (a gain of 1.0, so with a master gain of 0 dB
// 16-bit sounds come out bit for bit); it only delays everything by its look-ahead. When it has to
// act it turns the gain down smoothly over the look-ahead, before the peak arrives, and lets it come
// back over a fifth of a second, so that a burst of effects dips the music briefly instead of making
// it pump or crackle.
//
// Owned by the sound output (platform/AudioOut), which runs one instance on its render thread; the
// tests feed it chosen samples directly.
#pragma once

#include <cstdint>
#include <vector>

// What passed through the master stage since it was reset.
struct SAudioLevels
{
    uint64_t frames = 0;        // stereo frames sent out
    float mixPeak = 0.0f;       // highest sample of the mix after the master gain (1.0 = full scale)
    uint64_t overs = 0;         // samples of the mix beyond full scale: what would have clipped
    int32_t peak = 0;           // highest sample sent out, 16-bit magnitude (0 .. 32768)
    uint64_t clipped = 0;       // samples sent out at full scale (32767 or -32768)
    uint64_t limitedFrames = 0; // frames the limiter turned down
    float deepestGain = 1.0f;   // the lowest gain of the limiter (1.0 = never acted)
    double sumSquares = 0.0;    // of the samples sent out, in 16-bit steps, for their RMS
};

class CAudioMaster
{
public:
    static constexpr double kDefaultGainDb = -6.0; // the master gain of the game's mix
    static constexpr double kCeilingDb = -1.0;     // the limiter holds the mix under this
    static constexpr int kLookAheadFrames = 221;   // the window, 5 ms; the delay is one frame less
    static constexpr double kReleaseSeconds = 0.2; // time constant of the gain coming back
    static constexpr int kRate = 44100;            // frames per second

    CAudioMaster() { Reset(kDefaultGainDb); }

    // Empties the look-ahead and the meters and sets the master gain.
    void Reset(double gainDb);
    // Changes the master gain from the next frame on.
    void SetGainDb(double gainDb);
    double GainDb() const { return gainDb; }

    // Takes `frames` stereo frames of the mix (floats, 1.0 = full scale) and gives as many 16-bit
    // frames out, delayed by kLookAheadFrames - 1 frames; meters both into `levels`.
    void Process(const float* mix, int16_t* pcm, int frames, SAudioLevels& levels);

private:
    // The smallest gain the limiter needs over the look-ahead window, once the frame needing
    // `needed` has come in as frame `at`.
    float WindowMinimum(uint64_t at, float needed);

    double gainDb = kDefaultGainDb;
    float gain = 1.0f;               // master gain, linear
    float ceiling = 1.0f;            // linear
    double releaseStep = 0.0;        // share of the way back to the needed gain taken each frame
    uint64_t frameCount = 0;         // frames taken in so far
    std::vector<float> delay;        // look-ahead ring, stereo interleaved
    std::vector<uint64_t> minimumAt; // sliding minimum: frame numbers, oldest first
    std::vector<float> minimumGain;  // and their gains, rising from the first
    int minimumFirst = 0;            // ring position of the oldest entry
    int minimumCount = 0;            // entries held
    double envelope = 1.0;           // the needed gain with its slow return
    std::vector<double> smoothing;   // the envelope over the look-ahead window (ring)
    double smoothingSum = 0.0;       // their sum
    int belowUnity = 0;              // entries of the window under 1.0
};
