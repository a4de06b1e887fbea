/*
 * Plays sounds through CSound and the global audioDevice, mostly into a WAV file or the silent
 * output, and checks what was heard or which state is left. The SoundOnDevice tests run once for
 * each device kind and read the rendering back sample by sample; the others cover placing in
 * space, loading, archive lookup, animation events, deletion by the audio thread and thread
 * priority. Since the device is shared by all tests, each one that creates it also stops it. Tests
 * that read a rendering first let their sounds go out of scope, because a living buffer keeps the
 * output open and the file unfinished.
 */
#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "media/AudioDevice.h"
#include "media/Sound.h"
#include "tests/support/AudioTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace AudioTest;

namespace
{

// Runs of non-zero samples, as (first, one past last).
std::vector<std::pair<size_t, size_t>> Runs(const std::vector<int16_t>& samples, size_t minimumGap = 1)
{
    // A run ends once `minimumGap` zeros follow each other; shorter stretches of zeros stay inside
    // it. For 0 5 6 0 7 a gap of 1 gives (1, 3) and (4, 5), a gap of 2 gives the single run (1,
    // 5).
    std::vector<std::pair<size_t, size_t>> runs;
    size_t i = 0;
    while (i < samples.size())
    {
        while (i < samples.size() && samples[i] == 0)
            ++i;
        if (i == samples.size())
            break;
        size_t start = i;
        size_t zeros = 0;
        while (i < samples.size() && zeros < minimumGap)
        {
            zeros = samples[i] == 0 ? zeros + 1 : 0;
            ++i;
        }
        // The zeros that ended the run were already stepped over, so they are taken off again.
        runs.push_back({start, i - zeros});
    }
    return runs;
}

// The same for every test: a scratch folder, a WAV rendering, and the device stopped at the end.
class SoundOnDevice : public ::testing::TestWithParam<int>
{
protected:
    // The members below are built before SetUp runs, so the rendering is in place when the device
    // is created.
    void SetUp() override { ASSERT_TRUE(audioDevice.Create(GetParam())); }
    // Runs after Finish as well, so Stop is also called on a device that has already been stopped.
    void TearDown() override { audioDevice.Stop(); }
    // Stops the device; the output then closes and the rendering can be read.
    SStereo Finish()
    {
        audioDevice.Stop();
        EXPECT_FALSE(AudioOut::IsOpen());
        return render.Read();
    }
    // Must stay declared before `render`, whose initializer asks it for a path; it is also
    // destroyed after it.
    CScratchFolder scratch;
    // the plays are followed sample by sample
    CWavRender render{scratch.File("out.wav"), MIX_BIT_EXACT};
};

bool WaitUntilSilent(CSound& sound, uint32_t timeoutMs)
{
    return WaitUntil([&]() { return !sound.IsPlaying(); }, timeoutMs);
}

} // namespace

// A sine played once comes out whole, at its pitch, whether its rate matches the mix or not.
TEST_P(SoundOnDevice, SinePlayedOnceHasItsLengthAndPitch)
{
    // The mix runs at 44100, so the three cases cover a matching rate, half the rate in stereo,
    // and a quarter of it with 8-bit samples.
    struct SCase
    {
        int channels;
        int rate;
        int bits;
        double frequency;
    } cases[] = {{1, 44100, 16, 440.0}, {2, 22050, 16, 1000.0}, {1, 11025, 8, 500.0}};
    for (const SCase& c : cases)
    {
        CScratchFolder caseFolder;
        CWavRender caseRender(caseFolder.File("out.wav"));
        // SetUp or the previous round left a device running. It is stopped after `caseRender` is
        // made, so that Create opens the output afresh for this round's file.
        audioDevice.Stop();
        ASSERT_TRUE(audioDevice.Create(GetParam()));
        const double seconds = 0.3;
        std::vector<int16_t> sine = Sine(c.frequency, seconds, c.rate, c.channels);
        ASSERT_TRUE(WriteBytes("tone.wav", c.bits == 8 ? MakeWav8(sine, c.channels, c.rate)
                                                       : MakeWav(sine, c.channels, c.rate)));
        {
            CSound sound;
            ASSERT_TRUE(sound.Load("tone.wav", ""));
            EXPECT_EQ(SOUND_WAV, sound.kind);
            ASSERT_TRUE(sound.Play());
            EXPECT_TRUE(sound.IsPlaying());
            EXPECT_TRUE(WaitUntilSilent(sound, 3000));
            WaitMs(20);
        }
        audioDevice.Stop();
        SStereo out = caseRender.Read();
        size_t first = 0, last = 0;
        AudibleRange(out.left, first, last);
        // The rendering is at 44100 whatever the rate of the source: 0.3 s should give 13230
        // samples, and the tolerance below allows about 88 either way.
        double heardSeconds = double(last - first) / 44100;
        EXPECT_NEAR(seconds, heardSeconds, 0.002) << c.rate;
        EXPECT_NEAR(c.frequency, Frequency(out.left, first, last, 44100), c.frequency * 0.005);
        EXPECT_NEAR(c.frequency, Frequency(out.right, first, last, 44100), c.frequency * 0.005);
    }
}

