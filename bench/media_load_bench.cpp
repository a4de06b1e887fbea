// Loading the whole game media table the way the scene set-up does, from the built media set
// (build/media: data.qpk and media.password), on a headless software-rendered 3D device with the
// silent audio output; each load gets a fresh device, so the 3D engine's mesh and texture caches
// start empty as in the game. Beside it: the same from loose copies of every member, and the speed
// of member extraction, every member of data.qpk looked up by name one at a time as the loaders
// do, from the password archive and from a clear twin built with tidewick-pack, next to bsdtar
// unpacking the clear twin whole (when bsdtar is installed).
//
//   build/bench/media-load-bench
//
// The media folder is found beside the program's build folder (../media); TIDEWICK_MEDIA_DIR
// names another one. Skips with an error when the media set was not built.
#include "game/Engine.h"
#include "app/SafeFile.h"
#include "app/VideoDevice.h"
#include "screens/MediaTable.h"
#include "media/ArchiveAccess.h"
#include "media/AudioDevice.h"
#include "media/EngineFileReader.h"
#include "media/MediaLibrary.h"
#include "platform/AudioOut.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct SBenchMedia
{
    fs::path folder;          // the built media folder
    std::string archive;      // its data.qpk
    std::string password;     // media.password
    std::string scratch;      // temporary folder of this run
    std::string looseFolder;  // every member, extracted
    std::string clearArchive; // the same members without a password ("" when it cannot be built)
    std::vector<std::string> members;
    size_t totalBytes = 0; // sum of the members' sizes
    std::string error;     // why the set is not usable
};

fs::path MediaFolder()
{
    if (const char* named = std::getenv("TIDEWICK_MEDIA_DIR"))
        return named;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "media";
}

SBenchMedia& Media()
{
    static SBenchMedia media;
    static bool prepared = false;
    if (prepared)
        return media;
    prepared = true;
    media.folder = MediaFolder();
    media.archive = (media.folder / "data.qpk").string();
    if (!fs::exists(media.archive) || !fs::exists(media.folder / "media.password"))
    {
        media.error = "media set not built (cmake --build build --target media)";
        return media;
    }
    std::vector<uint8_t> passwordBytes;
    if (!ReadWholeFile((media.folder / "media.password").string(), passwordBytes))
    {
        media.error = "cannot read media.password";
        return media;
    }
    media.password.assign(passwordBytes.begin(), passwordBytes.end());
    if (!ListMembers(media.archive.c_str(), media.password.c_str(), media.members))
    {
        media.error = "cannot list data.qpk";
        return media;
    }
    char pattern[] = "/tmp/tidewick-media-load-bench-XXXXXX";
    media.scratch = mkdtemp(pattern);
    std::atexit([] { fs::remove_all(Media().scratch); });
    media.looseFolder = media.scratch + "/loose";
    fs::create_directories(media.looseFolder);
    for (const std::string& member : media.members)
    {
        std::vector<uint8_t> bytes;
        if (ExtractMember(media.archive.c_str(), media.password.c_str(), member.c_str(), bytes) !=
                EXTRACT_OK ||
            !WriteFileSafely(media.looseFolder + "/" + member, bytes))
        {
            media.error = "cannot extract " + member;
            return media;
        }
        media.totalBytes += bytes.size();
    }
    // the clear twin, by the packer of the build next to this program
    const fs::path packer =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "pack" / "tidewick-pack";
    const std::string clear = media.scratch + "/clear.qpk";
    const std::string command =
        "'" + packer.string() + "' build '" + clear + "' '" + media.looseFolder + "' >/dev/null 2>&1";
    if (fs::exists(packer) && std::system(command.c_str()) == 0)
        media.clearArchive = clear;
    return media;
}

// A fresh headless device with the engine's services connected; false on failure.
bool CreateDevices()
{
    videoDevice.SetBackend(BACKEND_BURNINGS);
    return videoDevice.CreateSimple(4, 800, 600, 32, false, 0);
}

void LoadWholeTable(benchmark::State& state, bool fromArchive)
{
    SBenchMedia& media = Media();
    if (!media.error.empty())
    {
        state.SkipWithError(media.error.c_str());
        return;
    }
    ConnectEngineServices();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    if (!audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND))
    {
        state.SkipWithError("no silent audio device");
        return;
    }
    const fs::path before = fs::current_path();
    if (fromArchive)
    {
        fs::current_path(media.scratch); // nothing loose here
        mediaLibrary.SetDefaultArchive(media.archive.c_str());
        mediaLibrary.SetArchivePassword(media.password.c_str());
    }
    else
    {
        fs::current_path(media.looseFolder);
        mediaLibrary.SetDefaultArchive("");
        mediaLibrary.SetArchivePassword("");
    }
    int32_t created = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!CreateDevices())
        {
            state.SkipWithError("cannot create the Burnings device");
            break;
        }
        state.ResumeTiming();
        created = mediaLibrary.Load(gameMediaTable, false);
        state.PauseTiming();
        mediaLibrary.Clear();
        videoDevice.Shutdown();
        state.ResumeTiming();
    }
    state.counters["instances"] = created;
    mediaLibrary.SetDefaultArchive("");
    mediaLibrary.SetArchivePassword("");
    CReadFile_SetRARArchiveFilenameAndPassword("", "");
    audioDevice.Stop();
    fs::current_path(before);
}

void BM_LoadWholeTableFromPasswordArchive(benchmark::State& state)
{
    LoadWholeTable(state, true);
}
void BM_LoadWholeTableFromLooseFiles(benchmark::State& state)
{
    LoadWholeTable(state, false);
}

void ExtractEveryMember(benchmark::State& state, bool encrypted)
{
    SBenchMedia& media = Media();
    const std::string& archive = encrypted ? media.archive : media.clearArchive;
    if (!media.error.empty() || archive.empty())
    {
        state.SkipWithError(media.error.empty() ? "tidewick-pack did not build the clear archive"
                                                : media.error.c_str());
        return;
    }
    std::vector<uint8_t> bytes;
    for (auto _ : state)
    {
        for (const std::string& name : media.members)
        {
            if (ExtractMember(archive.c_str(), encrypted ? media.password.c_str() : "", name.c_str(),
                              bytes) != EXTRACT_OK)
            {
                state.SkipWithError("extraction failed");
                return;
            }
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * media.totalBytes));
    state.counters["members"] = static_cast<double>(media.members.size());
}

void BM_ExtractMembersPasswordArchive(benchmark::State& state)
{
    ExtractEveryMember(state, true);
}
void BM_ExtractMembersClearArchive(benchmark::State& state)
{
    ExtractEveryMember(state, false);
}

void BM_BsdtarClearArchiveToStdout(benchmark::State& state)
{
    SBenchMedia& media = Media();
    if (std::system("command -v bsdtar >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("bsdtar is not installed");
        return;
    }
    if (media.clearArchive.empty())
    {
        state.SkipWithError("no clear archive");
        return;
    }
    const std::string command = "bsdtar -xOf '" + media.clearArchive + "' >/dev/null";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("bsdtar failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * media.totalBytes));
}

} // namespace

BENCHMARK(BM_LoadWholeTableFromPasswordArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadWholeTableFromLooseFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractMembersPasswordArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractMembersClearArchive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BsdtarClearArchiveToStdout)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
