// The engine run: the whole life of the process between the application object's start-up and
// its return. It fills the option store, attaches the platform, loads the files the game keeps,
// runs the game start and shuts everything down again in order.
//
// RunEngine is called once by CTidewickApp (game/main.cpp); the payout lab (tools/sim) takes the
// start-up steps below itself, headless.
#pragma once

#include "app/VideoConfig.h"

#include <cstdint>
#include <functional>

// Connects the engine's services to each other (media object creation, name resolution, the
// archive reader of 3D devices, the status text, the animation frame rate, the sound listener,
// sound animations, input and cursor hooks).
// The engine run calls it first; tools and tests that use the services without the run call it too.
void ConnectEngineServices();

// The engine run (module tag "CEng"): the start-up steps below, in their order, around the game
// start.
void RunEngine();

// The game start (module tag "CStart"): environment, hall of fame, media archive, game loop.
void StartGame();

// ---------------------------------------------------------------------------------------------
// The start-up steps. The engine run and the game start take them in this order: connect money,
// load the kept files, create the devices (CreateGameEnvironment), load the hall of fame, point
// the media at the archive, run the loop, shut down. The payout lab (tidewick-sim) takes the same
// steps headless: no devices, media or scene; its own loop of paid games on the virtual clock.
// ---------------------------------------------------------------------------------------------

// Entries the hall of fame keeps.
constexpr uint32_t kHallOfFameCapacity = 10;

// Connect money: attaches the platform of cabinet option "11" or, when that leaves the cabinet
// without one, the platform the user option "PlatformCommunicationProtocols" forces. The engine
// core's variable folder becomes the one the platform gives. False, with its log line, when no
// platform could be attached.
bool ConnectConfiguredPlatform();

// Connect money with a protocol chosen by the caller (the payout lab names its own). False, with
// the log line, when the attach fails.
bool ConnectPlatform(uint32_t protocol);

// Load the kept files: the journal, "Save.dat", "GameSettings.dat" and the money record from the
// variable folder (stakes and prizes left open by an earlier run stay open), then the running
// marker.
void LoadKeptFiles();

// The hall of fame: "HighScores.dat" loaded and kept to kHallOfFameCapacity entries.
void LoadHallOfFame();

// Run the loop: counts "Game Launches", runs `loop` (the game loop in the game, the lab's paid
// games in the lab) and counts "Game Exits".
void RunCountedLoop(const std::function<void()>& loop);

// Shut down: deletes the running marker, saves "GameSettings.dat" and the journal (a line in the
// log when either is not kept), detaches the platform, stops the audio device and shuts the video
// device down (neither does anything when it was never created).
void ShutDownEngine();

// Creates video and audio devices and applies the cabinet and user options (module tag "Qorv").
// True on success.
bool CreateGameEnvironment(SVideoConfig& config);

// Applies one comma-separated option list to `groupCount` price groups: the list is trimmed of
// spaces, tabs, CR and LF; group i takes token i, or the last token when the list is shorter.
// `apply` converts and range-tests a token and stores it for its group (false leaves it unchanged).
void ApplyPriceList(const char* list, int groupCount,
                    const std::function<bool(int group, const char* token)>& apply);

// The value of the user option "fullscreen": +1 selects full screen, 0 keeps the window, -1 leaves
// the setting as it is.
int FullscreenChoice(const char* value);

// The platform protocol a user-file value of "PlatformCommunicationProtocols" names: "open" 3,
// "itbox" 1, "gamestec" and "gamesnet" 2 (compared without regard to case), anything else 0.
uint32_t PlatformProtocolForUserKey(const char* value);

// The process-end duties: writes the saved variables and rewrites "User.ini" from the user options.
void EndProcess();
