#include "media/AudioDevice.h"
#include "media/Mp3Player.h"
#include "media/Sound.h"
#include "tests/support/AudioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace AudioTest;

namespace
{

// Made with lame 3.100 from a 0.5 s stereo sine (440 Hz left, 660 Hz right, 44.1 kHz) at 128 kbit/s,
// and what `lame --decode` makes of it (encoder delay and padding removed).
const std::string kFixtures = std::string(TIDEWICK_SOURCE_DIR) + "/tests/media/fixtures/";
const std::string kMp3 = kFixtures + "sine440_660.mp3";
const std::string kLameDecoded = kFixtures + "sine440_660_lame_decoded.wav";

// The largest difference between `heard` from `offset` on and `reference`, both channels.
int MaxDifference(const SStereo& heard, size_t offset, const SStereo& reference)
{
    int worst = 0;
    for (size_t i = 0; i < reference.left.size(); ++i)
    {
        size_t at = offset + i;
        int left = at < heard.left.size() ? heard.left[at] : 0;
        int right = at < heard.right.size() ? heard.right[at] : 0;
        worst = std::max(worst, std::abs(left - reference.left[i]));
        worst = std::max(worst, std::abs(right - reference.right[i]));
    }
    return worst;
}

// Finds where the reference sits in what was heard (the decoder's own delay and the encoder's
// padding come first) and returns the largest difference there.
int BestAlignedDifference(const SStereo& heard, const SStereo& reference, size_t& bestOffset)
{
    int best = 1 << 30;
    size_t first = 0, last = 0;
    AudibleRange(heard.left, first, last);
    size_t from = first > 4000 ? first - 4000 : 0;
    for (size_t offset = from; offset < first + 4000 && offset < heard.left.size(); ++offset)
    {
        // a cheap look at the first samples before the whole comparison
        bool close = true;
        for (size_t i = 100; i < 140 && close; ++i)
            close =
                offset + i < heard.left.size() && std::abs(heard.left[offset + i] - reference.left[i]) <= 2;
        if (!close)
            continue;
        int difference = MaxDifference(heard, offset, reference);
        if (difference < best)
        {
            best = difference;
            bestOffset = offset;
        }
    }
    return best;
}

SStereo ReadReference()
{
    SStereo reference;
    EXPECT_TRUE(ReadWav(kLameDecoded, reference));
    EXPECT_EQ(22050u, reference.left.size());
    return reference;
}

class Mp3 : public ::testing::Test
{
protected:
    void SetUp() override { AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT); }
    CScratchFolder scratch;
};

} // namespace

// The decoded stream matches lame's own decoder to one step of 16 bits, once aligned.
TEST_F(Mp3, DecodesLikeLame)
{
    SStereo reference = ReadReference();
    CWavRender render(scratch.File("out.wav"), MIX_BIT_EXACT);
    ASSERT_TRUE(audioDevice.Create(2));
    {
        CSound sound;
        ASSERT_TRUE(sound.Load(kMp3.c_str(), ""));
        EXPECT_EQ(SOUND_MP3, sound.kind);
        ASSERT_TRUE(sound.player);
        EXPECT_EQ(2, sound.player->Format().channels);
        EXPECT_EQ(44100, sound.player->Format().samplesPerSecond);
        // 22 frames of 1152 samples after lame's Info frame
        EXPECT_NEAR(500.0, double(sound.player->Length()), 80.0);
        ASSERT_TRUE(sound.Play());
        EXPECT_TRUE(sound.IsPlaying());
        EXPECT_TRUE(WaitUntil([&]() { return !sound.IsPlaying(); }, 3000));
        WaitMs(20);
    }
    audioDevice.Stop();
    SStereo heard = render.Read();
    size_t offset = 0;
    EXPECT_LE(BestAlignedDifference(heard, reference, offset), 1);
    EXPECT_GT(Rms(heard.left), 1000.0);
}

