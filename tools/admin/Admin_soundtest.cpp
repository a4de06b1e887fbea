// tidewick-admin soundtest: plays sounds by resource name through the game's own audio device, one
// after the other, as a cabinet's sound test does; or renders them into a WAV file.
#include "tools/admin/AdminCommand.h"

#include "media/AudioDevice.h"
#include "media/Sound.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace
{

const char* const kUsage =
    "usage: tidewick-admin soundtest [--out FILE.wav] [--device KIND] [--levels] NAME...\n\n"
    "Plays each named sound once, in order, through the game's audio device, and waits for it to\n"
    "end. NAME is a resource name as the media table gives it (\"coinin.wav\", \"(3D)splash.wav\",\n"
    "\"music.mp3\"); loose files in the current folder are found now, members of the media archive\n"
    "once the media library is in place.\n"
    "  --out FILE.wav  render everything into FILE.wav (44.1 kHz, 16-bit stereo) instead of the\n"
    "                  speakers; the file is only written when every sound loaded and played\n"
    "  --device KIND   1 static buffers with the 3D listener, 2 static buffers (the game's\n"
    "                  setting, the default), 3 the wave output\n"
    "  --levels        afterwards, print what went to the speakers (or the file): its peak and\n"
    "                  RMS, the samples at full scale (clipped), and how far the mix went before\n"
    "                  the output's limiter held it\n"
    "Without a sound card the sounds go to the silent output (the test still runs).\n"
    "The environment variable TIDEWICK_AUDIO_WAV=FILE.wav sends the game's sound to a file too, and\n"
    "TIDEWICK_AUDIO_LEVELS=1 makes the game print the same levels when its sound output closes.\n";

// 15 * 60 * 1000 is 900000 ms. RunSoundTest counts the sleeps it asked for against this limit, so
// the real time can run a little longer.
const uint32_t kLongestSoundMs = 15 * 60 * 1000; // a sound test gives up on a sound after this
const uint32_t kTailMs = 60;                     // lets the mixer render the end of the last sound

// Prints the message with the detail in quotes and returns 1, so a caller can report a failure and
// set its exit code in one expression.
int Fail(const char* message, const std::string& detail)
{
    std::fprintf(stderr, "tidewick-admin: %s \"%s\"\n", message, detail.c_str());
    return 1;
}

// Works in a fixed order: parse the words, choose the output, open the device, load the sounds,
// play them, close the output, then print levels and move the file into place. Returns 2 for bad
// usage, 1 for a failure and 0 otherwise. After the device is open, failures go through `result`
// instead of returning, so the closing steps still run.
int RunSoundTest(const std::vector<std::string>& args)
{
    std::string outPath;
    int deviceKind = AUDIO_DEVICE_DIRECTSOUND;
    bool levels = false;
    std::vector<std::string> names;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--levels")
            levels = true;
        else if (args[i] == "--out" || args[i] == "--device")
        {
            if (i + 1 >= args.size())
            {
                std::fprintf(stderr, "tidewick-admin: %s needs a value (try --help)\n", args[i].c_str());
                return 2;
            }
            // The ++i consumes the value, so the option's own name is now at i - 1. With "--out
            // a.wav" at 0 and 1, i becomes 1, value is "a.wav" and args[0] is "--out".
            const std::string& value = args[++i];
            // A device kind is compared with the three whole words first, so value[0] - '0' can
            // give just 1, 2 or 3.
            if (args[i - 1] == "--out")
                outPath = value;
            else if (value == "1" || value == "2" || value == "3")
                deviceKind = value[0] - '0';
            else
            {
                std::fprintf(stderr, "tidewick-admin: bad device kind \"%s\" (1, 2 or 3)\n", value.c_str());
                return 2;
            }
        }
        else if (args[i].size() > 1 && args[i][0] == '-')
        {
            // Reached by words of two or more characters that start with a dash; a lone "-" counts
            // as a sound name.
            std::fprintf(stderr, "tidewick-admin: unknown option \"%s\" (try --help)\n", args[i].c_str());
            return 2;
        }
        else
            names.push_back(args[i]);
    }
    if (names.empty())
    {
        std::fprintf(stderr, "tidewick-admin: soundtest needs at least one sound name (try --help)\n");
        return 2;
    }

    // rendered beside the target and renamed over it at the end, so a failure leaves nothing
    std::string renderPath;
    if (!outPath.empty())
    {
        renderPath = outPath + ".part";
        // Chosen before the device is created, so that the output it opens is the file and not the
        // speakers.
        AudioOut::SelectOutput(AUDIO_OUTPUT_WAV_FILE, renderPath);
    }
    if (!audioDevice.Create(deviceKind))
    {
        std::string note = AudioOut::LastOpenNote();
        return Fail("cannot open the sound output:", note.empty() ? std::string("unknown reason") : note);
    }
    // With --out no speakers were wanted, so the warning is left out. Playing on to the silent
    // output is not a failure and leaves the exit code alone.
    if (outPath.empty() && AudioOut::OpenedKind() == AUDIO_OUTPUT_SILENT)
        std::fprintf(stderr,
                     "tidewick-admin: no sound device could be opened; playing to the silent output\n");

    int result = 0;
    // The sounds are loaded before the first one plays, so a bad last name fails at once and not
    // after minutes of playing. Loading stops at the first failure, which keeps sounds[i] and
    // names[i] in step for the play loop.
    std::vector<std::unique_ptr<CSound>> sounds;
    for (const std::string& name : names)
    {
        auto sound = std::make_unique<CSound>();
        if (!sound->Load(name.c_str(), ""))
        {
            result = Fail("cannot load the sound (missing, or not a playable WAV or MP3):", name);
            break;
        }
        sounds.push_back(std::move(sound));
    }
    for (size_t i = 0; result == 0 && i < sounds.size(); ++i)
    {
        CSound& sound = *sounds[i];
        std::printf("%s: %s%s\n", names[i].c_str(), sound.kind == SOUND_MP3 ? "MP3" : "WAV",
                    sound.positional ? " (3D)" : "");
        // Shows the line while its sound is playing, even when standard output is a pipe and would
        // be buffered.
        std::fflush(stdout);
        if (!sound.Play())
        {
            result = Fail("cannot play the sound", names[i]);
            break;
        }
        uint32_t waited = 0;
        // Polls every 10 ms, at most 90000 times. A sound that is still playing at the limit is
        // stopped below and the test goes on with the next one; this does not count as a failure.
        while (sound.IsPlaying() && waited < kLongestSoundMs)
        {
            Clock::SleepRealMs(10);
            waited += 10;
        }
        sound.Stop();
    }
    if (result == 0)
        Clock::SleepRealMs(kTailMs);
    // Destroying the sounds has to come before the levels are read and the file is renamed, since
    // the output closes with its last sound.
    sounds.clear();
    audioDevice.Stop();
    // the output has closed with its last sound: the levels are those of this test
    if (levels && result == 0)
        std::printf("levels: %s\n", AudioOut::DescribeLevels(AudioOut::Levels()).c_str());

    if (!renderPath.empty())
    {
        // The rename replaces an existing target. If it fails, result becomes 1 and the next test
        // removes the partial file too.
        if (result == 0 && std::rename(renderPath.c_str(), outPath.c_str()) != 0)
            result = Fail("cannot write", outPath);
        if (result != 0)
            std::remove(renderPath.c_str());
    }
    return result;
}

CAdminCommand registerSoundTest({"soundtest",
                                 "play sounds through the game's audio device, or into a WAV file", kUsage,
                                 RunSoundTest});

} // namespace