// A looping sound comes round again and again without a gap until it is stopped, then nothing.
TEST_P(SoundOnDevice, LoopingSoundKeepsComingUntilStopped)
{
    // Counter gives the samples 1, 2, 3 and so on up to 4410, with no zero among them, so any zero
    // inside the loop would show up as a second run.
    const size_t frames = 4410; // 100 ms
    ASSERT_TRUE(WriteBytes("loop.wav", MakeWav(Counter(frames), 1, 44100)));
    {
        CSound sound;
        ASSERT_TRUE(sound.Load("loop.wav", ""));
        ASSERT_TRUE(sound.PlayLooped());
        WaitMs(450);
        EXPECT_TRUE(sound.IsPlaying());
        ASSERT_TRUE(sound.Stop());
        EXPECT_TRUE(WaitUntilSilent(sound, 1000));
        EXPECT_FALSE(sound.looping);
        WaitMs(60);
    }
    SStereo out = Finish();
    auto runs = Runs(out.left);
    ASSERT_EQ(1u, runs.size()) << "the loop has a gap";
    int wraps = 0;
    EXPECT_EQ(1, out.left[runs[0].first]);
    for (size_t i = runs[0].first + 1; i < runs[0].second; ++i)
    {
        // The one jump allowed is from 4410 back to 1; every other sample must be one more than
        // its neighbour, so a lost or repeated sample fails at its position.
        if (out.left[i] == 1 && out.left[i - 1] == int16_t(frames))
            ++wraps;
        else
            ASSERT_EQ(out.left[i - 1] + 1, out.left[i]) << "at " << i;
    }
    // In about 450 ms a 100 ms loop comes round four times; three are demanded, which leaves room
    // for a late start.
    EXPECT_GE(wraps, 3);
    EXPECT_EQ(out.left, out.right);
}

// Stopped and played again, a sound starts from its beginning; paused and played, it goes on.
TEST_P(SoundOnDevice, StopRestartsAndPauseResumes)
{
    // 22050 still fits into int16_t, so each sample's value tells its position in the sound.
    const size_t frames = 22050; // 500 ms
    ASSERT_TRUE(WriteBytes("count.wav", MakeWav(Counter(frames), 1, 44100)));
    {
        CSound sound;
        ASSERT_TRUE(sound.Load("count.wav", ""));

        ASSERT_TRUE(sound.Play());
        WaitMs(120);
        sound.Stop();
        EXPECT_TRUE(WaitUntilSilent(sound, 1000));
        // The silence here, and during the pause below, puts zeros between the plays, which is
        // what lets Runs tell them apart.
        WaitMs(40);
        ASSERT_TRUE(sound.Play());
        WaitMs(120);
        ASSERT_TRUE(sound.Pause());
        EXPECT_TRUE(sound.paused);
        if (GetParam() != AUDIO_DEVICE_WAVE_OUT) // the wave output keeps its playing flag while paused
        {
            EXPECT_FALSE(sound.IsPlaying());
        }
        WaitMs(60);
        ASSERT_TRUE(sound.Play());
        EXPECT_FALSE(sound.paused);
        EXPECT_TRUE(WaitUntilSilent(sound, 2000));
        WaitMs(20);
    }
    SStereo out = Finish();
    auto runs = Runs(out.left);
    // An assertion rather than an expectation, because the lines below index all three runs.
    ASSERT_EQ(3u, runs.size());
    // first play: from the start, cut short by Stop
    EXPECT_EQ(1, out.left[runs[0].first]);
    // Stopped after about 120 ms, or some 5300 samples, the play must not have got as far as
    // 11025.
    EXPECT_LT(out.left[runs[0].second - 1], int16_t(frames / 2));
    // second play: from the start again, held by Pause
    EXPECT_EQ(1, out.left[runs[1].first]);
    int16_t heldAt = out.left[runs[1].second - 1];
    // after Play it goes on from where it was held, to the end
    EXPECT_EQ(heldAt + 1, out.left[runs[2].first]);
    // Together with the check above, this shows that the pause neither dropped nor repeated a
    // sample and that the sound then ran to its very end.
    EXPECT_EQ(int16_t(frames), out.left[runs[2].second - 1]);
    for (const auto& run : runs)
    {
        for (size_t i = run.first + 1; i < run.second; ++i)
            ASSERT_EQ(out.left[i - 1] + 1, out.left[i]) << "at " << i;
    }
}

