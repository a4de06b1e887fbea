// game-bench: the real game, its screens from the inside and its start-up from the outside.
//
//   game-bench [--driver opengl|burnings] [--table-seconds T] [--runs N] [--cpu-seconds S]
//
// screen=menu|name|table ...: the game's screens run in this process (ScreenBench.h): frame times
// of the menu, the name entry and T virtual seconds (60) of a match with scripted presses, beside
// the same moments drawn by plain Irrlicht calls; table_cpu_percent the processor time of a table
// frame (the renderer's threads included) at the cap's 25 frames a second, in percent of one core.
// cold_start_ms: from exec of tidewick (stand-alone, in a fresh folder beside the encrypted
// data.qpk of the build) to its first menu frame presented, which the game reports on its standard
// output when TIDEWICK_FIRST_MENU_FRAME is set; the median of N runs (5).
// menu_cpu_percent: the processor time the game takes over S seconds (20) on the menu at its
// frame cap, in percent of one core, from the first menu frame; menu_cpu_after_opening_percent the
// same after the menu's first 8 s (the camera's move and the cards' drift), as it then stays.
// The OpenGL driver needs an X display (run under xvfb-run -a); burnings renders without one.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <poll.h>

#include "bench/game/ScreenBench.h"

namespace
{

using SteadyClock = std::chrono::steady_clock;

// The menu's opening: the camera's first second and the cards' drift, then a second to settle.
const double kOpeningSeconds = 8;

struct SGame
{
    pid_t pid = -1;
    int output = -1;
    std::string seen;
};

// Starts the game in `folder` with its standard output on a pipe.
bool StartGame(const std::string& folder, const std::string& driver, SGame& game)
{
    int pipes[2];
    if (pipe(pipes) != 0)
        return false;
    game.pid = fork();
    if (game.pid == 0)
    {
        dup2(pipes[1], 1);
        close(pipes[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("TIDEWICK_FIRST_MENU_FRAME", "1", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (driver == "burnings")
            setenv("TIDEWICK_VIDEO", "burnings", 1);
        else
            unsetenv("TIDEWICK_VIDEO");
        execl(TIDEWICK_GAME_PROGRAM, TIDEWICK_GAME_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    game.output = pipes[0];
    return game.pid > 0;
}

// Reads the game's output until the first menu frame is reported; false after `timeoutMs` or when
// the game ends first.
bool WaitFirstMenuFrame(SGame& game, int timeoutMs)
{
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (game.seen.find("tidewick: first menu frame presented") == std::string::npos)
    {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count());
        if (left <= 0)
            return false;
        pollfd entry{game.output, POLLIN, 0};
        if (poll(&entry, 1, left) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = read(game.output, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        game.seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

void StopGame(SGame& game)
{
    if (game.pid > 0)
    {
        kill(game.pid, SIGTERM);
        for (int i = 0; i < 100; ++i)
        {
            if (waitpid(game.pid, nullptr, WNOHANG) == game.pid)
            {
                game.pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (game.pid > 0)
        {
            kill(game.pid, SIGKILL);
            waitpid(game.pid, nullptr, 0);
        }
    }
    if (game.output >= 0)
        close(game.output);
    game = SGame();
}

// The game's user and system time so far, in seconds.
double ProcessorSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    // fields after the command: state is field 3; utime and stime are fields 14 and 15
    std::vector<std::string> fields;
    size_t at = nameEnd + 2;
    while (at < text.size())
    {
        size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    if (fields.size() < 13)
        return -1;
    double ticks = std::strtod(fields[11].c_str(), nullptr) + std::strtod(fields[12].c_str(), nullptr);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A fresh stand-alone play folder beside the build's media set.
std::string MakeFolder(const std::string& name)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("tidewick-game-bench-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(std::string(TIDEWICK_MEDIA_FOLDER) + "/data.qpk", folder / "data.qpk");
    return folder.string();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::string driver = "opengl";
    int runs = 5;
    double cpuSeconds = 20;
    SScreenBenchOptions screens;
    for (int i = 1; i < argc; ++i)
    {
        std::string option = argv[i];
        if (option == "--driver" && i + 1 < argc)
            driver = argv[++i];
        else if (option == "--table-seconds" && i + 1 < argc)
            screens.tableSeconds = std::max(0.0, std::atof(argv[++i]));
        else if (option == "--raw-frames" && i + 1 < argc)
            screens.plainFrames = std::max(0, std::atoi(argv[++i]));
        else if (option == "--runs" && i + 1 < argc)
            runs = std::max(0, std::atoi(argv[++i]));
        else if (option == "--cpu-seconds" && i + 1 < argc)
            cpuSeconds = std::max(1.0, std::atof(argv[++i]));
        else
        {
            std::fprintf(stderr,
                         "usage: game-bench [--driver opengl|burnings] [--table-seconds T] [--raw-frames R] "
                         "[--runs N] "
                         "[--cpu-seconds S]\n"
                         "--table-seconds 0 leaves the screens out, --runs 0 the start-up and the menu's "
                         "processor use\n");
            return 2;
        }
    }
    if (driver != "opengl" && driver != "burnings")
    {
        std::fprintf(stderr, "game-bench: --driver is opengl or burnings\n");
        return 2;
    }
    if (driver == "opengl" && !std::getenv("DISPLAY"))
    {
        std::fprintf(stderr, "game-bench: the OpenGL driver needs a display; run under xvfb-run -a\n");
        return 1;
    }
    if (!std::filesystem::exists(std::string(TIDEWICK_MEDIA_FOLDER) + "/data.qpk"))
    {
        std::fprintf(stderr, "game-bench: the media set is not built (%s/data.qpk)\n", TIDEWICK_MEDIA_FOLDER);
        return 1;
    }

    std::vector<std::string> folders;
    if (screens.tableSeconds > 0)
    {
        screens.driver = driver;
        screens.folder = MakeFolder("screens");
        folders.push_back(screens.folder);
        if (!RunScreenBench(screens))
            return 1;
    }

    std::vector<double> starts;
    for (int run = 0; run < runs; ++run)
    {
        std::string folder = MakeFolder(std::to_string(run));
        folders.push_back(folder);
        SGame game;
        auto begin = SteadyClock::now();
        if (!StartGame(folder, driver, game) || !WaitFirstMenuFrame(game, 30000))
        {
            std::fprintf(stderr, "game-bench: the game showed no menu frame within 30 s:\n%s\n",
                         game.seen.c_str());
            StopGame(game);
            return 1;
        }
        starts.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - begin).count());
        bool last = run == runs - 1;
        if (last)
        {
            // The menu runs on at its cap; its idle timer leaves after 30 s. Its opening (the
            // camera's move, the cards' drift) is over after kOpeningSeconds.
            double before = ProcessorSeconds(game.pid);
            auto wallBefore = SteadyClock::now();
            double opening = std::min(kOpeningSeconds, cpuSeconds);
            std::this_thread::sleep_for(std::chrono::duration<double>(opening));
            double afterOpening = ProcessorSeconds(game.pid);
            auto wallAfterOpening = SteadyClock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(cpuSeconds - opening));
            double after = ProcessorSeconds(game.pid);
            auto wallAfter = SteadyClock::now();
            auto percent =
                [](double from, double to, SteadyClock::time_point begin, SteadyClock::time_point end)
            {
                double wall = std::chrono::duration<double>(end - begin).count();
                return from < 0 || to < 0 || wall <= 0 ? -1.0 : 100.0 * (to - from) / wall;
            };
            std::printf("cold_start_ms=%.0f\n", Median(starts));
            std::printf("menu_cpu_percent=%.1f\n", percent(before, after, wallBefore, wallAfter));
            if (cpuSeconds > opening)
                std::printf("menu_cpu_after_opening_percent=%.1f\n",
                            percent(afterOpening, after, wallAfterOpening, wallAfter));
        }
        StopGame(game);
    }
    for (const std::string& folder : folders)
        std::filesystem::remove_all(folder);
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load_average=%.2f,%.2f,%.2f driver=%s\n", load[0], load[1], load[2], driver.c_str());
    return 0;
}
