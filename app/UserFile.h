// "User.ini": the named user options, one "[key]=[value]" a line, read once at start into the
// option store and rewritten completely at process end. Called by COptionStore.
#pragma once

#include <string>

class COptionStore;

// Splits one line (at most 1023 characters) into key and value by the user file's rules: trimmed,
// "//", "\\", "rem " and "REM " lines are comments, the key is between the first "[" and "]",
// the value between the next "[" and "]". False when the line gives no option.
bool ParseUserLine(const char* line, std::string& key, std::string& value);

// Appends every option of the file to the store in file order; a missing file adds nothing.
void LoadUserFile(COptionStore& store, const std::string& path);

// Replaces the file with the store's user options as "[key]=[value]" lines.
bool WriteUserFile(const COptionStore& store, const std::string& path);
