// The game's screens timed frame by frame in this process: the table scene is set up from the
// encrypted data.qpk as the game start does it (each phase timed), then the menu, the name entry
// and a match run on the virtual clock with scripted presses, and every frame of each screen is
// timed from one post-frame callback to the next. Once a virtual second the moment just drawn is
// drawn again a few times by plain Irrlicht calls (CPlainScene) for comparison.
//
// Prints, per screen, "screen=menu|name|table driver=D median_ms=X p95_ms=Y raw_median_ms=Z";
// the set-up phases and frame counts go to stderr.
#pragma once

#include <string>

struct SScreenBenchOptions
{
    std::string driver = "opengl"; // or "burnings"
    std::string folder;            // an empty play folder holding data.qpk; the bench works there
    double menuSeconds = 6;        // virtual seconds on the menu before MENU is pressed
    double tableSeconds = 60;      // virtual seconds of the match at most
    int plainFrames = 5;           // plain frames drawn for each moment taken
};

// False, with a message on stderr, when the devices or the scene could not be set up.
bool RunScreenBench(const SScreenBenchOptions& options);
