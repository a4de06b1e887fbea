#include "app/SavedVariables.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

SSavedVariable savedVariables[] = {{nullptr, 0}};

namespace
{

// A "Save.dat" the last load could neither read nor move aside: saves leave it alone.
std::string saveRefusedPath;

std::string SaveFilePath()
{
    return engineCore.GetVariableFolder() + "/Save.dat";
}

} // namespace

void LoadSavedVariables(const SSavedVariable* table)
{
    std::string path = SaveFilePath();
    saveRefusedPath.clear();
    size_t wanted = 0;
    for (const SSavedVariable* entry = table; entry->address; ++entry)
        wanted += entry->length;
    std::vector<uint8_t> file;
    std::string error;
    // bytes past the blocks are never used; a file far longer than them is not one of ours
    switch (ReadKeptFile(path, file, wanted + (size_t(1) << 20), error))
    {
        case KEPT_FILE_MISSING:
            break;
        case KEPT_FILE_UNREADABLE:
            if (!SetAsideKeptFile("CEng", path, "unreadable", "Cannot read " + path + ": " + error))
                saveRefusedPath = path;
            break;
        case KEPT_FILE_TOO_LARGE:
            if (!SetAsideKeptFile("CEng", path, "foreign",
                                  "Not a saved-variables file " + path + ": " + error))
                saveRefusedPath = path;
            break;
        case KEPT_FILE_READ:
        {
            size_t at = 0;
            // a short file fills the blocks it holds whole; a block it cannot fill keeps its value
            for (const SSavedVariable* entry = table; entry->address && at + entry->length <= file.size();
                 ++entry)
            {
                std::copy(file.begin() + static_cast<std::ptrdiff_t>(at),
                          file.begin() + static_cast<std::ptrdiff_t>(at + entry->length),
                          static_cast<uint8_t*>(entry->address));
                at += entry->length;
            }
            break;
        }
    }
}

void SaveSavedVariables(const SSavedVariable* table)
{
    std::string path = SaveFilePath();
    // the load said so in the log: the file it could not move aside is left as it is
    if (!saveRefusedPath.empty() && path == saveRefusedPath)
        return;
    std::vector<uint8_t> bytes;
    for (const SSavedVariable* entry = table; entry->address; ++entry)
    {
        const uint8_t* block = static_cast<const uint8_t*>(entry->address);
        bytes.insert(bytes.end(), block, block + entry->length);
    }
    if (bytes.empty())
    {
        std::remove(path.c_str());
        return;
    }
    if (WriteFileSafely(path, bytes))
        unsavedFiles.Saved(path);
    else
        unsavedFiles.Failed("CEng", path, "Failed to save " + path,
                            [table]
                            {
                                SaveSavedVariables(table);
                                return !unsavedFiles.IsMarked(SaveFilePath());
                            });
}
