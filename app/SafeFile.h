// Safe writing of persistent files. A pub cabinet is switched off at the wall, so every file the
// game keeps is written to a temporary file in the same folder, flushed to disk and renamed over
// the old one: a power cut leaves the old file or the new one, never a torn one.
//
// A kept file that exists but cannot be read, or holds something its loader refuses, is never
// written over: its loader moves it aside under a name that says why and starts afresh only when
// that worked (SetAsideKeptFile).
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

// Lines for an append-only file (the money record, the hand history) that are never lost to a failed
// write: a line is held here until it is in the file, and the file is flushed again until a flush
// succeeds. Lines go in the order they were added; a line the disk took only in part is written
// again whole, after a line end that closes the torn part (the file's readers skip it).
class CPendingLines
{
public:
    // Holds one line (given without its line end) for the next Write.
    void Add(const std::string& line) { lines.push_back(line); }
    // Appends every line held in one durable append. True when every line is in the file and the
    // file is flushed; false with the errno in `error` (when given) otherwise, the lines the disk
    // did not take whole still held.
    bool Write(const std::string& path, int* error = nullptr);
    // Nothing is held and the file is flushed.
    bool Empty() const { return lines.empty() && !unflushed; }
    size_t Count() const { return lines.size(); }
    // The bytes the lines held add to the file, line ends included.
    size_t Bytes() const;
    void Clear();

private:
    std::vector<std::string> lines;
    bool unflushed = false; // lines went in, but their flush to the disk failed
};

// Reads a whole file. False when it cannot be opened or read, or is larger than maxBytes.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes = size_t(1) << 30);

// What reading a kept file found.
enum EKeptFileRead
{
    KEPT_FILE_READ,       // `bytes` hold the whole file
    KEPT_FILE_MISSING,    // there is no such file: a first start
    KEPT_FILE_UNREADABLE, // it exists but could not be opened or read
    KEPT_FILE_TOO_LARGE,  // it holds more than maxBytes: not a file of the kind expected
};

// Reads a kept file whole. On anything but KEPT_FILE_READ `bytes` is empty and, except for a
// missing file, `error` says why.
EKeptFileRead ReadKeptFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes,
                           std::string& error);

// Renames `path` to "<path>.<why>", or when that name is taken to "<path>.<why>.1", ".2" and so on:
// an earlier file kept aside is never replaced. True with the new name in `keptAs`; false with the
// reason in `error`, `path` untouched.
bool MoveFileAside(const std::string& path, const std::string& why, std::string& keptAs, std::string& error);

// A loader's answer to a kept file it cannot take: moves it aside (MoveFileAside) and logs one line
// with the module's tag, "<reason>; kept as <new name>". True when it was moved, so the loader may
// start afresh and later save under the old name. False when it could not be moved; the line then
// says the file is not written over, and the caller must not save over it in this run.
bool SetAsideKeptFile(const char* tag, const std::string& path, const char* why, const std::string& reason);

// Tests make a read or a move fail as a damaged disk or a foreign owner would: when set, it is asked
// before each ReadKeptFile ("read") and MoveFileAside ("aside") and returns the errno to fail with,
// or 0 to go ahead.
extern int (*safeFileFault)(const char* operation, const std::string& path);
