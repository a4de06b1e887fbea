// Start-up loads of the cabinet's kept files at their worst: a journal bloated to a million tags
// (refused at the limit of 64 tags an element, then moved aside), a full journal at that limit,
// and a hall of fame of half a million entries (read to its limit of 1000, trimmed to 10). Each
// load finds its file freshly written, as a start-up does.
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// A variable folder of this program's own under the system's temporary folder.
std::string BenchFolder()
{
    static const std::string folder = []
    {
        std::filesystem::path path = std::filesystem::temp_directory_path() / "tidewick-files-bench";
        std::filesystem::create_directories(path);
        engineCore.SetVariableFolder(path.c_str());
        return path.string();
    }();
    return folder;
}

std::vector<uint8_t> JournalWithTags(int tags)
{
    SJournalFile file;
    file.identification = kJournalIdentification;
    file.programVersion = "1.0.0.0";
    for (const char* name : {"Game Launches", "Game Exits", "Total Game Plays", "Game Duration", "Game Plays",
                             "Failed Bounds Range", "Cash"})
        file.elements.push_back(SJournalElement{name, {SJournalEntry{"", 1}}});
    char tag[16];
    for (int i = 0; i < tags; ++i)
    {
        std::snprintf(tag, sizeof(tag), "T%06d", i);
        file.elements[4].entries.push_back(SJournalEntry{tag, 1});
    }
    return ComposeJournalFile(file);
}

void JournalLoad(benchmark::State& state)
{
    const std::string path = BenchFolder() + "/Journal.dat";
    const std::vector<uint8_t> bytes = JournalWithTags(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(path + ".damaged");
        WriteFileSafely(path, bytes);
        CJournal journal;
        state.ResumeTiming();
        benchmark::DoNotOptimize(journal.Load(nullptr));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(JournalLoad)->Arg(kJournalMaxEntries - 1)->Arg(1000000)->Unit(benchmark::kMillisecond);

void HighScoresLoadAndTrim(benchmark::State& state)
{
    const std::string path = BenchFolder() + "/HighScores.dat";
    std::vector<SHighScoreEntry> entries(size_t(state.range(0)), SHighScoreEntry{"SANDY", {}, 0, {}, 0});
    std::vector<const SHighScoreEntry*> pointers;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].score = uint32_t(entries.size() - i);
        pointers.push_back(&entries[i]);
    }
    const std::vector<uint8_t> bytes = ComposeHighScores(pointers);
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(path + ".damaged");
        WriteFileSafely(path, bytes);
        CHighScoreTable table;
        state.ResumeTiming();
        table.Load(nullptr);
        table.SetCapacity(10);
        benchmark::DoNotOptimize(table.Count());
    }
}
BENCHMARK(HighScoresLoadAndTrim)->Arg(10)->Arg(500000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
