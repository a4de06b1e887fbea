// The game's own sounds piled up at once through the real output: the music looping, then sixteen
// bubbles and the pirate's voice all started in the same frame, more than the game ever plays
// together. Rendered into a WAV file on the virtual clock, frame by frame, so that every run mixes
// the same samples. Skips when the media set was not built.
#include "media/AudioDevice.h"
#include "media/Sound.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"
#include "tests/support/AudioLevels.h"
#include "tests/support/BuiltMediaSet.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace AudioTest;

namespace
{

const int kFrameMs = 40; // the game's frame at 25 frames a second

std::string Staged(const std::string& name)
{
    return (BuiltMediaSet::Stage() / "qpk" / name).string();
}

// Lets `ms` of virtual time pass a frame at a time, the recording keeping up with each frame.
void Frames(int ms)
{
    for (int passed = 0; passed < ms; passed += kFrameMs)
    {
        Clock::AdvanceVirtualClockMs(kFrameMs);
        ASSERT_TRUE(AudioOut::CatchUp(5000));
    }
}

// Nine seconds of the music looping; with `pile`, at three seconds sixteen bubbles (each of the
// four bubble sounds four times over) and the voice "Avast" start together. Returns the rendering.
SStereo Render(const std::string& path, bool pile)
{
    SStereo out;
    CWavRender render(path);
    Clock::UseVirtualClock(true);
    EXPECT_TRUE(audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND));
    {
        CSound music;
        CSound voice;
        std::vector<std::unique_ptr<CSound>> bubbles;
        EXPECT_TRUE(music.Load(Staged("Drum and Bass.wav").c_str(), ""));
        EXPECT_TRUE(voice.Load(Staged("Avast.wav").c_str(), ""));
        for (int i = 0; i < 16; ++i)
        {
            bubbles.push_back(std::make_unique<CSound>());
            EXPECT_TRUE(
                bubbles.back()->Load(Staged("bubble" + std::to_string(i % 4 + 1) + ".wav").c_str(), ""));
        }
        EXPECT_TRUE(AudioOut::CatchUp(5000));
        EXPECT_TRUE(music.PlayLooped());
        Frames(3000);
        if (pile)
        {
            for (auto& bubble : bubbles)
                EXPECT_TRUE(bubble->Play());
            EXPECT_TRUE(voice.Play());
        }
        Frames(6000);
        music.Stop();
    }
    audioDevice.Stop();
    Clock::UseVirtualClock(false);
    EXPECT_FALSE(AudioOut::IsOpen());
    return render.Read();
}

} // namespace

// Far more than the game ever plays at once stays under full scale: the limiter holds the pile under
// its ceiling. The music does not pump: up to the pile and from two seconds after the voice ends it
// is sample for sample the music played alone, so the limiter dipped it only while the pile lasted.
TEST(SoundMix, SixteenBubblesTheMusicAndAVoiceAtOnceNeverReachFullScale)
{
    std::string password;
    if (!BuiltMediaSet::Available(password))
        GTEST_SKIP() << "media set not built (cmake --build build --target media)";
    CScratchFolder scratch;
    SStereo alone = Render(scratch.File("music.wav"), false);
    SAudioLevels aloneLevels = AudioOut::Levels();
    SStereo piled = Render(scratch.File("pile.wav"), true);
    SAudioLevels piledLevels = AudioOut::Levels();
    std::printf("music alone: %s\nwith the pile: %s\n", AudioOut::DescribeLevels(aloneLevels).c_str(),
                AudioOut::DescribeLevels(piledLevels).c_str());

    ASSERT_GE(piled.left.size(), size_t(8.9 * 44100));
    ASSERT_EQ(alone.left.size(), piled.left.size());
    EXPECT_EQ(0u, aloneLevels.limitedFrames) << "the music alone must never need the limiter";
    EXPECT_GT(piledLevels.overs, 0u) << "the pile is meant to go over full scale before the limiter";
    EXPECT_EQ(0u, AudioLevels::FullScaleSamples(piled));
    EXPECT_LE(piledLevels.peak, int32_t(32768 * std::pow(10.0, CAudioMaster::kCeilingDb / 20.0)) + 1);

    // the pile starts with the render block under way at 3 s, and the limiter turns the gain down
    // a look-ahead before it arrives
    const size_t pileAt = 3 * 44100 - 256 - CAudioMaster::kLookAheadFrames;
    const size_t settled = pileAt + size_t((2.66 + 2.0) * 44100); // the voice's length, then two seconds
    for (size_t i = 0; i < piled.left.size(); ++i)
    {
        if (i >= pileAt && i < settled)
            continue;
        ASSERT_EQ(alone.left[i], piled.left[i]) << "at " << double(i) / 44100 << " s";
        ASSERT_EQ(alone.right[i], piled.right[i]) << "at " << double(i) / 44100 << " s";
    }
    EXPECT_LT(piledLevels.limitedFrames, settled - pileAt);
}