// The numbers are the device kinds, in the order that DeviceKindsNamesAndBadKinds names them
// below.
INSTANTIATE_TEST_SUITE_P(AllDevices, SoundOnDevice, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "Kind" + std::to_string(info.param); });

// Only a mono sound marked "(3D)" on the device with a listener is placed in space; a stereo one,
// an unmarked one, or one on the device without a listener plays as an ordinary sound.
TEST(Sound, PositionalOnlyForMarkedMonoSoundsUnderTheListener)
{
    struct SCase
    {
        int deviceKind;
        const char* name;
        int channels;
        bool placed; // heard to the right of a listener standing left of the origin
    } cases[] = {
        {1, "(3D)mono.wav", 1, true},
        {1, "stereo(3D).wav", 2, false},
        {1, "mono.wav", 1, false},
        {2, "(3D)mono.wav", 1, false},
    };
    for (const SCase& c : cases)
    {
        CScratchFolder scratch;
        CWavRender render(scratch.File("out.wav"));
        // The files carry no "(3D)" in their names although the cases ask for it: Load takes the
        // mark out, wherever it stands, before it looks for the file.
        ASSERT_TRUE(WriteBytes("mono.wav", MakeWav(Sine(500, 0.2, 44100, 1), 1, 44100)));
        ASSERT_TRUE(WriteBytes("stereo.wav", MakeWav(Sine(500, 0.2, 44100, 2), 2, 44100)));
        ASSERT_TRUE(audioDevice.Create(c.deviceKind));
        EXPECT_STREQ(c.deviceKind == 1 ? "DirectSound3D" : "DirectSound", audioDevice.name.c_str());
        // With the listener at x = -5, a sound placed at the origin lies to the right; without
        // placing, both sides must come out alike.
        audioDevice.UpdateListener(-5.0f, 0.0f, 0.0f);
        {
            CSound sound;
            ASSERT_TRUE(sound.Load(c.name, "")) << c.name;
            EXPECT_EQ(c.placed, sound.buffer.IsPositional()) << c.name;
            ASSERT_TRUE(sound.Play());
            EXPECT_TRUE(WaitUntilSilent(sound, 2000));
            WaitMs(20);
        }
        audioDevice.Stop();
        SStereo out = render.Read();
        double left = Rms(out.left), right = Rms(out.right);
        // Without this floor a silent rendering would pass the comparison of left and right.
        ASSERT_GT(left + right, 1000.0) << c.name;
        if (c.placed)
            EXPECT_GT(right, 4 * left) << c.name;
        else
            EXPECT_NEAR(left, right, 1.0) << c.name;
    }
}

