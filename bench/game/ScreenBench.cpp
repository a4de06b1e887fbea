#include "bench/game/ScreenBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "app/EngineCore.h"
#include "app/Inputs.h"
#include "app/OptionStore.h"
#include "app/SavedVariables.h"
#include "app/VideoDevice.h"
#include "bench/game/PlainScene.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "cabinet/PlatformLink.h"
#include "game/Engine.h"
#include "game/GameLoop.h"
#include "screens/MenuScreen.h"
#include "screens/SceneSetUp.h"
#include "media/Animation.h"
#include "media/ArchiveAccess.h"
#include "media/AudioDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/Sound.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"
#include "poker/ActionCode.h"
#include "poker/GameState.h"
#include "poker/TableState.h"

namespace
{

using SteadyClock = std::chrono::steady_clock;

double MsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ------------------------------------------------------------------------------ set-up phases

// Time spent making each kind of media object during the scene set-up.
enum EMaking
{
    MAKING_IMAGES,
    MAKING_MODELS,
    MAKING_RECTANGLES,
    MAKING_SOUNDS,
    MAKING_FONTS,
    MAKING_KINDS,
};
const char* const kMakingNames[MAKING_KINDS] = {"images", "models", "rectangles", "sounds", "fonts"};

struct SMakingTime
{
    double ms = 0;
    int32_t count = 0;
};
SMakingTime makingTimes[MAKING_KINDS];
SMediaCreators originalCreators;

// Runs one of the library's creators and adds its time to its kind.
template <class Make> auto TimeMaking(EMaking kind, Make make)
{
    SteadyClock::time_point begin = SteadyClock::now();
    auto made = make();
    makingTimes[kind].ms += MsBetween(begin, SteadyClock::now());
    ++makingTimes[kind].count;
    return made;
}

void TimeTheCreators()
{
    originalCreators = mediaLibrary.creators;
    SMediaCreators& c = mediaLibrary.creators;
    c.createImage = [](const char* name, const char* password)
    { return TimeMaking(MAKING_IMAGES, [&] { return originalCreators.createImage(name, password); }); };
    c.createModel = [](const char* name)
    { return TimeMaking(MAKING_MODELS, [&] { return originalCreators.createModel(name); }); };
    c.createRectangle = [](const char* name)
    { return TimeMaking(MAKING_RECTANGLES, [&] { return originalCreators.createRectangle(name); }); };
    c.createSound = [](const char* name)
    { return TimeMaking(MAKING_SOUNDS, [&] { return originalCreators.createSound(name); }); };
    c.createText = [](const char* name, int32_t size)
    { return TimeMaking(MAKING_FONTS, [&] { return originalCreators.createText(name, size); }); };
}

// Loading frames the set-up draws while the media table loads.
int32_t loadingFrames = 0;
bool CountLoadingFrame()
{
    ++loadingFrames;
    return true;
}

// ------------------------------------------------------------------------------ the screens

enum EBenchScreen
{
    BENCH_MENU,
    BENCH_NAME,
    BENCH_TABLE,
    BENCH_SCREENS,
};
const char* const kScreenNames[BENCH_SCREENS] = {"menu", "name", "table"};

EBenchScreen ScreenOf(int32_t screenMode)
{
    return screenMode == SCREEN_NAME_ENTRY ? BENCH_NAME
           : screenMode == SCREEN_TABLE    ? BENCH_TABLE
                                           : BENCH_MENU;
}

struct SScreenTimes
{
    std::vector<double> game;  // ms per frame of the game's loop
    std::vector<double> plain; // ms per plain Irrlicht frame of the same moments
    double cpuSeconds = 0;     // processor time of the game's frames (all the process's threads)
    size_t fromPicture = 0;    // frames whose scene came from the kept picture of the still scene
    size_t pictures = 0;       // 2D pictures over all moments taken
    int32_t moments = 0;
};

const int32_t kFramesPerSecond = 25;
const char kName[] = "BENCH";

struct SRun
{
    SScreenBenchOptions options;
    SScreenTimes screens[BENCH_SCREENS];
    bool timing = false;              // a frame ended earlier on the screens
    SteadyClock::time_point lastEnd;  // when the bench's own work in the last callback ended
    double lastEndCpu = 0;            // the process's processor seconds then
    SteadyClock::time_point setUpEnd; // the scene was set up
    double firstMenuFrameMs = -1;     // from the set-up's end to the first menu frame drawn
    EBenchScreen screen = BENCH_MENU;
    int32_t framesOnScreen = 0;
    int64_t tableFrames = 0;
    bool releasePending = false;
    int32_t quietFrames = 0; // frames before the next press at the table
    int32_t turns = 0;
    CPlainScene plain;
} run;

void Press(float designX, float designY)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    event.MouseInput.X = static_cast<irr::s32>(designX * videoDevice.ScaleX());
    event.MouseInput.Y = static_cast<irr::s32>(designY * videoDevice.ScaleY());
    inputs.OnEvent(event);
    run.releasePending = true;
}

