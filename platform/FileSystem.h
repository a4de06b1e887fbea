// The file system calls of the engine: replacing a file durably (temporary file, flush, rename,
// flush of the folder) and appending durably, reading a whole file with the reason it could not be
// read, moving a file aside under a new name without ever replacing another, finding the file a
// symbolic link names, making a folder, the current folder, a file's size and identity stamp, and
// read-only views of whole files.
//
// Used by app/SafeFile (the cabinet's kept files), app/EngineCore (folders), media/ (the MP3
// player's file view, the pack index cache) and tidewick-admin (patching a program file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FileSystem
{

// Replaces `path` with `size` bytes through "<path>.tmp": the temporary file is written, given the
// old file's permission bits (0644 less the umask for a new file), flushed to the disk and closed,
// then `beforeRename` (when given) sees it, then it is renamed over `path` and the folder is
// flushed so that the rename itself survives a power cut. 0, or the errno of the step that failed;
// on failure the temporary file is removed and `path` is untouched.
int ReplaceFileDurably(const std::string& path, const void* data, size_t size,
                       void (*beforeRename)(const std::string& temporary, const std::string& path));

// Appends `size` bytes to `path` (created 0644 less the umask when missing) and flushes them to the
// disk before returning: 0, or the errno of the step that failed (EIO for a short write). When
// given, `written` gets the bytes that reached the file whatever failed (all of them when only the
// flush failed), so that a caller never writes them twice. A size of 0 flushes the file alone.
int AppendFileDurably(const std::string& path, const void* data, size_t size, size_t* written = nullptr);

// Reads a whole file into `bytes`: 0, or the errno of the open or read that failed (ENOENT when
// there is no such file, EISDIR for a folder), or EFBIG when the file holds more than maxBytes.
// `bytes` is empty on failure.
int ReadFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes);

// Renames `from` to `to` unless something already has the name `to`: 0, or the errno (EEXIST
// when `to` is taken). Works for files and folders alike.
int RenameNoReplace(const std::string& from, const std::string& to);

// The absolute path of the file that `path` names, every symbolic link on the way resolved: 0, or
// the errno (ENOENT for a dangling link).
int ResolvePath(const std::string& path, std::string& resolved);

// Makes one folder (0755 less the umask): 0 when it was made or already exists, else the errno.
int MakeFolder(const std::string& path);

// The process's current folder, or an empty text when it cannot be read.
std::string CurrentFolder();

// The size in bytes of the regular file `path`; -1 when there is none (missing, or a folder).
long RegularFileSize(const std::string& path);

// What tells one state of a file from another: device, inode, size and modification time.
struct SFileStamp
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;                // bytes
    int64_t modifiedSeconds = 0;     // since the epoch
    int64_t modifiedNanoseconds = 0; // within that second
    bool operator==(const SFileStamp&) const = default;
};
// False when `path` cannot be looked at.
bool StampFile(const std::string& path, SFileStamp& stamp);

// A read-only view of a whole file, mapped into memory; the file may be closed meanwhile.
struct SFileView
{
    const void* data = nullptr;
    size_t size = 0; // bytes
};
enum EFileView
{
    FILE_VIEW_OK,
    FILE_VIEW_NOT_OPENED, // no such file, or no right to read it
    FILE_VIEW_EMPTY,      // an empty file (or one whose size cannot be read) has nothing to map
    FILE_VIEW_NOT_MAPPED, // the mapping itself failed
};
EFileView MapFile(const std::string& path, SFileView& view);
// Ends a view made by MapFile; an empty view is left alone.
void UnmapFile(SFileView& view);

} // namespace FileSystem
