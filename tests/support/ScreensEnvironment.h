// What the screen tests share: the engine's services on the headless software renderer (800 x 600,
// so design and window pixels agree) with the silent audio output, the game's media rows loaded
// from the built media set, and pointer presses fed through CInputs the way the 3D device hands
// them over. Time is the virtual clock from Open to Close. The tests that use it skip when the media set was
// not built.
#pragma once

#include "game/Engine.h"
#include "app/Inputs.h"
#include "app/VideoDevice.h"
#include "screens/MediaTable.h"
#include "media/ArchiveAccess.h"
#include "media/EngineFileReader.h"
#include "media/AudioDevice.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "platform/AudioOut.h"
#include "platform/Clock.h"
#include "tests/support/BuiltMediaSet.h"

#include <functional>
#include <string>
#include <vector>

namespace ScreensEnvironment
{

// Opens the devices on a back end and points the media library at the built media set. False when
// the media set is missing or the device cannot be made.
inline bool OpenDevices(EVideoBackend backend = BACKEND_BURNINGS)
{
    std::string password;
    if (!BuiltMediaSet::Available(password))
        return false;
    // Virtual time for the whole suite: switched on once, it never runs back behind the frame
    // deadlines the video device keeps between tests.
    Clock::UseVirtualClock(true);
    videoDevice.RestartFrameClock();
    ConnectEngineServices();
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND);
    videoDevice.SetBackend(backend);
    if (!videoDevice.CreateSimple(4, 800, 600, 32, false, 0))
        return false;
    // "data.qpk::" names resolve under the base folder, as they do beside the game program
    mediaLibrary.SetBaseFolder(BuiltMediaSet::Folder().c_str());
    mediaLibrary.SetDefaultArchive(BuiltMediaSet::Archive().c_str());
    mediaLibrary.SetArchivePassword(password.c_str());
    return true;
}

// Opens the devices and loads the rows of the game's media table that `wanted` accepts (every row
// when it is empty). False when the media set is missing or nothing loads.
inline bool Open(const std::function<bool(const std::string& row)>& wanted = {},
                 EVideoBackend backend = BACKEND_BURNINGS)
{
    if (!OpenDevices(backend))
        return false;
    static std::vector<SMediaEntry> rows; // the library keeps the table's texts
    rows.clear();
    for (const SMediaEntry* row = gameMediaTable; row->name[0]; ++row)
        if (!wanted || wanted(row->name))
            rows.push_back(*row);
    rows.push_back({"", "", 0, 0, 0, 0, 0, {}});
    return mediaLibrary.Load(rows.data(), false) > 0;
}

inline void Close()
{
    mediaLibrary.Clear();
    mediaLibrary.SetBaseFolder("");
    mediaLibrary.SetDefaultArchive("");
    mediaLibrary.SetArchivePassword("");
    CReadFile_SetRARArchiveFilenameAndPassword("", "");
    videoDevice.Shutdown();
    videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
    audioDevice.Stop();
    Clock::UseVirtualClock(false);
    // frame deadlines of virtual time would otherwise hold the next real frame back
    videoDevice.RestartFrameClock();
}

inline CImage2D* Item(const char* row, int32_t index = 0)
{
    return mediaLibrary.GetImage(row, index);
}

// Milliseconds of the process clock.
inline int64_t NowMs()
{
    return Clock::PerformanceCounter() / (Clock::PerformanceFrequency() / 1000);
}

// The left button going down at a window position, or coming up.
inline void Press(int32_t x, int32_t y)
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
    event.MouseInput.X = x;
    event.MouseInput.Y = y;
    inputs.OnEvent(event);
}

inline void Release()
{
    irr::SEvent event{};
    event.EventType = irr::EET_MOUSE_INPUT_EVENT;
    event.MouseInput.Event = irr::EMIE_LMOUSE_LEFT_UP;
    inputs.OnEvent(event);
}

// The middle of the box an item was last drawn in.
inline void PressOn(const CImage2D* item)
{
    Press((item->ScreenRect().left + item->ScreenRect().right) / 2,
          (item->ScreenRect().top + item->ScreenRect().bottom) / 2);
}

} // namespace ScreensEnvironment
