// table-bench: the table scene at its busiest, drawn by the game's own code as fast as it can go.
//
//   table-bench [--driver opengl|burnings|null] [--frames N] [--png FILE]
//
// The scene is set up from the built media set (TIDEWICK_MEDIA_DIR, else the build's media folder)
// and the table is laid out as at a showdown with everything on: a hand dealt through the deal
// steps (nine cards on the table, the burnt cards, the rest of the deck stacked), both hand names,
// five glowing cards pulsing, the speech bubble, the decision timer bar running, both bet piles,
// the pot, the stacks, the dealer button, the ladder's bar, the player's six buttons with the bet
// box, and the ambient bubbles in a burst. Each frame is the table loop's: BeginFrame, the
// presentation update, EndFrame, uncapped at 800 x 600. After each frame the same moment is drawn
// once more by plain Irrlicht calls (the scene manager's models, lights and camera as the game left
// them and the frame's 2D pictures as draw2DImage calls, nothing of the engine), the yardstick of
// what Irrlicht alone needs for the same picture; the two alternate, so that a change of load on
// the machine falls on both alike. Prints "median_ms=X p95_ms=Y", then
// "plain_median_ms=X plain_p95_ms=Y ratio=R" (the game's median over the plain one) and, on
// stderr, the allocations made by the presentation update and by the whole frame, the texts
// printed after warm-up and the frames whose scene came from the kept still-scene picture (the
// OpenGL window keeps it as on the table screen; TIDEWICK_STILL_SCENE=0 draws every frame in full).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/Engine.h"
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/VideoDevice.h"
#include "screens/SceneSetUp.h"
#include "media/AudioDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/SceneState.h"
#include "media/Text2D.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"
#include "poker/GameState.h"
#include "screens/TableDisplay.h"
#include "poker/TableLadder.h"
#include "poker/TableRules.h"
#include "poker/TableState.h"

#include "bench/FrameBenchSupport.h"
#include "bench/game/PlainScene.h"

