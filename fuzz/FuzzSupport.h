// Shared pieces of the fuzz targets: a private scratch folder on a memory file system, where the
// readers that only take a path find their input, and a byte reader for inputs that carry several
// fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The scratch folder of this process (/dev/shm/tidewick-fuzz-<pid>, /tmp when there is no
// /dev/shm), created at the first call and removed at exit.
const std::string& ScratchFolder();

// Points the engine's variable folder at "<scratch>/variable" (the game keeps its files there when
// no platform is attached). The current directory stays: libFuzzer reads its corpus files by the
// paths it was given, at any time.
void EnterScratchFolder();

// The scratch folder as the current directory while it lives (for readers of the current
// directory, such as the name filter's word lists).
class CInScratchFolder
{
public:
    CInScratchFolder();
    ~CInScratchFolder();

private:
    int previous;
};

// Writes bytes to a file, replacing it; plain and fast (no flush to disk: the scratch folder is
// in memory). Aborts when the file cannot be written, so that a broken set-up never passes for a
// clean run.
void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);
inline void WriteScratchFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    WriteScratchFile(path, bytes.data(), bytes.size());
}

// Whether anything has the name `path`, and its removal (nothing happens when there is none): the
// loaders move files they refuse aside, and a target clears them so that the folder stays small.
bool ScratchFileExists(const std::string& path);
void RemoveScratchFile(const std::string& path);

// Reads fields from the front of a fuzz input.
class CFuzzInput
{
public:
    CFuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool Empty() const { return position >= size; }
    uint8_t Byte() { return position < size ? data[position++] : 0; }
    // Up to `count` bytes (fewer at the end of the input).
    std::vector<uint8_t> Bytes(size_t count);
    // The bytes up to (not including) the next `separator`, which is skipped; the rest when there
    // is none.
    std::vector<uint8_t> Until(uint8_t separator);
    std::vector<uint8_t> Rest() { return Bytes(size - position); }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// Stops the process with a message: a property of the parser that the target checks has failed.
[[noreturn]] void FuzzCheckFailed(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition)                                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
            FuzzCheckFailed(#condition, __FILE__, __LINE__);                                                 \
    } while (0)