// A mono MPEG-2 stream at half the mix rate is heard on both sides at its pitch and length.
TEST_F(Mp3, MonoAtAnotherRateKeepsPitchAndLength)
{
    CWavRender render(scratch.File("out.wav"));
    ASSERT_TRUE(audioDevice.Create(3));
    uint32_t lengthMs = 0;
    {
        CSound sound;
        ASSERT_TRUE(sound.Load((kFixtures + "sine1000_mono22k.mp3").c_str(), ""));
        EXPECT_EQ(1, sound.player->Format().channels);
        EXPECT_EQ(22050, sound.player->Format().samplesPerSecond);
        lengthMs = sound.player->Length();
        ASSERT_TRUE(sound.Play());
        EXPECT_TRUE(WaitUntil([&]() { return !sound.IsPlaying(); }, 3000));
        WaitMs(20);
    }
    audioDevice.Stop();
    SStereo heard = render.Read();
    EXPECT_EQ(heard.left, heard.right);
    size_t first = 0, last = 0;
    AudibleRange(heard.left, first, last);
    // the sine lasts 0.4 s; the encoder's delay and padding make the stream a few frames of 576 longer
    EXPECT_GE(lengthMs, 400u);
    EXPECT_LE(lengthMs, 400u + 4 * 27);
    EXPECT_NEAR(lengthMs / 1000.0, double(last - first) / 44100, 0.027);
    EXPECT_NEAR(1000.0, Frequency(heard.left, first + 2000, last - 2000, 44100), 5.0);
    // heard through the mix's master gain
    EXPECT_GT(Rms(heard.left), 5000.0 * std::pow(10.0, AudioOut::MasterGainDb() / 20.0));
}

// Paused and resumed (by the sound's Play), the stream goes on where it stopped: the two parts put
// together are the whole decode.
TEST_F(Mp3, PauseThenPlayResumes)
{
    SStereo reference = ReadReference();
    CWavRender render(scratch.File("out.wav"), MIX_BIT_EXACT);
    ASSERT_TRUE(audioDevice.Create(2));
    {
        CSound sound;
        ASSERT_TRUE(sound.Load(kMp3.c_str(), ""));
        ASSERT_TRUE(sound.Play());
        WaitMs(200);
        ASSERT_TRUE(sound.Pause());
        EXPECT_FALSE(sound.IsPlaying());
        EXPECT_EQ(MP3_PAUSED, sound.player->Status());
        WaitMs(150);
        ASSERT_TRUE(sound.Play());
        EXPECT_EQ(MP3_PLAYING, sound.player->Status());
        EXPECT_TRUE(WaitUntil([&]() { return !sound.IsPlaying(); }, 3000));
        WaitMs(20);
    }
    audioDevice.Stop();
    SStereo heard = render.Read();
    // cut the pause out: the longest run of silence inside the sound
    size_t first = 0, last = 0;
    AudibleRange(heard.left, first, last);
    size_t gapStart = 0, gapLength = 0;
    for (size_t i = first; i < last;)
    {
        size_t j = i;
        while (j < last && heard.left[j] == 0 && heard.right[j] == 0)
            ++j;
        if (j - i > gapLength)
        {
            gapStart = i;
            gapLength = j - i;
        }
        i = j + 1;
    }
    ASSERT_GT(gapLength, size_t(44100 / 10)) << "no pause heard";
    heard.left.erase(heard.left.begin() + long(gapStart), heard.left.begin() + long(gapStart + gapLength));
    heard.right.erase(heard.right.begin() + long(gapStart), heard.right.begin() + long(gapStart + gapLength));
    size_t offset = 0;
    EXPECT_LE(BestAlignedDifference(heard, reference, offset), 1);
}