void Release()
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_LMOUSE_LEFT_UP;
    inputs.OnEvent(event);
    run.releasePending = false;
}

// The centre of a letter key of the name entry, in design pixels.
void KeyCentre(char letter, float& x, float& y)
{
    static const float kRowX[10] = {80, 152, 213, 290, 358, 432, 499, 580, 654, 723};
    static const float kLastRowX[6] = {80, 152, 220, 290, 358, 432};
    int index = letter - 'A';
    x = index < 20 ? kRowX[index % 10] : kLastRowX[index - 20];
    y = index < 10 ? 400.0f : index < 20 ? 475.0f : 550.0f;
}

// At the table: the cut is pressed, and at each turn the player checks, else calls, and raises
// every third turn it can, so that hands run to their showdowns and piles and labels move.
void PlayTable()
{
    const STableState& t = tableState;
    if (++run.tableFrames > static_cast<int64_t>(run.options.tableSeconds * kFramesPerSecond))
    {
        engineCore.quitRequested = true; // ends the match: enough frames
        return;
    }
    if (run.quietFrames > 0)
    {
        --run.quietFrames;
        return;
    }
    if (t.state == TABLE_CUT)
    {
        Press(400, 330);
        run.quietFrames = kFramesPerSecond;
        return;
    }
    if (t.state != TABLE_PLAYER_TURN)
        return;
    auto shown = [&](int32_t code) { return t.buttons[code - ACTION_RAISE].shown; };
    int32_t choice = 0;
    if (run.turns % 3 == 2 && shown(ACTION_RAISE))
        choice = ACTION_RAISE;
    else if (shown(ACTION_CHECK))
        choice = ACTION_CHECK;
    else if (shown(ACTION_CALL))
        choice = ACTION_CALL;
    if (!choice)
        return;
    const SButtonPlace& button = t.buttons[choice - ACTION_RAISE];
    Press(button.left + button.width / 2, button.top + button.height / 2);
    ++run.turns;
    run.quietFrames = kFramesPerSecond / 2;
}

// The player's presses: MENU after a while on the menu, the name typed and entered, the table.
void Play()
{
    if (run.releasePending)
        Release();
    int32_t frame = run.framesOnScreen;
    switch (run.screen)
    {
        case BENCH_MENU:
            if (frame == static_cast<int32_t>(run.options.menuSeconds * kFramesPerSecond))
                if (CImage2D* menu = mediaLibrary.GetImage("MenuButton", 0))
                    Press((menu->ScreenRect().left + menu->ScreenRect().right) / 2.0f *
                              videoDevice.InverseScaleX(),
                          (menu->ScreenRect().top + menu->ScreenRect().bottom) / 2.0f *
                              videoDevice.InverseScaleY());
            break;
        case BENCH_NAME:
        {
            // the panel is in after a second; a key every three frames, then ENTER
            const int32_t firstKey = 2 * kFramesPerSecond;
            int32_t key = (frame - firstKey) / 3;
            if (frame < firstKey || (frame - firstKey) % 3 != 0)
                break;
            if (key < static_cast<int32_t>(sizeof kName) - 1)
            {
                float x = 0, y = 0;
                KeyCentre(kName[key], x, y);
                Press(x, y);
            }
            else if (key == static_cast<int32_t>(sizeof kName) - 1 + 5)
                Press(694, 550);
            break;
        }
        case BENCH_TABLE:
            PlayTable();
            break;
        default:
            break;
    }
}