TEST(Sound, LoadResolvesNamesAndRefusesWhatItCannotPlay)
{
    CScratchFolder scratch;
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(audioDevice.Create(2));
    std::vector<uint8_t> wav = MakeWav(Sine(440, 0.05, 44100, 1), 1, 44100);
    ASSERT_TRUE(WriteBytes("tone.wav", wav));
    ASSERT_TRUE(WriteBytes("TONE2.WAV", wav));
    // Valid WAV bytes under another extension, so a refusal can only come from the name.
    ASSERT_TRUE(WriteBytes("notes.txt", wav));
    std::vector<uint8_t> lying = wav;
    // The two low bytes of the data size become FF, which claims at least 65535 bytes where 0.05 s
    // of 16-bit mono has 4410.
    lying[40] = 0xFF; // data size far past the end of the file
    lying[41] = 0xFF;
    ASSERT_TRUE(WriteBytes("lying.wav", lying));
    ASSERT_TRUE(WriteBytes("empty.wav", {}));

    struct SCase
    {
        const char* name;
        bool loads;
        bool positional;
    } cases[] = {
        {"tone.wav", true, false},     {"tone(3D).wav", true, true}, {"TONE2.WAV", true, false},
        {"missing.wav", false, false}, {"notes.txt", false, false},  {"lying.wav", false, false},
        {"empty.wav", false, false},   {"", false, false},
    };
    for (const SCase& c : cases)
    {
        CSound sound;
        size_t before = audioDevice.SoundCount();
        EXPECT_EQ(c.loads, sound.Load(c.name, "")) << c.name;
        // `positional` follows the mark in the name even on this device without a listener;
        // whether the sound is really placed is told by buffer.IsPositional, as in the test above.
        EXPECT_EQ(c.positional, sound.positional) << c.name;
        EXPECT_EQ(c.loads ? SOUND_WAV : SOUND_NONE, sound.kind) << c.name;
        // A sound counts with the device only after a successful load; a refused one must leave no
        // entry behind.
        EXPECT_EQ(before + (c.loads ? 1 : 0), audioDevice.SoundCount()) << c.name;
        EXPECT_EQ(c.loads, sound.Play()) << c.name;
        sound.Release();
        EXPECT_EQ(before, audioDevice.SoundCount()) << c.name;
        EXPECT_FALSE(sound.Play());
    }
    audioDevice.Stop();

    // with no device a WAV has nowhere to go
    CSound sound;
    EXPECT_FALSE(sound.Load("tone.wav", ""));
    EXPECT_NE(nullptr, std::strstr(engineCore.LastLogLine(), "[ CAudio ] Invalid requested driver"));
}

TEST(Sound, DeviceKindsNamesAndBadKinds)
{
    CScratchFolder scratch;
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    for (int kind : {0, 4, -1})
        EXPECT_FALSE(audioDevice.Create(kind)) << kind;
    // The empty first entry makes the index equal to the device kind, since kinds start at 1.
    const char* names[] = {"", "DirectSound3D", "DirectSound", "WinMultiMedia"};
    for (int kind = 1; kind <= 3; ++kind)
    {
        ASSERT_TRUE(audioDevice.Create(kind));
        EXPECT_EQ(kind, audioDevice.kind);
        EXPECT_STREQ(names[kind], audioDevice.name.c_str());
        EXPECT_EQ(500, audioDevice.Mp3BufferMs());
        audioDevice.Stop();
        EXPECT_EQ(0, audioDevice.kind);
    }
    EXPECT_FALSE(AudioOut::IsOpen());
}

// Archive members come through the lookup the media library installs.
TEST(Sound, ArchiveMembersComeThroughTheLookup)
{
    CScratchFolder scratch;
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(audioDevice.Create(3));
    // Static, so that the lambda below can reach it without a capture. It outlives the test and is
    // therefore cleared first, in case the test is run again in the same process.
    static std::vector<std::string> asked;
    asked.clear();
    SetSoundArchiveLookup(
        [](const std::string& archive, const std::string& member, const char* password,
           std::vector<uint8_t>& bytes)
        {
            // The record shows how Load splits a name: "data.qpk::inside.wav" arrives as archive
            // and member, a bare "inside.wav" with an empty archive. Upper and lower case are
            // passed on as written.
            asked.push_back(archive + "|" + member + "|" + password);
            if (member == "bad.wav")
                return SOUND_BYTES_BAD_DATA;
            if (member != "inside.wav")
                return SOUND_BYTES_NOT_FOUND;
            bytes = MakeWav(Sine(440, 0.05, 44100, 1), 1, 44100);
            return SOUND_BYTES_MEMBER;
        });
    struct SCase
    {
        const char* name;
        bool loads;
        const char* asked;
    } cases[] = {
        {"data.qpk::inside.wav", true, "data.qpk|inside.wav|pw"},
        {"DATA.QPK::inside.wav", true, "DATA.QPK|inside.wav|pw"},
        {"inside.wav", true, "|inside.wav|pw"},
        {"data.qpk::bad.wav", false, "data.qpk|bad.wav|pw"},
        {"data.qpk::none.wav", false, "data.qpk|none.wav|pw"},
    };
    for (const SCase& c : cases)
    {
        asked.clear();
        CSound sound;
        EXPECT_EQ(c.loads, sound.Load(c.name, "pw")) << c.name;
        // Exactly one question for each load: a refusal is not followed by a second try under
        // another name.
        ASSERT_EQ(1u, asked.size()) << c.name;
        EXPECT_EQ(c.asked, asked[0]);
    }
    // The lookup is global and would otherwise answer for later tests too. With it gone, the same
    // member can no longer be loaded.
    SetSoundArchiveLookup(nullptr);
    CSound sound;
    EXPECT_FALSE(sound.Load("data.qpk::inside.wav", "pw"));
    audioDevice.Stop();
}

