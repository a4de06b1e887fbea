// The hand history's file: "HandHistory.jsonl" in the variable folder, one JSON object a line (a
// line for every hand played and a closing line for every game). A line is appended and flushed to
// the disk before the next hand starts; past 4 MiB the file becomes "HandHistory.1.jsonl" (one
// older file is kept). A torn last line (a power cut while writing) is skipped when the file is
// read, and the next line appended starts on a line of its own. A line the disk refuses (full or
// failing) is held in memory and written, in order, with the next line or the next retry of the
// kept files (app/UnsavedFiles).
//
// What a line holds is game/HandHistoryLines' business; this module keeps the file. Called on the
// main thread by the game (appending) and by tidewick-admin and the payout lab (reading).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// "<variable folder>/HandHistory.jsonl" and its older copy "HandHistory.1.jsonl".
std::string HandHistoryPath();
std::string OlderHandHistoryPath();

// Appends one line (a line end is added) after the lines still held and flushes them to the disk;
// first moves a file that would grow past kHandHistoryLimit to the older copy. False when they
// could not all be written: the rest are held and the file is marked unsaved (one error-log line a
// failure streak).
constexpr size_t kHandHistoryLimit = 4u << 20;
bool AppendHandHistory(const std::string& line);
// Writes the lines still held; true when none is left. The retry of the kept files calls it.
bool WriteHeldHandHistory();
// Lines not yet in the file.
size_t HeldHandHistoryLines();
// Tests: drops the lines held.
void ForgetHeldHandHistoryForTests();

// Appends the lines of a history file in order as JSON values (and, when `raw` is given, their
// text); a line that is not one JSON object (a torn last line) is skipped and counted in
// `skipped`. Empty lines are passed over. False when the file cannot be read.
bool ReadHandHistoryLines(const std::string& path, std::vector<nlohmann::ordered_json>& values,
                          int32_t* skipped = nullptr, std::vector<std::string>* raw = nullptr);
