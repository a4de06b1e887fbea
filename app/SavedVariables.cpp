/*
 * Copies the memory blocks of a table to one file and back, in table order. The file holds no
 * names or sizes, so reading fits only when the table has the same lengths in the same order as at
 * the write.
 */
#include "app/SavedVariables.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"

#include <cstdio>
#include <cstdint>
#include <vector>

SSavedVariable savedVariables[] = {{nullptr, 0}};

namespace
{

std::string SaveFilePath()
{
    return engineCore.GetVariableFolder() + "/Save.dat";
}

} // namespace

void LoadSavedVariables(const SSavedVariable* table)
{
    FILE* file = std::fopen(SaveFilePath().c_str(), "rb");
    if (!file)
        return;
    for (const SSavedVariable* entry = table; entry->address; ++entry)
    {
        // read into a copy first so that a short block never leaves half a value behind
        std::vector<uint8_t> bytes(entry->length);
        // With blocks of 4 and 8 bytes and a 10-byte file, the first is restored and the second, 6
        // bytes short, keeps its value.
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            break;
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(entry->address));
    }
    std::fclose(file);
}

void SaveSavedVariables(const SSavedVariable* table)
{
    std::vector<uint8_t> bytes;
    for (const SSavedVariable* entry = table; entry->address; ++entry)
    {
        const uint8_t* block = static_cast<const uint8_t*>(entry->address);
        bytes.insert(bytes.end(), block, block + entry->length);
    }
    std::string path = SaveFilePath();
    if (bytes.empty())
    {
        // No bytes means no file, so an older one is removed.
        std::remove(path.c_str());
        return;
    }
    if (!WriteFileSafely(path, bytes))
        engineCore.LogError("CEng", "Failed to save %s", path.c_str());
}
