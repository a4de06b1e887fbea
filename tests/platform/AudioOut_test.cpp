#include "platform/AudioOut.h"
#include "platform/AudioOut_master.h"
#include "platform/Clock.h"
#include "tests/support/AudioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace AudioTest;

// The output opens with its first user and closes with its last.
TEST(AudioOut, OpensWithFirstUserAndClosesWithLast)
{
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_FALSE(AudioOut::IsOpen());
    ASSERT_TRUE(AudioOut::Acquire());
    EXPECT_EQ(AUDIO_OUTPUT_SILENT, AudioOut::OpenedKind());
    uint32_t generation = AudioOut::Generation();
    std::vector<int16_t> pcm = Sine(440, 0.05, 44100, 1);
    SAudioFormat mono{1, 44100, 16};
    CAudioBuffer buffer;
    ASSERT_TRUE(buffer.Create(mono, pcm.data(), pcm.size() * 2, false));
    // the silent output keeps real time
    uint64_t before = AudioOut::RenderedFrames();
    WaitMs(50);
    EXPECT_GT(AudioOut::RenderedFrames(), before + 44100 / 100);

    AudioOut::Release();
    EXPECT_TRUE(AudioOut::IsOpen()) << "the buffer still holds the output";
    buffer.Release();
    EXPECT_FALSE(AudioOut::IsOpen());

    // a buffer of a closed output does nothing
    EXPECT_FALSE(buffer.Play(false));
    ASSERT_TRUE(AudioOut::Acquire());
    EXPECT_NE(generation, AudioOut::Generation());
    AudioOut::Release();
}

