// The hand history's lines: a hand record or a game record as one JSON object without a line end,
// and back. The line format is fixed byte for byte (tidewick-admin, the payout lab and operators'
// scripts read it): members in the order written here, whole numbers, no spaces, every control
// character written as \u00XX and other text as it is (UTF-8).
//
//   {"type":"hand","game":12,"hand":3,"table":1,"opponent":"JAWS","band":4,"dealer":"opponent",
//    "reshuffled":true,"blinds":[200,400],"stacks":{"player":3000,"opponent":3400},
//    "cards":{"player":["As","Kd"],"opponent":["7c","7d"],"board":[...],"burn":[...]},
//    "actions":[{"street":"preflop","seat":"opponent","action":"SB","amount":200,"auto":false},...],
//    "result":{"winner":"opponent","showdown":true,"pot":3400,"ended":"showdown",
//              "hands":{"player":"High Card","opponent":"3 of a Kind"}},
//    "stacks_after":{"player":2200,"opponent":4200}}
//   {"type":"game","game":12,"name":"ANN","tables_beaten":3,"prize":100,"paid":true,"score":26800,
//    "ended":"lost"}
//
// The file itself (paths, appending, the roll-over) is cabinet/HandHistory's, included here for
// the callers that write and read lines. Used by the game's hand-history hooks, tidewick-admin and
// the payout lab.
#pragma once

#include "cabinet/HandHistory.h"
#include "poker/HandRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// One line each, without the line end. Text that is not UTF-8 is written with U+FFFD in place of
// each byte that is not.
std::string FormatHandLine(const SHandRecord& hand);
std::string FormatGameLine(const SGameRecord& game);

struct SHistoryLine
{
    bool isGame = false; // a game line (`game`), else a hand line (`hand`)
    SHandRecord hand;
    SGameRecord game;
};

// Reads one line; false for anything that is not a whole hand or game line of this format (a torn
// line, a member missing or of another kind, a name the format does not use).
bool ParseHistoryLine(const std::string& line, SHistoryLine& out);

// Appends the lines of a history file in order (and, when `raw` is given, their text); lines that
// do not parse (a torn last line) are skipped and counted in `skipped`. False when the file cannot
// be read.
bool ReadHandHistory(const std::string& path, std::vector<SHistoryLine>& lines, int32_t* skipped = nullptr,
                     std::vector<std::string>* raw = nullptr);
