// The game state block: what the screens of one run tell each other. Cleared by the game loop
// (game/) when it starts; the menu, the name entry and the table set and read it.
#pragma once

#include <cstdint>

struct SHighScoreEntry;

enum EScreenMode : int32_t
{
    SCREEN_MENU = 0,
    SCREEN_NAME_ENTRY = 1,
    SCREEN_TABLE = 3,
};

struct SGameState
{
    int32_t screenMode = SCREEN_MENU; // per-object callbacks stay idle outside their own screen
    bool returnedFromMatch = false;   // set before the menu is shown again after a match
    // The hall-of-fame entry the latest match made (set at the end of RunTable from what the
    // high-score table's Add returned); the menu announces and highlights it, then clears it.
    const SHighScoreEntry* newHallOfFameEntry = nullptr;
    int32_t payoutBand = 0; // 0 to 4, read when a game is bought; tags the journal
    // The player's name as typed on the name entry (at most 8 letters A-Z); kept across the games
    // of one run, so the next game's name entry starts from it.
    char playerName[32] = {};
};
extern SGameState gameState;

void ClearGameState();