// A loop region plays the asked number of times back to back; PlayLooped keeps going until stopped.
TEST_F(Mp3, LoopsRepeatAndPlayLoopedGoesOnUntilStopped)
{
    CWavRender render(scratch.File("out.wav"));
    ASSERT_TRUE(AudioOut::Acquire());
    CMp3Player player;
    ASSERT_TRUE(player.OpenFile(kMp3.c_str(), 500));
    uint32_t length = player.Length();
    ASSERT_TRUE(player.PlayLoop(0, length, 3));
    EXPECT_TRUE(WaitUntil([&]() { return player.Status() == MP3_STOPPED; }, 5000));
    WaitMs(20);
    player.Close();
    AudioOut::Release();
    SStereo heard = render.Read();
    size_t first = 0, last = 0;
    AudibleRange(heard.left, first, last);
    double heardMs = double(last - first) * 1000 / 44100;
    // three times the stream, less the decoder's start-up delay of the first pass
    EXPECT_NEAR(3.0 * length, heardMs, 30.0);

    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(audioDevice.Create(2));
    // from memory, as archive members come
    std::vector<uint8_t> bytes = ReadBytes(kMp3);
    CSound sound;
    ASSERT_TRUE(sound.LoadFromBytes("data.qpk::music.mp3", bytes.data(), bytes.size()));
    bytes.assign(bytes.size(), 0); // the player keeps its own copy
    ASSERT_TRUE(sound.PlayLooped());
    WaitMs(3 * length);
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_TRUE(sound.Stop());
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(MP3_STOPPED, sound.player->Status());
    sound.Release();
    audioDevice.Stop();
}

// Every failure that can be provoked leaves its own text.
TEST_F(Mp3, ErrorTexts)
{
    std::vector<uint8_t> mp3 = ReadBytes(kMp3);
    ASSERT_GT(mp3.size(), 1000u);
    ASSERT_TRUE(WriteBytes("empty.mp3", {}));
    std::vector<uint8_t> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t((i * 7919 + 13) % 251);
    // lame's first frame alone is its Info header: a valid frame with no sound in it
    std::vector<uint8_t> infoOnly(mp3.begin(), mp3.begin() + 417);

    CMp3Player player;
    EXPECT_FALSE(player.Play());
    EXPECT_EQ("WMp3::Play->Strean isn't open!", player.GetError());
    EXPECT_FALSE(player.PlayLoop(0, 100, 2));
    EXPECT_EQ("WMp3::PlayLoopM->Strean isn't open!", player.GetError());
    EXPECT_FALSE(player.Pause());
    EXPECT_EQ("WMp3::Pause->Strean isn't open!", player.GetError());
    EXPECT_FALSE(player.Seek(10));
    EXPECT_EQ("WMp3::SeekM->Strean isn't open!", player.GetError());

    EXPECT_FALSE(player.OpenFile("no such.mp3", 500));
    EXPECT_EQ("WMp3::OpenMp3File->Can't open file: \" no such.mp3 \"", player.GetError());
    EXPECT_FALSE(player.OpenFile("empty.mp3", 500));
    EXPECT_EQ("WMp3::OpenMp3File->Can't create file mapping", player.GetError());
    EXPECT_FALSE(player.OpenStream(nullptr, 100, 500));
    EXPECT_EQ("WMp3::OpenMp3Stream->Can't open NULL stream!", player.GetError());
    EXPECT_FALSE(player.OpenStream(mp3.data(), 0, 500));
    EXPECT_EQ("WMp3::OpenMp3Stream->Can't open NULL stream!", player.GetError());
    EXPECT_FALSE(player.OpenStream(mp3.data(), mp3.size(), 199));
    EXPECT_EQ("WMp3::_Open->Buffer can't be smaller than 200 ms", player.GetError());
    EXPECT_FALSE(player.OpenStream(garbage.data(), garbage.size(), 500));
    EXPECT_EQ("WMp3::_OpenMp3->Can't find first valid mp3 frame", player.GetError());
    EXPECT_FALSE(player.OpenStream(infoOnly.data(), infoOnly.size(), 500));
    EXPECT_EQ("WMp3::_OpenMp3->Invalid stream!", player.GetError());
    EXPECT_FALSE(player.IsOpen());

    ASSERT_TRUE(player.OpenStream(mp3.data(), mp3.size(), 200));
    EXPECT_FALSE(player.OpenStream(mp3.data(), mp3.size(), 500));
    EXPECT_EQ("WMp3::OpenMp3Stream->You need to close mp3 stream before open new one", player.GetError());
    EXPECT_FALSE(player.OpenFile(kMp3.c_str(), 500));
    EXPECT_EQ("WMp3::OpenMp3File->You need to close mp3 file before open new one", player.GetError());
    EXPECT_FALSE(player.PlayLoop(player.Length() + 100, 100, 2));
    EXPECT_EQ("WMp3::PlayLoopM->Can't seek to start of loop!", player.GetError());
    EXPECT_FALSE(player.Seek(player.Length() + 1));
    ASSERT_TRUE(player.Seek(player.Length()));
    EXPECT_TRUE(player.Play());
    EXPECT_TRUE(WaitUntil([&]() { return player.Status() == MP3_STOPPED; }, 1000));
    EXPECT_EQ("WMp3::_ThreadFunc->Stream too small", player.GetError());
    player.Close();
    EXPECT_FALSE(player.IsOpen());

    // the device's setting of 0 means 500 ms, which the player accepts
    EXPECT_EQ(0, audioDevice.mp3BufferMs);
    EXPECT_EQ(500, audioDevice.Mp3BufferMs());
}