// Processor seconds of the whole process (the renderer's threads too).
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// After every frame of the screens: the frame's time, a plain redraw of the moment once a virtual
// second, and the player's presses.
bool OnFrame()
{
    SteadyClock::time_point now = SteadyClock::now();
    double cpuNow = ProcessCpuSeconds();
    EBenchScreen screen = ScreenOf(gameState.screenMode);
    if (run.timing)
    {
        run.screens[screen].game.push_back(MsBetween(run.lastEnd, now));
        run.screens[screen].cpuSeconds += cpuNow - run.lastEndCpu;
        run.screens[screen].fromPicture += videoDevice.StillScene().lastFromPicture;
    }
    else
        run.firstMenuFrameMs = MsBetween(run.setUpEnd, now);
    run.timing = true;
    if (screen != run.screen)
    {
        run.screen = screen;
        run.framesOnScreen = 0;
    }
    ++run.framesOnScreen;

    // half a second into each second on the screen, past its opening moment
    if (run.framesOnScreen % kFramesPerSecond == kFramesPerSecond / 2)
    {
        SScreenTimes& times = run.screens[screen];
        run.plain.Take();
        times.pictures += run.plain.PictureCount();
        ++times.moments;
        for (int i = 0; i < run.options.plainFrames; ++i)
        {
            SteadyClock::time_point begin = SteadyClock::now();
            run.plain.Draw();
            times.plain.push_back(MsBetween(begin, SteadyClock::now()));
        }
    }
    Play();
    run.lastEnd = SteadyClock::now();
    run.lastEndCpu = ProcessCpuSeconds();
    return true;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(static_cast<double>(values.size()) * fraction))];
}

bool Fail(const char* what)
{
    std::fprintf(stderr, "game-bench: %s%s%s\n", what, engineCore.LastLogLine()[0] ? ": " : "",
                 engineCore.LastLogLine());
    return false;
}

// The devices, the files the game keeps and the table scene, as the engine run and the game start
// make them, with the phases timed on the real clock as the game start runs them.
bool SetUp(const SScreenBenchOptions& options)
{
    std::error_code failed;
    std::filesystem::current_path(options.folder, failed);
    if (failed)
        return Fail("cannot work in the play folder");
    SteadyClock::time_point begin = SteadyClock::now();
    ConnectEngineServices();
    optionStore.Load();
    platformLink.Attach(0);
    engineCore.SetVariableFolder(platformLink.GetVariablePath());
    journal.Load();
    LoadSavedVariables();
    LoadGameSettings();
    SteadyClock::time_point files = SteadyClock::now();

    videoDevice.SetBackend(options.driver == "burnings" ? BACKEND_BURNINGS : BACKEND_OPENGL);
    if (!videoDevice.CreateSimple(7, 800, 600, 32, false, 0))
        return Fail("cannot create the video device");
    videoDevice.SetDesignSize(800, 600);
    videoDevice.SetFrameRate(kFramesPerSecond);
    SteadyClock::time_point video = SteadyClock::now();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND);
    SteadyClock::time_point audio = SteadyClock::now();

    highScoreTable.Load();
    highScoreTable.SetCapacity(10);
    std::string password = MediaArchivePassword();
    if (password.empty())
        return Fail("no media password in the cabinet options");
    mediaLibrary.SetDefaultArchive("data.qpk");
    mediaLibrary.SetArchivePassword(password.c_str());
    engineCore.SetRandomSeed(20261213);
    ClearGameState();

    TimeTheCreators();
    videoDevice.TogglePostFrameCallback(CountLoadingFrame);
    SteadyClock::time_point sceneBegin = SteadyClock::now();
    // as the game loop does: what the menu does not show is made later
    bool scene = SetUpTableScene(true);
    SteadyClock::time_point sceneEnd = SteadyClock::now();
    videoDevice.TogglePostFrameCallback(CountLoadingFrame);
    mediaLibrary.creators = originalCreators;
    if (!scene)
        return Fail("the table scene could not be set up");
    RunSoundAnimationEvent(mediaLibrary.GetSound("Loop.1#Music", 0), ANIM_SOUND_LOOP);
    run.setUpEnd = SteadyClock::now();

    double made = 0;
    std::fprintf(
        stderr, "setup files_ms=%.0f video_device_ms=%.0f audio_device_ms=%.0f scene_ms=%.0f music_ms=%.0f\n",
        MsBetween(begin, files), MsBetween(files, video), MsBetween(video, audio),
        MsBetween(sceneBegin, sceneEnd), MsBetween(sceneEnd, run.setUpEnd));
    std::fprintf(stderr, "scene");
    for (int kind = 0; kind < MAKING_KINDS; ++kind)
    {
        std::fprintf(stderr, " %s_ms=%.0f(%d)", kMakingNames[kind], makingTimes[kind].ms,
                     makingTimes[kind].count);
        made += makingTimes[kind].ms;
    }
    std::fprintf(stderr, " rest_ms=%.0f loading_frames=%d\n", MsBetween(sceneBegin, sceneEnd) - made,
                 loadingFrames);
    return true;
}

} // namespace