namespace
{

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: table-bench [--driver opengl|burnings|null] [--frames N] [--png FILE]\n"
    "Draws the busiest table uncapped at 800x600, each frame followed by the same moment drawn by\n"
    "plain Irrlicht calls, and prints median_ms=X p95_ms=Y, then plain_median_ms=X plain_p95_ms=Y\n"
    "ratio=R (the game's median over the plain one).\n";

fs::path MediaFolder()
{
    if (const char* named = std::getenv("TIDEWICK_MEDIA_DIR"))
        return named;
    // <build>/bench/table/table-bench -> <build>/media
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / "media";
}

// The game runs beside its archive: "data.qpk::Card-1.png" and the like are found there.
bool UseMedia(std::string& error)
{
    fs::path folder = MediaFolder();
    std::vector<uint8_t> password;
    std::error_code failed;
    if (!fs::exists(folder / "data.qpk") || !ReadWholeFile((folder / "media.password").string(), password))
    {
        error = "media set not found in " + folder.string() + " (cmake --build build --target media)";
        return false;
    }
    fs::current_path(folder, failed);
    if (failed)
    {
        error = "cannot work in " + folder.string();
        return false;
    }
    password.push_back(0);
    mediaLibrary.SetDefaultArchive("data.qpk");
    mediaLibrary.SetArchivePassword(reinterpret_cast<const char*>(password.data()));
    return true;
}

// Frames of the table's loop (presentation update included) at the current clock.
void RunFrames(int32_t count)
{
    for (int32_t i = 0; i < count && !engineCore.quitRequested; ++i)
    {
        videoDevice.BeginFrame();
        UpdateTableDisplay();
        videoDevice.EndFrame();
    }
}

// The table as at a showdown with everything on.
void LayOutBusyTable()
{
    STableState& t = tableState;
    gameState.screenMode = SCREEN_TABLE;
    ClearTableState();
    std::snprintf(t.playerName, sizeof t.playerName, "BENCH");
    if (irr::scene::ICameraSceneNode* camera = videoDevice.Camera())
    {
        camera->setPosition(irr::core::vector3df(0, -17.689f, 23.8f));
        camera->setTarget(irr::core::vector3df(0, 0, 0));
    }
    PrepareTableDisplay();
    StartLadder();
    StepLadderIntro();
    t.stepTimer.SetCountdown(0, 0, true);
    StepLadderIntro();
    RunFrames(20);

    // a deck, its cut, and a whole hand dealt step by step
    ShuffleDeck(t.deck);
    LayOutDeckForCut();
    CutDeck(t.deck, 17);
    FinishCut();
    RunFrames(15);
    t.state = TABLE_DEALING;
    t.dealer = 1;
    StartHandDisplay();
    // who receives each deal step: player (0), opponent (1), nobody (2, a burn) or both (3)
    const int32_t receivers[kDealSteps] = {0, 1, 0, 1, 2, 3, 3, 3, 2, 3, 2, 3};
    for (int32_t step = 0; step < kDealSteps; ++step)
    {
        int32_t slot = t.deck.dealPosition;
        for (int32_t seat : {SEAT_PLAYER, SEAT_OPPONENT})
            if (receivers[step] == seat || receivers[step] == 3)
            {
                SSeat& s = t.seats[seat];
                s.cards[s.count] = t.deck.slots[slot].code;
                s.cardSlots[s.count] = slot;
                ++s.count;
            }
        DealNextCard(t.deck);
        DealCardDisplay(step, slot);
        RunFrames(8);
    }
    RevealOpponentCard(0);
    RevealOpponentCard(1);
    RunFrames(15);

    // the showdown's names and glows, with the rest of the table on
    EvaluateSeats();
    ShowHandNames();
    if (CImage2D* label = mediaLibrary.GetImage("OpponentHandWin", 0))
        label->Show();
    ShowShowdownMarks(WINNER_PLAYER);
    for (SSeat& s : t.seats)
        s.chips = 4800;
    t.preflop = true;
    t.seats[SEAT_PLAYER].pending = 800;
    t.seats[SEAT_OPPONENT].pending = 1600;
    t.pot = 3200;
    if (CImage2D* pot = mediaLibrary.GetImage("Pot", 0))
        pot->Show();
    SSeat& opponent = t.seats[SEAT_OPPONENT];
    std::snprintf(opponent.speech, sizeof opponent.speech, "RAISE %d", 800);
    opponent.bubbleTime = 100000;
    SSeat& player = t.seats[SEAT_PLAYER];
    // 25 steps of a second: the bar fills during the run
    player.decisionTimeLimit = 25;
    player.timerRunning = true;
    // the player's six buttons and the bet box, stacked as a turn shows them
    const char* const captions[kActionButtonCount] = {"RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};
    CText2D* font = mediaLibrary.GetText("EnterName#Font", 0);
    float y = 501;
    for (int32_t i = 0; i < kActionButtonCount; ++i, y -= 46)
    {
        CImage2D* button = mediaLibrary.GetImage("ActionButton", i);
        CImage2D* caption = mediaLibrary.GetImage("[text]ActionButton", i);
        if (!button || !caption)
            continue;
        button->SetPosition(742, y);
        button->Show();
        if (font)
            font->PrintFit(*caption, 110, 32, "%s", captions[i]);
        caption->SetPosition(742, y);
        caption->Show();
    }
    CImage2D* amount = mediaLibrary.GetImage("BetBoxText", 0);
    if (font && amount)
        font->PrintFit(*amount, 80, 40, "%d", 800);
    for (const char* row : {"BetBox", "BetBoxText", "BetPlus"})
        if (CImage2D* item = mediaLibrary.GetImage(row, 0))
        {
            item->SetPosition(row[3] == 'P' ? 592 : 654, 501);
            item->Show();
        }
    StartBubbleBurst(100000);
    RunFrames(30);
}

} // namespace

int main(int argc, char** argv)
{
    FrameBench::SOptions options;
    options.driver = "opengl";
    options.frames = 300;
    if (int exitCode = FrameBench::ParseOptions(argc, argv, "table-bench", kUsage, options); exitCode >= 0)
        return exitCode;
    const std::string& driverName = options.driver;
    const long frames = options.frames;
    // the program works in the media folder
    const std::string pngFile = options.png.empty() ? "" : fs::absolute(options.png).string();
    if (driverName != "opengl" && driverName != "burnings" && driverName != "null")
    {
        std::fprintf(stderr, "table-bench: --driver must be opengl, burnings or null\n");
        return 2;
    }

    std::string error;
    ConnectEngineServices();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND);
    videoDevice.SetBackend(driverName == "opengl"     ? BACKEND_OPENGL
                           : driverName == "burnings" ? BACKEND_BURNINGS
                                                      : BACKEND_NULL);
    if (!videoDevice.CreateSimple(7, 800, 600, 32, false, 0))
    {
        std::fprintf(stderr, "table-bench: cannot create the %s device%s\n", driverName.c_str(),
                     driverName == "opengl" ? " (is DISPLAY set?)" : "");
        return 1;
    }
    videoDevice.SetDesignSize(800, 600);
    videoDevice.SetFrameRate(0);
    engineCore.SetRandomSeed(12345);
    if (!UseMedia(error) || !SetUpTableScene())
    {
        std::fprintf(stderr, "table-bench: %s\n", error.empty() ? engineCore.LastLogLine() : error.c_str());
        videoDevice.Shutdown();
        return 1;
    }
    LayOutBusyTable();

