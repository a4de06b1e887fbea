// Where the build puts the media set, for the tests that check it: build/media holds data.qpk,
// the archive password and the staged loose files.
#pragma once

#include "app/SafeFile.h"

#include <filesystem>
#include <string>
#include <vector>

namespace BuiltMediaSet
{

inline std::filesystem::path Folder()
{
    return std::filesystem::path(TIDEWICK_BINARY_DIR) / "media";
}
inline std::filesystem::path Archive()
{
    return Folder() / "data.qpk";
}
inline std::filesystem::path Stage()
{
    return Folder() / "staging";
}

// A whole file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(path.string(), bytes);
    return bytes;
}

// True when the build made the whole set (archive, password, staging); `password` gets the
// archive's password.
inline bool Available(std::string& password)
{
    if (!std::filesystem::exists(Archive()) || !std::filesystem::exists(Folder() / "media.password") ||
        !std::filesystem::exists(Folder() / "staging.stamp"))
        return false;
    std::vector<uint8_t> bytes = ReadBytes(Folder() / "media.password");
    password.assign(bytes.begin(), bytes.end());
    return !password.empty();
}

} // namespace BuiltMediaSet
