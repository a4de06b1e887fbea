// The lab's players: bots that press the table's buttons as a person does and see only what a
// person sees at the table — their own cards, the board, both stacks, the pot, what a call costs
// and which buttons are offered.
#pragma once

#include "poker/Cards.h"

#include <cstdint>
#include <random>

struct SPlayerView
{
    CardCode hole[2] = {};
    CardCode board[5] = {};
    int32_t boardCount = 0; // 0 before the flop, then 3, 4, 5
    int32_t chips[2] = {};  // player, opponent
    int32_t pot = 0;        // chips in the pot
    int32_t toCall = 0;     // chips a call costs the player
    bool offered[6] = {};   // by button index: RAISE, CHECK, FOLD, ALL IN, CALL, BET
};

// Button indexes of SPlayerView::offered (the action code minus 2).
enum EPlayerButton : int32_t
{
    BUTTON_RAISE = 0,
    BUTTON_CHECK = 1,
    BUTTON_FOLD = 2,
    BUTTON_ALL_IN = 3,
    BUTTON_CALL = 4,
    BUTTON_BET = 5,
    BUTTON_NONE = -1, // press nothing
};

enum EPlayerKind : int32_t
{
    PLAYER_IDLE,   // never presses
    PLAYER_RANDOM, // any offered button
    PLAYER_CALLER, // checks and calls
    PLAYER_TIGHT,  // folds weak starting hands, bets strong made hands
    PLAYER_STRONG, // Monte Carlo equity against a random hand, with pot odds
};

// "idle", "random", "caller", "tight", "strong"; false for another word.
bool ParsePlayerKind(const char* word, EPlayerKind& kind);
const char* PlayerKindName(EPlayerKind kind);

// The button the player presses on its turn; BUTTON_NONE when it lets the timer run.
int32_t ChoosePlayerButton(EPlayerKind kind, const SPlayerView& view, std::mt19937& random);

// The player's winning chance against one random hand, by `samples` random completions of the
// board (ties count half).
double EquityAgainstRandomHand(const SPlayerView& view, int32_t samples, std::mt19937& random);