bool RunScreenBench(const SScreenBenchOptions& options)
{
    run.options = options;
    // On the software renderer the loading frames drawn while the media table loads on the real
    // clock end in a corrupted heap (table-bench shows it too); there the set-up runs on the
    // virtual clock, which draws no loading frame, and its phases leave those frames out.
    if (options.driver == "burnings")
        Clock::UseVirtualClock(true);
    bool ready = SetUp(options);
    if (ready)
    {
        // the screens run on virtual time from here: frames follow each other without waiting
        Clock::UseVirtualClock(true);
        videoDevice.TogglePostFrameCallback(OnFrame);
        RunMenuScreen();
        if (!engineCore.quitRequested)
        {
            gameState.returnedFromMatch = false;
            PlayOnePaidGame();
        }
        videoDevice.TogglePostFrameCallback(OnFrame);
        engineCore.quitRequested = false;
        TearDownTableScene();
        Clock::UseVirtualClock(false);
    }
    platformLink.Detach();
    audioDevice.Stop();
    videoDevice.Shutdown();
    if (!ready)
        return false;

    std::fprintf(stderr, "first_menu_frame_ms=%.1f (from the set-up's end, the menu's opening included)\n",
                 run.firstMenuFrameMs);
    for (int screen = 0; screen < BENCH_SCREENS; ++screen)
    {
        const SScreenTimes& times = run.screens[screen];
        std::printf("screen=%s driver=%s median_ms=%.3f p95_ms=%.3f raw_median_ms=%.3f\n",
                    kScreenNames[screen], options.driver.c_str(), Percentile(times.game, 0.5),
                    Percentile(times.game, 0.95), Percentile(times.plain, 0.5));
        std::fprintf(stderr,
                     "screen=%s frames=%zu still_scene_frames=%zu moments=%d pictures_per_moment=%.1f "
                     "raw_frames=%zu\n",
                     kScreenNames[screen], times.game.size(), times.fromPicture, times.moments,
                     times.moments ? static_cast<double>(times.pictures) / times.moments : 0.0,
                     times.plain.size());
    }
    // A table frame's processor time at the cap's 25 frames a second, in percent of one core.
    const SScreenTimes& table = run.screens[BENCH_TABLE];
    if (!table.game.empty())
        std::printf("table_cpu_percent=%.1f\n",
                    100.0 * table.cpuSeconds / static_cast<double>(table.game.size()) * kFramesPerSecond);
    std::fflush(stdout);
    return true;
}
