// Runs of several cabinets: each cabinet's figures kept in cabinet.txt beside its own report, the
// cabinets played side by side as child processes, and their files combined into one report, for
// the run that played them and for the merge of shard folders alike.
#include "tools/sim/Sim.h"
#include "tools/sim/SimFigures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

const char* const kCabinetFile = "cabinet.txt";
// The first line of each cabinet.txt, compared whole when the file is read back. WriteCabinetRun
// and ReadCabinetRun share it, so changing the text makes the files already on disk unreadable.
const char* const kCabinetMagic = "tidewick-sim cabinet 1";

// One cabinet's run read back, with what ties it to the others.
struct SCabinetRun
{
    SSimRun run;
    SCabinetTag tag;
    // Kept for the error messages and for CombineMoneyOutcomes, which reads a second file from the
    // same folder.
    std::string folder;
};

// Floats and doubles are written with enough digits to read back the same value.
std::string Exact(double value)
{
    // 17 significant digits are enough to restore any double, so 0.1 is written as
    // 0.10000000000000001. The longest result, with sign, point and exponent, is 24 characters and
    // fits the buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Reads "key value" lines until "end", and succeeds on no other way out. The keys may come in any
// order and an absent one keeps its default, but an unknown key makes the file bad. On failure the
// cabinet may be partly filled and must not be used.
bool ReadCabinetRun(const std::string& folder, SCabinetRun& cabinet, std::string& error)
{
    std::ifstream file(folder + "/" + kCabinetFile);
    std::string line;
    if (!file || !std::getline(file, line) || line != kCabinetMagic)
    {
        error = folder + ": no " + kCabinetFile + " of a cabinet";
        return false;
    }
    cabinet.folder = folder;
    SSimRun& run = cabinet.run;
    SCabinetTag& tag = cabinet.tag;
    while (std::getline(file, line))
    {
        // Splits at the first blank, so the value may hold blanks itself, as the text of a
        // difference does.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        std::istringstream in(value);
        bool ok = true;
        if (key == "index")
            ok = bool(in >> tag.index);
        else if (key == "cabinets")
            ok = bool(in >> tag.cabinets);
        else if (key == "run-seed")
            ok = bool(in >> tag.runSeed);
        else if (key == "games-asked")
            ok = bool(in >> tag.gamesAsked);
        else if (key == "seed")
            ok = bool(in >> run.seed);
        else if (key == "player")
            run.player = value;
        else if (key == "platform")
            run.platform = value;
        else if (key == "price")
            ok = bool(in >> run.price);
        else if (key == "payout")
            run.payoutPercent = std::strtof(value.c_str(), nullptr);
        else if (key == "main-at-start")
            run.mainAtStart = std::strtof(value.c_str(), nullptr);
        else if (key == "main-floor")
            run.mainFloor = std::strtof(value.c_str(), nullptr);
        else if (key == "clamp-lift")
            run.clampLift = std::strtod(value.c_str(), nullptr);
        else if (key == "band-seconds")
            for (double& seconds : run.bandSeconds)
                ok = ok && bool(in >> seconds);
        else if (key == "wall-seconds")
            run.wallSeconds = std::strtod(value.c_str(), nullptr);
        else if (key == "stakes-refused")
            ok = bool(in >> run.stakesRefused);
        else if (key == "listed-delta")
            ok = bool(in >> run.listedDelta);
        else if (key == "unexplained")
            ok = bool(in >> run.unexplained);
        else if (key == "stuck-games")
            ok = bool(in >> run.stuckGames);
        else if (key == "difference")
            run.differences.push_back(value);
        else if (key == "game")
        {
            // number band stake prize confirmed rung hands seconds main-after ended-by (the rest)
            SSimGame game;
            // The flag is stored as 0 or 1.
            int confirmed = 0;
            std::string seconds, mainAfter;
            // A line with fewer than these nine fields fails here and is reported as a bad line.
            // The two fractions are taken as words first and converted below with strtod and
            // strtof, which understand whatever Exact prints.
            ok = bool(in >> game.number >> game.bandAtStart >> game.stake >> game.prize >> confirmed >>
                      game.rungReached >> game.hands >> seconds >> mainAfter);
            game.prizeConfirmed = confirmed != 0;
            game.seconds = std::strtod(seconds.c_str(), nullptr);
            game.mainAfter = std::strtof(mainAfter.c_str(), nullptr);
            // The reason can be two words, such as "beat ten", so the rest of the line is taken
            // after skipping the blank before it. It is not part of the check above.
            std::getline(in >> std::ws, game.endedBy);
            run.games.push_back(game);
        }
        else if (key != "end")
            ok = false;
        if (!ok)
        {
            error = folder + "/" + kCabinetFile + ": a bad line: " + line;
            return false;
        }
        if (key == "end")
            return true;
    }
    // The lines ran out before "end", which WriteCabinetRun writes last.
    error = folder + "/" + kCabinetFile + " ends early (the cabinet did not finish)";
    return false;
}

// The cabinets of one run: the same player, platform, price, payout, seed and games, distinct
// indices within the run's count of cabinets; with `whole`, every index once.
bool CheckOneRun(const std::vector<SCabinetRun>& cabinets, bool whole, std::string& error)
{
    // This check also protects the calls of front() here and in Combine, which need at least one
    // cabinet.
    if (cabinets.empty())
    {
        error = "no cabinet folders to combine";
        return false;
    }
    // Comparing each cabinet with the first is enough to show that they all agree. The payout can
    // be compared with != because Exact brings back the same float.
    const SCabinetRun& first = cabinets.front();
    std::map<int32_t, std::string> seen;
    for (const SCabinetRun& c : cabinets)
    {
        if (c.run.player != first.run.player || c.run.platform != first.run.platform ||
            c.run.price != first.run.price || c.run.payoutPercent != first.run.payoutPercent ||
            c.tag.cabinets != first.tag.cabinets || c.tag.runSeed != first.tag.runSeed ||
            c.tag.gamesAsked != first.tag.gamesAsked)
        {
            error = c.folder + " belongs to another run than " + first.folder +
                    " (player, platform, price, payout, seed, games or cabinets differ)";
            return false;
        }
        if (c.tag.index < 0 || c.tag.index >= c.tag.cabinets)
        {
            error = c.folder + ": cabinet " + std::to_string(c.tag.index) + " of " +
                    std::to_string(c.tag.cabinets) + " does not exist";
            return false;
        }
        // emplace leaves an index that is already there untouched, so seen still holds the earlier
        // folder and the message can name both. This catches a shard folder given twice.
        if (!seen.emplace(c.tag.index, c.folder).second)
        {
            error = "cabinet " + std::to_string(c.tag.index) + " is in both " + seen[c.tag.index] + " and " +
                    c.folder;
            return false;
        }
    }
    // The indices are now distinct and in range, so what is left to look for is a gap. With
    // cabinets 0 to 3 and 6 to 7 of 8, the message names cabinet 4.
    if (whole)
        for (int32_t index = 0; index < first.tag.cabinets; ++index)
            if (!seen.count(index))
            {
                error = "cabinet " + std::to_string(index) + " of " + std::to_string(first.tag.cabinets) +
                        " is missing";
                return false;
            }
    return true;
}

// The cabinets, in index order, as one run.
SSimRun Combine(std::vector<SCabinetRun>& cabinets)
{
    // Sorts by number, in the caller's vector. The folder names arrive in text order, where
    // "cabinet-10" comes before "cabinet-2", and the games below are joined in the order of this
    // vector.
    std::sort(cabinets.begin(), cabinets.end(),
              [](const SCabinetRun& a, const SCabinetRun& b) { return a.tag.index < b.tag.index; });
    SSimRun all;
    const SSimRun& first = cabinets.front().run;
    all.player = first.player;
    all.platform = first.platform;
    all.price = first.price;
    all.payoutPercent = first.payoutPercent;
    // The run's seed comes from the tag; run.seed is the cabinet's own and goes into its
    // SSimCabinet below.
    all.seed = cabinets.front().tag.runSeed;
    all.mainFloor = first.mainFloor;
    all.mainAtStart = 0;
    for (const SCabinetRun& c : cabinets)
    {
        const SSimRun& run = c.run;
        SSimCabinet cabinet;
        cabinet.index = c.tag.index;
        cabinet.seed = run.seed;
        cabinet.games = int32_t(run.games.size());
        cabinet.mainAtStart = run.mainAtStart;
        // A cabinet without games ends with the meter where it started.
        cabinet.mainAtEnd = run.games.empty() ? run.mainAtStart : run.games.back().mainAfter;
        cabinet.unexplained = run.unexplained;
        cabinet.stuckGames = run.stuckGames;
        for (const SSimGame& game : run.games)
        {
            cabinet.stakes += game.stake;
            cabinet.prizes += game.prize;
            // The games are appended in the same order as the cabinets, so each cabinet's share of
            // the joined list can be found by adding up the `games` counts before it.
            all.games.push_back(game);
        }
        all.cabinets.push_back(cabinet);
        all.mainAtStart += run.mainAtStart;
        all.clampLift += run.clampLift;
        for (int b = 0; b < 5; ++b)
            all.bandSeconds[b] += run.bandSeconds[b];
        // A sum of the cabinets' own times, which overlap when they play side by side: four
        // cabinets of 60 seconds give 240. CombineCabinetFolders replaces it when the caller
        // measured the real time.
        all.wallSeconds += run.wallSeconds;
        all.stakesRefused += run.stakesRefused;
        all.listedDelta += run.listedDelta;
        all.unexplained += run.unexplained;
        all.stuckGames += run.stuckGames;
        for (const std::string& difference : run.differences)
            all.differences.push_back("cabinet " + std::to_string(c.tag.index) + ": " + difference);
    }
    return all;
}

// The cabinet folders DIR/cabinet-K of a run's or shard's folder.
std::vector<std::string> CabinetFoldersIn(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list and not an
    // exception; MergeShardFolders reports that. rfind with position 0 tests whether the name
    // starts with "cabinet-".
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_directory() && entry.path().filename().string().rfind("cabinet-", 0) == 0)
            found.push_back(entry.path().string());
    // Directory entries come in no fixed order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

// Against the simulator each cabinet kept how its stakes and prizes ended under the faults met
// (money-outcomes.txt: kind, outcome, count); the run's file sums them, printed as one cabinet's.
bool CombineMoneyOutcomes(const std::vector<SCabinetRun>& cabinets, const std::string& out)
{
    // Keyed by kind and outcome, so the combined lines come out sorted whatever order the cabinets
    // have.
    std::map<std::pair<std::string, std::string>, int64_t> counts;
    bool any = false;
    for (const SCabinetRun& c : cabinets)
    {
        // A cabinet without this file adds nothing, as its getline loop ends at once.
        std::ifstream file(c.folder + "/money-outcomes.txt");
        any = any || bool(file);
        std::string line;
        while (std::getline(file, line))
        {
            // The kind ends at the first tab and the count starts after the last. In
            // "stake<tab>paid<tab>12" the tabs are at 5 and 10, giving "stake", "paid" and 12.
            // Lines with fewer than two tabs are skipped.
            size_t first = line.find('\t'), second = line.rfind('\t');
            if (first == std::string::npos || second == first)
                continue;
            counts[{line.substr(0, first), line.substr(first + 1, second - first - 1)}] +=
                std::strtoll(line.c_str() + second + 1, nullptr, 10);
        }
    }
    // No cabinet kept outcomes, so there is nothing to write, and that is a success.
    if (!any)
        return true;
    FILE* file = std::fopen((out + "/money-outcomes.txt").c_str(), "w");
    if (!file)
        return false;
    for (const auto& [key, count] : counts)
    {
        std::printf("fault %-18s %-45s %lld\n", key.first.c_str(), key.second.c_str(), (long long)count);
        std::fprintf(file, "%s\t%s\t%lld\n", key.first.c_str(), key.second.c_str(), (long long)count);
    }
    // Buffered text may reach the disk only at the close, so a full disk can show up here.
    return std::fclose(file) == 0;
}

} // namespace