// An MP3 of garbage or of zero bytes is refused by the sound, loose or from memory.
TEST_F(Mp3, SoundRefusesBrokenMp3)
{
    ASSERT_TRUE(audioDevice.Create(2));
    ASSERT_TRUE(WriteBytes("empty.mp3", {}));
    ASSERT_TRUE(WriteBytes("noise.mp3", std::vector<uint8_t>(3000, 0xFF)));
    for (const char* name : {"empty.mp3", "noise.mp3", "missing.mp3"})
    {
        CSound sound;
        EXPECT_FALSE(sound.Load(name, "")) << name;
        EXPECT_EQ(SOUND_NONE, sound.kind) << name;
        EXPECT_FALSE(sound.Play()) << name;
    }
    std::vector<uint8_t> zeros(2000, 0);
    CSound sound;
    EXPECT_FALSE(sound.LoadFromBytes("x.mp3", zeros.data(), zeros.size()));
    EXPECT_FALSE(sound.LoadFromBytes("x.mp3", nullptr, 0));
    EXPECT_EQ(0u, audioDevice.SoundCount());
    audioDevice.Stop();
}

// The decoding thread sets the last error while the game thread reads it: every read is one whole
// message, never a mixture. (The ThreadSanitizer build reports any unguarded access.)
TEST_F(Mp3, ErrorSetByTheDecoderWhileTheGameReadsIt)
{
    std::vector<uint8_t> mp3 = ReadBytes(kMp3);
    CMp3Player player;
    ASSERT_TRUE(player.OpenStream(mp3.data(), mp3.size(), 500));
    const std::string tooSmall = "WMp3::_ThreadFunc->Stream too small";
    const std::string cannotSeek = "WMp3::PlayLoopM->Can't seek to start of loop!";
    for (int round = 0; round < 50; ++round)
    {
        // a refused loop leaves one message, the decoder then replaces it with the other
        EXPECT_FALSE(player.PlayLoop(player.Length() + 100, 100, 2));
        ASSERT_TRUE(player.Seek(player.Length()));
        ASSERT_TRUE(player.Play());
        for (int reads = 0; reads < 2000 && player.Status() != MP3_STOPPED; ++reads)
        {
            std::string seen(player.GetError());
            ASSERT_TRUE(seen == tooSmall || seen == cannotSeek) << seen;
        }
        ASSERT_TRUE(WaitUntil([&]() { return player.Status() == MP3_STOPPED; }, 1000));
        EXPECT_EQ(tooSmall, std::string(player.GetError()));
        player.Stop();
    }
}
