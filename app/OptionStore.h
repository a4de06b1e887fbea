// The option store: run-time options from two sources merged once at start — the user file
// "User.ini" (named user options, kind 1, file order) and the cabinet configuration block carried
// inside the program file (numbered cabinet options "1".."N", kind 0, block order).
//
// One global instance, filled by the engine run (Load), read by every module through Find, and
// written back to "User.ini" once at process end (SaveUserFile).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EOptionKind : int32_t
{
    OPTION_CABINET = 0, // numbered keys from the cabinet block; raw value bytes
    OPTION_USER = 1,    // named keys from "User.ini"; zero-terminated text
};

struct SOption
{
    int32_t kind;               // EOptionKind
    std::string key;            // key text as read
    std::vector<uint8_t> value; // value bytes; a zero byte always follows them in memory
};

class COptionStore
{
public:
    static const int kCapacity = 64; // entry slots

    // The first entry (insertion order) of the kind whose key begins with `name`, compared
    // case-insensitively over the length of `name`; its value is remembered as the last value.
    // Null when nothing matches (the last value is then left as it was).
    const char* Find(const char* name, int32_t kind);
    const char* FindUser(const char* name) { return Find(name, OPTION_USER); }
    const uint8_t* FindCabinet(const char* name)
    {
        return reinterpret_cast<const uint8_t*>(Find(name, OPTION_CABINET));
    }

    // Length in bytes of the value of the entry Find would return, or -1.
    int32_t FindLength(const char* name, int32_t kind) const;

    // Formats a user option (at most 2047 characters) and stores it in place of the entry whose key
    // equals `name` exactly, or appends it. False when all 64 slots are taken.
    bool Set(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Fills the store once: the user file from the current directory, then the cabinet block of
    // this program. Does nothing when the store already holds entries.
    void Load();

    // Adds one entry at the end (the user-file reader and the cabinet block use it). False when full.
    bool Append(int32_t kind, const std::string& key, const uint8_t* value, size_t length);

    // Rewrites "User.ini" in the start-up folder from the user options and empties the store.
    // Runs once at process end.
    bool SaveUserFile();

    const char* LastValue() const { return lastValue; }
    int Count() const { return static_cast<int>(entries.size()); }
    const SOption& Entry(int index) const { return entries[index]; }

    // Empties the store without writing anything (tests).
    void Clear();

    // Where "User.ini" is read and written; the start-up folder unless a test points elsewhere.
    std::string userFileFolder;

private:
    int FindIndex(const char* name, int32_t kind) const;

    std::vector<SOption> entries; // at most kCapacity, insertion order
    const char* lastValue = nullptr;
};

extern COptionStore optionStore;
