// What a hand and a game were: the records the table fills while a hand runs (its blinds, cards,
// every action, the result) and when a game ends (name, tables beaten, prize). The rules fill
// them; game/HandHistoryLines turns them into the hand history's lines and back.
#pragma once

#include "poker/Cards.h"

#include <cstdint>
#include <string>
#include <vector>

enum EStreet : int32_t
{
    STREET_PREFLOP = 0,
    STREET_FLOP = 1,
    STREET_TURN = 2,
    STREET_RIVER = 3,
};

// "preflop", "flop", "turn", "river".
const char* StreetName(int32_t street);

// One action of a seat. `amount` is what the action takes from the seat's stack (negative when
// chips go back to the stack).
struct SHandAction
{
    int32_t street = STREET_PREFLOP; // EStreet
    int32_t seat = 0;                // 0 player, 1 opponent
    std::string action;              // "SB", "BB", "RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"
    int32_t amount = 0;              // chips
    bool automatic = false;          // pressed by the decision timer
};

struct SHandRecord
{
    int32_t game = 0;               // the journal's "Total Game Plays" for this game
    int32_t hand = 0;               // 1, 2, ... within the game
    int32_t table = 0;              // ladder index
    std::string opponent;           // the opponent's name
    int32_t band = 0;               // payout band when the hand began
    int32_t dealer = 0;             // 0 the player holds the button, 1 the opponent
    bool reshuffled = false;        // the hand was the first dealt from a new deck
    int32_t blinds[2] = {};         // small, big
    int32_t stacks[2] = {};         // player, opponent, when the hand began
    std::vector<CardCode> cards[2]; // hole cards as far as dealt: player, opponent
    std::vector<CardCode> board;    // as far as dealt
    std::vector<CardCode> burn;     // as far as dealt
    std::vector<SHandAction> actions;
    int32_t winner = -1;         // 0 player, 1 opponent, 2 split, -1 none
    bool showdown = false;       // the hand was decided by comparing hands
    int32_t pot = 0;             // chips won: the sum of all amounts
    std::string ended;           // "fold", "showdown", "idle", "quit"
    std::string hands[2];        // hand names: player, opponent
    int32_t stacksAfter[2] = {}; // player, opponent, after the pot was awarded
};

struct SGameRecord
{
    int32_t game = 0;         // the journal's "Total Game Plays"
    std::string name;         // the player's name
    int32_t tablesBeaten = 0; // opponents beaten, 0 to 10
    int32_t prize = 0;        // pence paid at the end of the game
    bool paid = false;        // the platform confirmed the payment
    int32_t score = 0;        // hall-of-fame score
    std::string ended;        // "lost", "beat ten", "idle", "quit"
};

// The chips each seat won in a hand: the winner takes the pot; a split gives the player pot / 2
// and the opponent the rest; no winner gives nothing.
int32_t ChipsWon(const SHandRecord& hand, int32_t seat);