TEST(AudioOut, FormatsAndPositionalBuffers)
{
    struct SCase
    {
        SAudioFormat format;
        bool supported;
    } cases[] = {
        {{1, 44100, 16}, true},  {{2, 22050, 8}, true},   {{3, 44100, 16}, false},
        {{0, 44100, 16}, false}, {{2, 44100, 24}, false}, {{2, 0, 16}, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.supported, AudioOut::IsFormatSupported(c.format))
            << c.format.channels << " " << c.format.bitsPerSample;

    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(AudioOut::Acquire());
    std::vector<int16_t> pcm = Sine(440, 0.05, 44100, 2);
    CAudioBuffer buffer;
    // positional needs the listener and mono data
    EXPECT_FALSE(buffer.Create({1, 44100, 16}, pcm.data(), pcm.size(), true));
    AudioOut::SetListenerEnabled(true);
    EXPECT_FALSE(buffer.Create({2, 44100, 16}, pcm.data(), pcm.size() * 2, true));
    EXPECT_TRUE(buffer.Create({1, 44100, 16}, pcm.data(), pcm.size(), true));
    EXPECT_TRUE(buffer.IsPositional());
    // less than one frame is nothing to play
    EXPECT_FALSE(buffer.Create({2, 44100, 16}, pcm.data(), 3, false));
    // the play cursor is kept in the caller's bytes, also for mono data widened inside
    ASSERT_TRUE(buffer.Create({1, 44100, 16}, pcm.data(), pcm.size() * 2, false));
    buffer.SetPosition(2000);
    EXPECT_EQ(2000u, buffer.GetPosition());
    AudioOut::SetListenerEnabled(false);
    buffer.Release();
    AudioOut::Release();
    EXPECT_FALSE(AudioOut::IsOpen());
}

// Blocks written to a stream come out one after the other without a gap; a stream that ran dry
// starts again with the next block.
TEST(AudioOut, StreamPlaysBlocksInOrder)
{
    CScratchFolder scratch;
    CWavRender render(scratch.File("out.wav"), MIX_BIT_EXACT);
    ASSERT_TRUE(AudioOut::Acquire());
    CAudioStream stream;
    ASSERT_TRUE(stream.Open({2, 44100, 16}, 3));
    std::vector<int16_t> counter(2 * 20000);
    for (size_t i = 0; i < counter.size() / 2; ++i)
        counter[2 * i] = counter[2 * i + 1] = int16_t(i + 1);
    const size_t blockFrames = 2000;
    for (size_t written = 0; written < counter.size() / 2;)
    {
        if (stream.Write(&counter[2 * written], blockFrames * 4))
            written += blockFrames;
        else
            WaitMs(2);
    }
    EXPECT_TRUE(WaitUntil([&]() { return stream.Pending() == 0; }, 2000));
    WaitMs(50);
    // after running dry
    ASSERT_TRUE(stream.Write(&counter[0], blockFrames * 4));
    EXPECT_TRUE(WaitUntil([&]() { return stream.Pending() == 0; }, 2000));
    WaitMs(20);
    stream.Close();
    AudioOut::Release();
    ASSERT_FALSE(AudioOut::IsOpen());
    SStereo out = render.Read();
    EXPECT_EQ(44100, out.rate);
    size_t first = 0, last = 0;
    AudibleRange(out.left, first, last);
    ASSERT_LT(first + 20000, out.left.size());
    for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(int16_t(i + 1), out.left[first + i]) << i;
    size_t again = first + 20000;
    while (again < out.left.size() && out.left[again] == 0)
        ++again;
    ASSERT_LT(again + blockFrames, out.left.size() + 1);
    EXPECT_EQ(1, out.left[again]);
    EXPECT_EQ(int16_t(blockFrames), out.left[again + blockFrames - 1]);
}

// The operator's setting sends what would reach the speakers into a WAV file.
TEST(AudioOut, WavSettingRedirectsTheSpeakers)
{
    CScratchFolder scratch;
    std::string path = scratch.File("setting.wav");
    setenv("TIDEWICK_AUDIO_WAV", path.c_str(), 1);
    AudioOut::SelectOutput(AUDIO_OUTPUT_SPEAKERS);
    bool opened = AudioOut::Acquire();
    unsetenv("TIDEWICK_AUDIO_WAV");
    ASSERT_TRUE(opened);
    EXPECT_EQ(AUDIO_OUTPUT_WAV_FILE, AudioOut::OpenedKind());
    WaitMs(30);
    AudioOut::Release();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    SStereo out;
    ASSERT_TRUE(ReadWav(path, out));
    EXPECT_EQ(44100, out.rate);
    EXPECT_GT(out.left.size(), 0u);

    // a file that cannot be made is a failure to open, with the reason
    AudioOut::SelectOutput(AUDIO_OUTPUT_WAV_FILE, scratch.File("no folder/out.wav"));
    EXPECT_FALSE(AudioOut::Acquire());
    EXPECT_NE(std::string::npos, AudioOut::LastOpenNote().find("no folder/out.wav"));
    EXPECT_FALSE(AudioOut::IsOpen());
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
}

// ---------------------------------------------------------------------------------------------
// The master stage and what the output sends

namespace
{

const int32_t kCeiling16 = int32_t(std::lround(std::pow(10.0, CAudioMaster::kCeilingDb / 20.0) * 32768.0));
const int kDelay = CAudioMaster::kLookAheadFrames - 1;

// Runs stereo float frames through a master stage in the output's block size.
std::vector<int16_t> RunMaster(CAudioMaster& master, const std::vector<float>& mix, SAudioLevels& levels)
{
    std::vector<int16_t> pcm(mix.size());
    const size_t block = 256;
    for (size_t frame = 0; frame < mix.size() / 2; frame += block)
    {
        int frames = int(std::min(block, mix.size() / 2 - frame));
        master.Process(&mix[2 * frame], &pcm[2 * frame], frames, levels);
    }
    return pcm;
}

float Random16(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return float(int32_t(seed >> 16) - 32768);
}

} // namespace

// Under the ceiling the stage only delays: at 0 dB every 16-bit sample comes out as it went in, and
// at the game's gain each one is scaled by exactly that gain; nothing is counted as limited.
TEST(AudioMaster, UnderTheCeilingItOnlyDelaysAndScales)
{
    uint32_t seed = 7;
    std::vector<float> mix(2 * 44100);
    std::vector<int16_t> in(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
    {
        // the loudest samples a 0 dB mix may carry untouched
        in[i] = int16_t(Random16(seed) * float(kCeiling16 - 1) / 32768.0f);
        mix[i] = float(in[i]) / 32768.0f;
    }
    for (double gainDb : {0.0, CAudioMaster::kDefaultGainDb})
    {
        CAudioMaster master;
        master.Reset(gainDb);
        SAudioLevels levels;
        std::vector<int16_t> out = RunMaster(master, mix, levels);
        const float gain = float(std::pow(10.0, gainDb / 20.0));
        for (size_t i = 0; i < 2 * size_t(kDelay); ++i)
            ASSERT_EQ(0, out[i]) << i;
        for (size_t i = 0; i + 2 * size_t(kDelay) < out.size(); ++i)
        {
            long expected = gainDb == 0.0 ? in[i] : std::lrint(mix[i] * gain * 32768.0f);
            ASSERT_EQ(expected, out[i + 2 * size_t(kDelay)]) << gainDb << " dB at " << i;
        }
        EXPECT_EQ(0u, levels.limitedFrames);
        EXPECT_EQ(0u, levels.clipped);
        EXPECT_EQ(0u, levels.overs);
        EXPECT_EQ(1.0f, levels.deepestGain);
        EXPECT_EQ(44100u, levels.frames);
    }
}

// Whatever piles up on a quiet bed (sixteen loud tones in phase, a square wave far over full scale,
// one lone spike), the samples sent out stay under the ceiling; the bed dips only while the pile
// lasts and comes back to exactly its own samples afterwards.
TEST(AudioMaster, PileUpsStayUnderTheCeilingAndTheBedComesBack)
{
    struct SCase
    {
        const char* name;
        std::function<float(size_t frame)> pile; // added from 1.0 s to 1.5 s
    } cases[] = {
        {"16 tones in phase",
         [](size_t i) { return 16 * 0.7f * float(std::sin(2 * M_PI * 700.0 * i / 44100)); }},
        {"square at +12 dB", [](size_t i) { return (i / 50) % 2 ? 4.0f : -4.0f; }},
        {"one spike", [](size_t i) { return i == 44100 + 100 ? 8.0f : 0.0f; }},
    };
    const size_t frames = 4 * 44100;
    auto bed = [](size_t i) { return 0.1f * float(std::sin(2 * M_PI * 110.0 * i / 44100)); };
    for (const SCase& c : cases)
    {
        std::vector<float> mix(2 * frames);
        for (size_t i = 0; i < frames; ++i)
        {
            float value = bed(i) + (i >= 44100 && i < 44100 * 3 / 2 ? c.pile(i) : 0.0f);
            mix[2 * i] = mix[2 * i + 1] = value;
        }
        CAudioMaster master;
        master.Reset(0.0);
        SAudioLevels levels;
        std::vector<int16_t> out = RunMaster(master, mix, levels);

        EXPECT_EQ(0u, levels.clipped) << c.name;
        EXPECT_LE(levels.peak, kCeiling16) << c.name;
        EXPECT_GT(levels.overs, 0u) << c.name;
        EXPECT_LT(levels.deepestGain, 0.5f) << c.name;
        // untouched until the look-ahead before the pile, and from two seconds after it
        for (size_t i = 0; i < frames; ++i)
        {
            const bool untouched = i + size_t(kDelay) < 44100 || i >= 44100 * 7 / 2;
            if (!untouched)
                continue;
            ASSERT_EQ(std::lrint(mix[2 * i] * 32768.0f), out[2 * (i + size_t(kDelay))])
                << c.name << " at " << i;
            if (i + size_t(kDelay) + 1 >= frames)
                break;
        }
    }
}

// The WAV-file output keeps the process clock's pace: under the virtual clock nothing is rendered
// while time stands still, and a second of virtual time is a second of sound, rendered by CatchUp.
TEST(AudioOut, WavFileFollowsTheProcessClock)
{
    CScratchFolder scratch;
    CWavRender render(scratch.File("clock.wav"));
    Clock::UseVirtualClock(true);
    ASSERT_TRUE(AudioOut::Acquire());
    ASSERT_TRUE(AudioOut::CatchUp(2000));
    uint64_t start = AudioOut::RenderedFrames();
    WaitMs(60);
    EXPECT_EQ(start, AudioOut::RenderedFrames()) << "rendered while the clock stood still";
    for (int step = 0; step < 25; ++step)
    {
        Clock::AdvanceVirtualClockMs(40);
        ASSERT_TRUE(AudioOut::CatchUp(2000));
        // caught up: at most one block short of the clock
        uint64_t due = uint64_t(step + 1) * 40 * 44100 / 1000;
        ASSERT_LE(AudioOut::RenderedFrames() - start, due);
        ASSERT_GT(AudioOut::RenderedFrames() - start + 256, due);
    }
    AudioOut::Release();
    Clock::UseVirtualClock(false);
    EXPECT_TRUE(AudioOut::CatchUp(10)) << "nothing to wait for once closed";
    SStereo out = render.Read();
    EXPECT_NEAR(44100.0, double(out.left.size()), 256.0 + double(start));
}

// Every output meters what it sends, the speakers as well as a file, and with TIDEWICK_AUDIO_LEVELS
// set a closing output prints it.
TEST(AudioOut, OutputsMeterWhatTheySendAndReportOnRequest)
{
    CScratchFolder scratch;
    std::vector<int16_t> pcm = Sine(440, 0.3, 44100, 2, 16384); // -6 dBFS
    const double expectedPeak =
        *std::max_element(pcm.begin(), pcm.end()) * std::pow(10.0, CAudioMaster::kDefaultGainDb / 20.0);
    struct SCase
    {
        EAudioOutputKind kind;
        std::string path;
    } cases[] = {{AUDIO_OUTPUT_WAV_FILE, scratch.File("levels.wav")}, {AUDIO_OUTPUT_SPEAKERS, ""}};
    for (const SCase& c : cases)
    {
        AudioOut::SelectOutput(c.kind, c.path);
        setenv("TIDEWICK_AUDIO_LEVELS", "1", 1);
        testing::internal::CaptureStderr();
        bool opened = AudioOut::Acquire();
        EAudioOutputKind kind = AudioOut::OpenedKind();
        if (opened)
        {
            CAudioBuffer buffer;
            EXPECT_TRUE(buffer.Create({2, 44100, 16}, pcm.data(), pcm.size() * 2, false));
            EXPECT_TRUE(buffer.Play(false));
            EXPECT_TRUE(WaitUntil([&]() { return !buffer.IsPlaying(); }, 3000));
            WaitMs(60);
            buffer.Release();
            AudioOut::Release();
        }
        std::string printed = testing::internal::GetCapturedStderr();
        unsetenv("TIDEWICK_AUDIO_LEVELS");
        AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
        ASSERT_TRUE(opened);
        if (c.kind == AUDIO_OUTPUT_SPEAKERS && kind != AUDIO_OUTPUT_SPEAKERS)
        {
            std::printf("no sound device here: the speakers' meters are not tried\n");
            continue;
        }
        SAudioLevels levels = AudioOut::Levels();
        EXPECT_NEAR(expectedPeak, double(levels.peak), 1.0) << c.kind;
        EXPECT_EQ(0u, levels.clipped);
        EXPECT_EQ(0u, levels.limitedFrames);
        EXPECT_GE(double(levels.frames), 0.3 * 44100);
        const std::string where = c.kind == AUDIO_OUTPUT_WAV_FILE ? c.path : "the speakers";
        EXPECT_NE(std::string::npos, printed.find("sound levels of " + where + ": ")) << printed;
        EXPECT_NE(std::string::npos, printed.find(AudioOut::DescribeLevels(levels))) << printed;
        EXPECT_NE(std::string::npos, printed.find(", 0 samples at full scale;")) << printed;
    }
}