    std::vector<double> times, plainTimes;
    times.reserve(static_cast<size_t>(frames));
    plainTimes.reserve(static_cast<size_t>(frames));
    CPlainScene plain;
    long updateAllocations = 0, frameAllocations = 0;
    int64_t textsBefore = 0;
    const long warmUp = std::min<long>(frames / 10, 20);
    // as the table screen does: the OpenGL window keeps the still scene as a picture
    videoDevice.KeepStillScene(true);
    size_t fromPicture = 0; // measured frames whose scene came from the picture
    for (long frame = 0; frame < frames && !engineCore.quitRequested; ++frame)
    {
        bool measured = frame >= warmUp || frames <= 1;
        if (measured && times.empty())
            textsBefore = CText2D::textsPrinted;
        int64_t start = Clock::PerformanceCounter();
        long before = FrameBench::allocations.load();
        FrameBench::countingAllocations = measured;
        if (!videoDevice.BeginFrame())
            break;
        long beforeUpdate = FrameBench::allocations.load();
        UpdateTableDisplay();
        updateAllocations += FrameBench::allocations.load() - beforeUpdate;
        if (frame == frames - 1 && !pngFile.empty())
            videoDevice.CaptureNextFrame();
        videoDevice.EndFrame();
        FrameBench::countingAllocations = false;
        frameAllocations += FrameBench::allocations.load() - before;
        int64_t end = Clock::PerformanceCounter();
        if (measured)
        {
            times.push_back(static_cast<double>(end - start) / 1e6);
            fromPicture += videoDevice.StillScene().lastFromPicture;
        }
        // the same moment by plain Irrlicht calls (not on the last frame, whose picture is kept)
        if (measured && frame < frames - 1 && videoDevice.BackendInUse() != BACKEND_NULL)
        {
            plain.Take();
            int64_t plainStart = Clock::PerformanceCounter();
            plain.Draw();
            plainTimes.push_back(static_cast<double>(Clock::PerformanceCounter() - plainStart) / 1e6);
        }
    }
    int64_t textsPrinted = CText2D::textsPrinted - textsBefore;
    if (times.empty())
    {
        std::fprintf(stderr, "table-bench: no frame was drawn\n");
        return 1;
    }
    bool written = true;
    if (!pngFile.empty())
    {
        irr::video::IImage* last = videoDevice.Screenshot();
        written = last && videoDevice.VideoDriver()->writeImageToFile(last, pngFile.c_str());
        if (last)
            last->drop();
    }

    double median = FrameBench::Median(times);
    FrameBench::PrintFrameTimes(times);
    if (!plainTimes.empty())
    {
        double plainMedian = FrameBench::Median(plainTimes);
        double plainP95 = FrameBench::Percentile(plainTimes, 0.95);
        std::printf("plain_median_ms=%.3f plain_p95_ms=%.3f ratio=%.3f\n", plainMedian, plainP95,
                    plainMedian > 0 ? median / plainMedian : 0.0);
    }
    std::fprintf(stderr,
                 "frames=%zu still_scene_frames=%zu plain_frames=%zu pictures=%zu update_allocations=%ld "
                 "frame_allocations=%ld texts_printed=%lld driver=%s\n",
                 times.size(), fromPicture, plainTimes.size(), plain.PictureCount(), updateAllocations,
                 frameAllocations, static_cast<long long>(textsPrinted), videoDevice.DriverName());

    videoDevice.KeepStillScene(false);
    videoDevice.StillScene().Forget(videoDevice.VideoDriver());
    TearDownTableScene();
    videoDevice.Shutdown();
    audioDevice.Stop();
    if (!written)
    {
        std::fprintf(stderr, "table-bench: cannot write %s\n", pngFile.c_str());
        return 1;
    }
    return 0;
}
