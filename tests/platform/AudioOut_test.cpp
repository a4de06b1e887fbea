#include "platform/AudioOut.h"
#include "tests/media/AudioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    CWavRender render(scratch.File("out.wav"));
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
