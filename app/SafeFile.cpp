/*
 * Saves, appends, reads and sets aside the files the game keeps, with the disk work done mostly by
 * FileSystem calls that return 0 or an errno. CPendingLines holds log lines across failed appends
 * and drops one only once its bytes are in the file. On the loading side ReadKeptFile sorts
 * failures into kinds, and a loader that refuses a file passes it to SetAsideKeptFile, which
 * renames it through MoveFileAside and logs the outcome.
 */
#include "app/SafeFile.h"

#include "app/EngineCore.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void (*safeFileBeforeRename)(const std::string& temporary, const std::string& path) = nullptr;
int (*safeFileFault)(const char* operation, const std::string& path) = nullptr;

bool WriteFileSafely(const std::string& path, const void* data, size_t size)
{
    return FileSystem::ReplaceFileDurably(path, data, size, safeFileBeforeRename) == 0;
}

bool AppendFileDurably(const std::string& path, const void* data, size_t size)
{
    return FileSystem::AppendFileDurably(path, data, size) == 0;
}

// Counts one line end for each held line, but not the extra one Write may put first to close a
// torn line.
size_t CPendingLines::Bytes() const
{
    size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + 1;
    return bytes;
}

void CPendingLines::Clear()
{
    lines.clear();
    unflushed = false;
}

bool CPendingLines::Write(const std::string& path, int* error)
{
    if (Empty())
        return true;
    // With no lines held but a flush still owed, the text stays empty and the append below is made
    // only for its flush.
    std::string text;
    // a line torn by a power cut or a failed write is closed first, so that it does not swallow the next
    if (!lines.empty())
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            // The seek fails on an empty file, so no blank line is put at its start.
            if (std::fseek(file, -1, SEEK_END) == 0 && std::fgetc(file) != '\n')
                text = "\n";
            std::fclose(file);
        }
    const size_t closing = text.size();
    for (const std::string& line : lines)
        text += line + '\n';
    size_t written = 0;
    const int result = FileSystem::AppendFileDurably(path, text.data(), text.size(), &written);
    if (error)
        *error = result;
    if (result == 0)
    {
        Clear();
        return true;
    }
    // the lines the disk took whole are never written again; the rest wait for the next try
    size_t taken = written > closing ? written - closing : 0;
    // Example: "ab" and "cde" make 7 bytes with their line ends. If 5 were written, "ab" uses 3
    // and is dropped; the 2 left are fewer than the 4 "cde" needs, so it stays held whole.
    size_t done = 0;
    while (done < lines.size() && taken >= lines[done].size() + 1)
        taken -= lines[done++].size() + 1;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(done));
    // Once set, this lasts until an append succeeds, so Empty() stays false even when no line is
    // left to write.
    unflushed = unflushed || done > 0 || written > 0;
    return false;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    uint8_t buffer[65536];
    bool ok = true;
    for (;;)
    {
        size_t n = std::fread(buffer, 1, sizeof(buffer), file);
        if (n > 0)
        {
            // Checked before the bytes are added: a file of exactly maxBytes still passes.
            if (bytes.size() + n > maxBytes)
            {
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        // A short count means either the end of the file or a read error; only ferror tells them
        // apart.
        if (n < sizeof(buffer))
        {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!ok)
        bytes.clear();
    return ok;
}

EKeptFileRead ReadKeptFile(const std::string& path, std::vector<uint8_t>& bytes, size_t maxBytes,
                           std::string& error)
{
    bytes.clear();
    int result = safeFileFault ? safeFileFault("read", path) : 0;
    if (result == 0)
        result = FileSystem::ReadFile(path, bytes, maxBytes);
    if (result == 0)
        return KEPT_FILE_READ;
    bytes.clear();
    if (result == ENOENT)
        return KEPT_FILE_MISSING;
    if (result == EFBIG)
    {
        error = "larger than " + std::to_string(maxBytes) + " bytes";
        return KEPT_FILE_TOO_LARGE;
    }
    error = std::strerror(result);
    return KEPT_FILE_UNREADABLE;
}

bool MoveFileAside(const std::string& path, const std::string& why, std::string& keptAs, std::string& error)
{
    int result = safeFileFault ? safeFileFault("aside", path) : 0;
    if (result != 0)
    {
        error = std::strerror(result);
        return false;
    }
    std::string base = path + "." + why;
    // one try a name: the rename itself refuses a name that is taken, so a file kept earlier (or one
    // that appears meanwhile) is never replaced
    for (unsigned number = 0; number < 1000000; ++number)
    {
        std::string name = number == 0 ? base : base + "." + std::to_string(number);
        result = FileSystem::RenameNoReplace(path, name);
        if (result == 0)
        {
            keptAs = name;
            return true;
        }
        // Only a taken name is worth another number; any other errno ends the search with the file
        // still under its old name.
        if (result != EEXIST)
        {
            error = std::strerror(result);
            return false;
        }
    }
    error = "every name for it is taken";
    return false;
}

bool SetAsideKeptFile(const char* tag, const std::string& path, const char* why, const std::string& reason)
{
    std::string keptAs, error;
    if (MoveFileAside(path, why, keptAs, error))
    {
        engineCore.LogError(tag, "%s; kept as %s", reason.c_str(), keptAs.c_str());
        return true;
    }
    engineCore.LogError(tag, "%s; it cannot be moved aside (%s), so it is not written over in this run",
                        reason.c_str(), error.c_str());
    return false;
}
