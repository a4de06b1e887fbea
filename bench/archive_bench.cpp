// Member extraction speed: every member of a synthetic media archive (about 120 members of the
// sizes of the game's pictures, meshes and sounds, about 14 MB), looked up by name one at a time as
// the media library does, from the password archive tidewick-pack builds and from its clear twin;
// beside bsdtar unpacking the clear archive whole (to stdout, and to a folder), when installed.
//
//   build/bench/archive-bench --benchmark_min_time=2
#include "app/SafeFile.h"
#include "media/ArchiveAccess.h"
#include "platform/unrar/RarWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace
{

const char* kPassword = "Eighteen-chars-pw!";

struct SMediaSet
{
    std::string folder;
    std::string encrypted; // path of the password archive
    std::string clear;     // path of the same archive without password
    std::vector<std::string> names;
    size_t totalBytes = 0;
    bool ready = false;
};

// Sizes after the game's media: 60 pictures of 16-260 KB, 40 sounds of 10-300 KB, 20 meshes of
// 5-120 KB. Contents are pseudo-random (stored members are not compressed anyway).
SMediaSet& MediaSet()
{
    static SMediaSet set;
    if (set.ready)
        return set;
    std::mt19937 random(1234);
    std::vector<SRarWriteMember> members;
    auto add = [&](const std::string& prefix, const char* suffix, int count, size_t low, size_t high)
    {
        for (int i = 0; i < count; i++)
        {
            SRarWriteMember member;
            member.name = prefix + std::to_string(i) + suffix;
            size_t size = low + random() % (high - low);
            member.data.resize(size);
            for (size_t b = 0; b < size; b += 4)
                member.data[b] = static_cast<uint8_t>(random());
            set.totalBytes += size;
            set.names.push_back(member.name);
            members.push_back(std::move(member));
        }
    };
    add("picture", ".png", 60, 16 << 10, 260 << 10);
    add("sound", ".wav", 40, 10 << 10, 300 << 10);
    add("model", ".3ds", 20, 5 << 10, 120 << 10);
    char pattern[] = "/tmp/tidewick-archive-bench-XXXXXX";
    set.folder = mkdtemp(pattern);
    set.encrypted = set.folder + "/data.qpk";
    set.clear = set.folder + "/clear.qpk";
    std::vector<uint8_t> image;
    if (!BuildRar5Archive(members, kPassword, image) || !WriteFileSafely(set.encrypted, image) ||
        !BuildRar5Archive(members, "", image) || !WriteFileSafely(set.clear, image))
        std::abort();
    set.ready = true;
    std::atexit([] { std::filesystem::remove_all(MediaSet().folder); });
    return set;
}

void ExtractEveryMember(benchmark::State& state, bool encrypted)
{
    SMediaSet& set = MediaSet();
    const std::string& archive = encrypted ? set.encrypted : set.clear;
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        for (const std::string& name : set.names)
        {
            if (ExtractMember(archive.c_str(), kPassword, name.c_str(), bytes) != EXTRACT_OK)
            {
                state.SkipWithError("extraction failed");
                return;
            }
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.totalBytes));
    state.counters["members"] = static_cast<double>(set.names.size());
}

void BM_ExtractMembersPasswordArchive(benchmark::State& state)
{
    ExtractEveryMember(state, true);
}
void BM_ExtractMembersClearArchive(benchmark::State& state)
{
    ExtractEveryMember(state, false);
}

void Bsdtar(benchmark::State& state, bool toFolder)
{
    SMediaSet& set = MediaSet();
    if (std::system("command -v bsdtar >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("bsdtar is not installed");
        return;
    }
    std::string out = set.folder + "/bsdtar-out";
    std::string command = toFolder ? "bsdtar -xf '" + set.clear + "' -C '" + out + "'"
                                   : "bsdtar -xOf '" + set.clear + "' >/dev/null";
    for (auto _ : state)
    {
        if (toFolder)
        {
            state.PauseTiming();
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            state.ResumeTiming();
        }
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("bsdtar failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.totalBytes));
}

void BM_BsdtarClearArchiveToStdout(benchmark::State& state)
{
    Bsdtar(state, false);
}
void BM_BsdtarClearArchiveToFolder(benchmark::State& state)
{
    Bsdtar(state, true);
}

} // namespace

BENCHMARK(BM_ExtractMembersPasswordArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractMembersClearArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarClearArchiveToStdout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarClearArchiveToFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