std::string CabinetFolder(const std::string& runFolder, int32_t index)
{
    // CabinetFoldersIn finds the folders by this "cabinet-" prefix, so the two must change
    // together.
    return runFolder + "/cabinet-" + std::to_string(index);
}

// Writes what ReadCabinetRun reads: a new field needs its key in both, because the reader refuses
// keys it does not know. Each value has to stay on one line, so the texts must not contain line
// breaks.
bool WriteCabinetRun(const SSimRun& run, const SCabinetTag& tag, const std::string& folder)
{
    std::string path = folder + "/" + kCabinetFile;
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "%s\nindex %d\ncabinets %d\nrun-seed %u\ngames-asked %d\nseed %u\n", kCabinetMagic,
                 tag.index, tag.cabinets, tag.runSeed, tag.gamesAsked, run.seed);
    // Widening the float payout to double loses nothing, so strtof restores the same value on
    // reading.
    std::fprintf(file, "player %s\nplatform %s\nprice %d\npayout %s\n", run.player.c_str(),
                 run.platform.c_str(), run.price, Exact(run.payoutPercent).c_str());
    std::fprintf(file, "main-at-start %s\nmain-floor %s\nclamp-lift %s\nband-seconds",
                 Exact(run.mainAtStart).c_str(), Exact(run.mainFloor).c_str(), Exact(run.clampLift).c_str());
    for (double seconds : run.bandSeconds)
        std::fprintf(file, " %s", Exact(seconds).c_str());
    std::fprintf(file,
                 "\nwall-seconds %s\nstakes-refused %d\nlisted-delta %lld\nunexplained %d\nstuck-games %d\n",
                 Exact(run.wallSeconds).c_str(), run.stakesRefused, (long long)run.listedDelta,
                 run.unexplained, run.stuckGames);
    for (const std::string& difference : run.differences)
        std::fprintf(file, "difference %s\n", difference.c_str());
    for (const SSimGame& g : run.games)
        std::fprintf(file, "game %d %d %d %d %d %d %d %s %s %s\n", g.number, g.bandAtStart, g.stake, g.prize,
                     g.prizeConfirmed ? 1 : 0, g.rungReached, g.hands, Exact(g.seconds).c_str(),
                     Exact(g.mainAfter).c_str(), g.endedBy.c_str());
    // the last line: a file without it is from a cabinet that did not finish
    std::fprintf(file, "end\n");
    return std::fclose(file) == 0;
}