// The sound animations: 15 plays once, 16 loops, 17 stops.
TEST(Sound, AnimationEventsPlayLoopAndStop)
{
    CScratchFolder scratch;
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(audioDevice.Create(2));
    CSound sound;
    ASSERT_TRUE(sound.LoadFromBytes("effect.wav", MakeWav(Sine(440, 0.3, 44100, 1), 1, 44100).data(),
                                    MakeWav(Sine(440, 0.3, 44100, 1), 1, 44100).size()));
    EXPECT_FALSE(RunSoundAnimationEvent(nullptr, 15));
    // An event number outside 15 to 17 is reported as not handled and leaves the sound alone, like
    // the null sound above.
    EXPECT_FALSE(RunSoundAnimationEvent(&sound, 18));
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_TRUE(RunSoundAnimationEvent(&sound, 16));
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_TRUE(sound.looping);
    EXPECT_TRUE(RunSoundAnimationEvent(&sound, 17));
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_FALSE(sound.looping);
    EXPECT_TRUE(RunSoundAnimationEvent(&sound, 15));
    // The sound lasts 0.3 s, so it is still playing when this is asked right after the event.
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_FALSE(sound.looping);
    sound.Release();
    audioDevice.Stop();
}

// A sound handed to the audio thread is deleted once it has finished; Stop deletes what is left.
TEST(Sound, AudioThreadDeletesQueuedSoundsOnceSilent)
{
    CScratchFolder scratch;
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(audioDevice.Create(2));
    std::vector<uint8_t> shortWav = MakeWav(Sine(440, 0.1, 44100, 1), 1, 44100);
    // Plain new, because the device takes over both sounds in QueueForDeletion. From then on the
    // audio thread may delete them at any moment, so the test watches only the count and does not
    // touch the pointers again.
    CSound* finishing = new CSound;
    ASSERT_TRUE(finishing->LoadFromBytes("short.wav", shortWav.data(), shortWav.size()));
    CSound* looping = new CSound;
    ASSERT_TRUE(looping->LoadFromBytes("loop.wav", shortWav.data(), shortWav.size()));
    ASSERT_TRUE(finishing->Play());
    ASSERT_TRUE(looping->PlayLooped());
    audioDevice.QueueForDeletion(finishing);
    audioDevice.QueueForDeletion(looping);
    // Queueing does not remove a sound: the short one still has most of its 0.1 s to play, so both
    // are counted.
    EXPECT_EQ(2u, audioDevice.SoundCount());
    EXPECT_TRUE(WaitUntil([]() { return audioDevice.SoundCount() == 1; }, 2000));
    // Gives the audio thread the length of one more loop in which it could wrongly take the
    // looping sound for finished.
    WaitMs(100);
    EXPECT_EQ(1u, audioDevice.SoundCount()) << "a looping sound is never silent";
    audioDevice.Stop();
    EXPECT_EQ(0u, audioDevice.SoundCount());
    EXPECT_FALSE(AudioOut::IsOpen());
}

TEST(AudioDevice, ThreadPriorityFromTheUserOption)
{
    CScratchFolder scratch;
    // Asked before the option is set, so this is the default.
    EXPECT_EQ(0, ConfiguredThreadPriority());
    struct SCase
    {
        const char* value;
        int priority;
    } cases[] = {{"normal", 0},  {"below", -1},  {"above", 1}, {"highest", 2},
                 {"lowest", -2}, {"HIGHEST", 2}, {"fast", 0},  {"", 0}};
    // The table shows that case does not matter and that an unknown word such as "fast" falls back
    // to 0, the normal priority.
    for (const SCase& c : cases)
    {
        ASSERT_TRUE(optionStore.Set("ThreadPrioritySetting", "%s", c.value));
        EXPECT_EQ(c.priority, ConfiguredThreadPriority()) << c.value;
    }
}
