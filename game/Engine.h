// The engine run: the whole life of the process between the application object's start-up and
// its return. It fills the option store, attaches the platform, loads the files the game keeps,
// runs the game start and shuts everything down again in order.
//
// Called once by CTidewickApp (game/main.cpp).
#pragma once

#include "app/VideoConfig.h"

#include <cstdint>
#include <functional>

// Connects the engine's services to each other (media object creation, name resolution, the
// archive reader of 3D devices, the status text, the animation frame rate, the sound listener,
// sound animations, input and cursor hooks).
// The engine run calls it first; tools and tests that use the services without the run call it too.
void ConnectEngineServices();

// The engine run (module tag "CEng").
void RunEngine();

// The game start (module tag "CStart"): environment, high scores, media archive, game loop.
void StartGame();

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
