// File system calls the kept files need beyond writing them: reading a whole file with the reason
// it could not be read, moving a file aside under a new name without ever replacing another, and
// finding the file a symbolic link names.
//
// Used by app/SafeFile (the cabinet's kept files) and by tidewick-admin (patching a program file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FileSystem
{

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

} // namespace FileSystem