int CombineCabinetFolders(const std::string& out, const std::vector<std::string>& cabinetFolders,
                          double wallSeconds, bool whole)
{
    // The folders are all read and checked before anything is written, so a set that does not form
    // one run returns 2 and leaves an earlier report in `out` as it was.
    std::vector<SCabinetRun> cabinets(cabinetFolders.size());
    std::string error;
    for (size_t i = 0; i < cabinetFolders.size(); ++i)
        if (!ReadCabinetRun(cabinetFolders[i], cabinets[i], error))
        {
            std::fprintf(stderr, "tidewick-sim: %s\n", error.c_str());
            return 2;
        }
    if (!CheckOneRun(cabinets, whole, error))
    {
        std::fprintf(stderr, "tidewick-sim: %s\n", error.c_str());
        return 2;
    }
    SSimRun run = Combine(cabinets);
    if (wallSeconds >= 0)
        run.wallSeconds = wallSeconds;
    // The error is not looked at here: if the folder could not be made, writing the report into it
    // fails just below.
    std::error_code made;
    std::filesystem::create_directories(out, made);
    if (!CombineMoneyOutcomes(cabinets, out) || !WriteSimReport(run, out))
    {
        std::fprintf(stderr, "tidewick-sim: cannot write the report in %s\n", out.c_str());
        return 1;
    }
    SSimFigures f = ComputeSimFigures(run);
    std::printf(
        "%zu cabinets, %zu games, %.1f games/s, payout %.2f%% (configured %.2f%%), %zu differences, %d "
        "unexplained, %d stuck\n",
        run.cabinets.size(), run.games.size(), f.gamesPerSecond, f.payout, run.payoutPercent,
        run.differences.size(), run.unexplained, run.stuckGames);
    // The report is already written at this point, so 1 here says that the figures need a look.
    // Differences with a logged cause do not change the status.
    return run.unexplained == 0 && run.stuckGames == 0 ? 0 : 1;
}

