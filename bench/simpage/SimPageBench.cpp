// Time to write the payout lab's report for a run of 100,000 games, and the size of its page. The
// run is made up here but moves like a real one: "Main" charged 40 a game at a price of 100, the
// ladder's prizes of the band the meter is in, each opponent beaten with a fixed chance. The
// report is written whole (report.txt, report.json, report.html with gnuplot's charts, payout.png):
// the page is what an operator opens, its charts come from the same gnuplot run as payout.png.
// SIM_PAGE_BENCH_OUT=DIR keeps the last report in DIR to be looked at.
#include "cabinet/PayoutMeters.h"
#include "tools/sim/Sim.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace
{

SSimRun MadeUpRun(int32_t games, uint32_t seed)
{
    SSimRun run;
    run.player = "caller";
    run.platform = "local";
    run.price = 100;
    run.payoutPercent = 40;
    run.seed = seed;
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> draw(0, 99);
    std::bernoulli_distribution beats(0.45);
    const SMeterDefinition& main = payoutMeters.groups[0].meters[0];
    float meter = 0;
    for (int32_t g = 0; g < games; ++g)
    {
        SSimGame game;
        game.number = g + 1;
        game.bandAtStart = BandForValue(main, meter);
        game.stake = 100;
        float charged = meter - 40.0f;
        run.clampLift += std::max(charged, -5000.0f) - charged;
        meter = std::max(charged, -5000.0f);
        auto prizes = LadderPrizes(BandForValue(main, meter), draw(random), meter);
        int32_t rung = 0;
        while (rung < 10 && beats(random))
            ++rung;
        game.rungReached = rung;
        game.prize = rung ? prizes[size_t(rung - 1)] : 0;
        game.prizeConfirmed = true;
        meter += float(game.prize);
        game.hands = 3 + 6 * rung + int32_t(random() % 5);
        game.seconds = 30.0 + 70.0 * rung + double(random() % 400) / 10.0;
        game.mainAfter = meter;
        game.endedBy = rung == 10 ? "beat ten" : "lost";
        run.bandSeconds[std::clamp(game.bandAtStart, 0, 4)] += game.seconds;
        run.games.push_back(game);
    }
    run.wallSeconds = games / 150.0;
    return run;
}

void WriteReport(benchmark::State& state)
{
    SSimRun run = MadeUpRun(int32_t(state.range(0)), 42);
    const char* keep = std::getenv("SIM_PAGE_BENCH_OUT");
    std::string folder =
        keep && *keep ? keep : (std::filesystem::temp_directory_path() / "tidewick-sim-page-bench").string();
    std::filesystem::create_directories(folder);
    for (auto _ : state)
    {
        if (!WriteSimReport(run, folder))
        {
            state.SkipWithError("the report could not be written");
            break;
        }
    }
    std::string page = folder + "/report.html";
    std::string content;
    if (FILE* file = std::fopen(page.c_str(), "rb"))
    {
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            content.append(buffer, got);
        std::fclose(file);
    }
    if (content.find("id=\"charts-missing\"") != std::string::npos)
        state.SkipWithError("gnuplot drew no charts (is gnuplot-nox installed?)");
    state.counters["page_bytes"] = double(content.size());
    state.counters["page_MB"] = double(content.size()) / 1e6;
    int charts = 0;
    for (size_t at = content.find("<svg "); at != std::string::npos; at = content.find("<svg ", at + 1))
        ++charts;
    state.counters["charts"] = charts;
    state.counters["games"] = double(run.games.size());
    if (!(keep && *keep))
        std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(WriteReport)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
