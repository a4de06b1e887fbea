// Safe writing of persistent files. A pub cabinet is switched off at the wall, so every file the
// game keeps is written to a temporary file in the same folder, flushed to disk and renamed over
// the old one: a power cut leaves the old file or the new one, never a torn one.
//
// Used by every module that saves a file (settings, journal, high scores, user file, ledgers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Replaces `path` with `size` bytes. False (and the old file untouched) when anything fails. The
// new file takes the old file's permission bits before it is renamed into place (a program file
// stays executable whenever the power goes); a file that did not exist gets 0644 less the umask.
bool WriteFileSafely(const std::string& path, const void* data, size_t size);
// Tests look at the temporary file just before it is renamed over `path`.
extern void (*safeFileBeforeRename)(const std::string& temporary, const std::string& path);
inline bool WriteFileSafely(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return WriteFileSafely(path, bytes.data(), bytes.size());
}
inline bool WriteFileSafely(const std::string& path, const std::string& text)
{
    return WriteFileSafely(path, text.data(), text.size());
}

// Appends `size` bytes to `path` (created when missing) and flushes them to the disk before
// returning: for append-only logs whose reader skips a torn last line. False when anything fails.
bool AppendFileDurably(const std::string& path, const void* data, size_t size);

// Reads a whole file. False when it cannot be opened or read, or is larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes = size_t(1) << 30);