int MergeShardFolders(int argc, char** argv)
{
    // argv starts at the words after "merge", so argv[0] is OUT and the shard folders begin at 1.
    if (argc < 2)
    {
        std::fprintf(stderr, "tidewick-sim: merge needs OUT and at least one shard folder (try --help)\n");
        return 2;
    }
    std::string out = argv[0];
    std::vector<std::string> cabinetFolders;
    for (int i = 1; i < argc; ++i)
    {
        std::vector<std::string> found = CabinetFoldersIn(argv[i]);
        if (found.empty())
        {
            std::fprintf(stderr, "tidewick-sim: %s holds no cabinet-* folders of a lab run\n", argv[i]);
            return 2;
        }
        cabinetFolders.insert(cabinetFolders.end(), found.begin(), found.end());
    }
    // -1 takes the sum of the cabinets' wall times, since no single run was timed. `true` asks for
    // the complete set, so shards that overlap or leave a gap are refused.
    return CombineCabinetFolders(out, cabinetFolders, -1, true);
}

int PlayCabinets(const std::string& out, int32_t first, int32_t last, int32_t jobs, bool whole,
                 int (*playCabinet)(int32_t index, void* context), void* context)
{
    auto started = std::chrono::steady_clock::now();
    // The child gets a copy of the unwritten output buffers and would print them a second time
    // when it exits, so they are emptied before the first fork.
    std::fflush(stdout);
    std::fflush(stderr);
    std::map<pid_t, int32_t> running; // child -> cabinet
    std::vector<std::string> folders;
    bool failed = false;
    int32_t next = first;
    // Fills the free slots, then waits for one child to end. With cabinets 0 to 4 and two jobs, 0
    // and 1 start together, and whichever ends first makes room for 2.
    while (next < last || !running.empty())
    {
        while (next < last && int32_t(running.size()) < jobs)
        {
            pid_t child = fork();
            // The child must leave here; if it returned into the loop it would start cabinets of
            // its own. std::exit also flushes what playCabinet printed.
            if (child == 0)
                std::exit(playCabinet(next, context));
            if (child < 0)
            {
                std::perror("tidewick-sim: fork");
                failed = true;
                // Starts no more cabinets, while the outer loop still waits for those that are
                // running.
                next = last;
                break;
            }
            running[child] = next;
            folders.push_back(CabinetFolder(out, next));
            ++next;
        }
        // Nothing was started, so waiting makes no sense: the first fork failed, or jobs is below
        // 1. In the second case the folder list is empty and combining reports it.
        if (running.empty())
            break;
        int status = 0;
        // Takes whichever child ends first. That may be one this function did not start, so the
        // lookup below skips a process it does not know.
        pid_t ended = waitpid(-1, &status, 0);
        if (ended < 0)
            break;
        auto found = running.find(ended);
        if (found == running.end())
            continue;
        // 0 and 1 are a cabinet that finished (1: its money did not add up, which its report says)
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        {
            std::fprintf(stderr, "tidewick-sim: cabinet %d did not finish (see %s)\n", found->second,
                         CabinetFolder(out, found->second).c_str());
            // The remaining cabinets are still played and keep their folders, but no combined
            // report is made in the end.
            failed = true;
        }
        running.erase(found);
    }
    if (failed)
        return 1;
    // Measured from before the first fork to the end of the last child, so cabinets that ran side
    // by side are not counted twice.
    double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return CombineCabinetFolders(out, folders, wallSeconds, whole);
}
