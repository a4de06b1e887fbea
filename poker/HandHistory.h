// The hand history: one JSON line per hand played at the table and one closing line per game, in
// "HandHistory.jsonl" in the variable folder. A line is appended and flushed to the disk before the
// next hand starts; past 4 MiB the file becomes "HandHistory.1.jsonl" (one older file is kept). A
// torn last line (a power cut while writing) is skipped when the file is read.
//
// The table fills an SHandRecord while a hand runs and appends it when the hand is over;
// tidewick-admin reads the files back through ReadHandHistory. Main thread only.
#pragma once

#include "poker/Cards.h"

#include <cstddef>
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

// One line each, without the line end.
std::string FormatHandLine(const SHandRecord& hand);
std::string FormatGameLine(const SGameRecord& game);

struct SHistoryLine
{
    bool isGame = false; // a game line (`game`), else a hand line (`hand`)
    SHandRecord hand;
    SGameRecord game;
};

// Reads one line; false for anything that is not a whole hand or game line of this format.
bool ParseHistoryLine(const std::string& line, SHistoryLine& out);

// Appends the lines of a history file in order (and, when `raw` is given, their text); lines that
// do not parse (a torn last line) are skipped and counted in `skipped`. False when the file cannot
// be read.
bool ReadHandHistory(const std::string& path, std::vector<SHistoryLine>& lines, int32_t* skipped = nullptr,
                     std::vector<std::string>* raw = nullptr);

// "<variable folder>/HandHistory.jsonl" and its older copy "HandHistory.1.jsonl".
std::string HandHistoryPath();
std::string OlderHandHistoryPath();

// Appends one line (a line end is added) and flushes it to the disk; first moves a file that
// would grow past kHandHistoryLimit to the older copy. False, with one error-log line, when the
// line could not be written.
constexpr size_t kHandHistoryLimit = 4u << 20;
bool AppendHandHistory(const std::string& line);
