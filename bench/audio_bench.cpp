// Time from Play to the first samples of the sound reaching the output, for a WAV effect on each
// audio device kind and for an MP3. The output is the silent loopback mixer, which keeps real time
// like a sound card; a render block that carries any sound counts as "reached the output".
//
// The WAV file is deleted after loading: starting an effect needs no file or archive access.
#include "media/AudioDevice.h"
#include "media/Sound.h"
#include "platform/AudioOut.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::vector<uint8_t> EffectWav()
{
    const int rate = 44100;
    const int frames = rate / 5; // 200 ms
    std::vector<uint8_t> wav;
    auto le32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            wav.push_back(uint8_t(v >> (8 * i)));
    };
    auto le16 = [&](uint16_t v)
    {
        wav.push_back(uint8_t(v));
        wav.push_back(uint8_t(v >> 8));
    };
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    le32(36 + frames * 2);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le32(16);
    le16(1);
    le16(1);
    le32(rate);
    le32(rate * 2);
    le16(2);
    le16(16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    le32(frames * 2);
    for (int i = 0; i < frames; ++i)
        le16(uint16_t(int16_t(8000 + 4000 * std::sin(i * 0.05))));
    return wav;
}

// Waits until the mixer has rendered a few blocks without sound.
void WaitForSilence()
{
    uint64_t audible = AudioOut::AudibleBlocks();
    for (int quiet = 0; quiet < 4;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
        uint64_t now = AudioOut::AudibleBlocks();
        quiet = now == audible ? quiet + 1 : 0;
        audible = now;
    }
}

void MeasurePlayToOutput(benchmark::State& state, CSound& sound)
{
    for (auto _ : state)
    {
        WaitForSilence();
        uint64_t before = AudioOut::AudibleBlocks();
        auto start = std::chrono::steady_clock::now();
        if (!sound.Play())
        {
            state.SkipWithError("Play failed");
            break;
        }
        while (AudioOut::AudibleBlocks() == before)
            std::this_thread::yield();
        auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        sound.Stop();
    }
}

void BM_WavPlayToOutput(benchmark::State& state)
{
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    if (!audioDevice.Create(int32_t(state.range(0))))
    {
        state.SkipWithError("no audio device");
        return;
    }
    const char* path = "audio_bench_effect.wav";
    std::vector<uint8_t> wav = EffectWav();
    if (FILE* file = std::fopen(path, "wb"))
    {
        std::fwrite(wav.data(), 1, wav.size(), file);
        std::fclose(file);
    }
    {
        CSound sound;
        bool loaded = sound.Load(path, "");
        std::remove(path);
        if (!loaded)
            state.SkipWithError("load failed");
        else
            MeasurePlayToOutput(state, sound);
    }
    audioDevice.Stop();
}
BENCHMARK(BM_WavPlayToOutput)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_Mp3PlayToOutput(benchmark::State& state)
{
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    if (!audioDevice.Create(2))
    {
        state.SkipWithError("no audio device");
        return;
    }
    {
        CSound sound;
        std::string here = __FILE__;
        std::string path = here.substr(0, here.rfind('/')) + "/../tests/media/fixtures/sine440_660.mp3";
        if (!sound.Load(path.c_str(), ""))
            state.SkipWithError("load failed");
        else
            MeasurePlayToOutput(state, sound);
    }
    audioDevice.Stop();
}
BENCHMARK(BM_Mp3PlayToOutput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
