/*
 * Keeps the run-time options in one list and looks them up by the start of their key. Load puts
 * the user file's entries in before the cabinet's, and lookups scan from the front within one
 * kind, so the earliest match wins. Find hands out a pointer into the entry's own bytes and
 * remembers it in lastValue; that pointer ends when Set replaces the entry or Clear empties the
 * list.
 */
#include "app/OptionStore.h"

#include "app/CabinetBlock.h"
#include "app/EngineCore.h"
#include "app/UserFile.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

COptionStore optionStore;

int COptionStore::FindIndex(const char* name, int32_t kind) const
{
    if (!name)
        return -1;
    size_t nameLength = std::char_traits<char>::length(name);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const SOption& entry = entries[i];
        // A key shorter than the name cannot begin with it: "Vol" finds "Volume", but "Volume"
        // skips "Vol".
        if (entry.kind != kind || entry.key.size() < nameLength)
            continue;
        if (strncasecmp(entry.key.c_str(), name, nameLength) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

const char* COptionStore::Find(const char* name, int32_t kind)
{
    int index = FindIndex(name, kind);
    if (index < 0)
        return nullptr;
    // The bytes sit in the value's own heap block, which is handed over when the entry list grows,
    // so the pointer survives later additions.
    lastValue = reinterpret_cast<const char*>(entries[index].value.data());
    return lastValue;
}

int32_t COptionStore::FindLength(const char* name, int32_t kind) const
{
    int index = FindIndex(name, kind);
    if (index < 0)
        return -1;
    // the stored vector carries one terminating zero after the value bytes
    return static_cast<int32_t>(entries[index].value.size()) - 1;
}

bool COptionStore::Append(int32_t kind, const std::string& key, const uint8_t* value, size_t length)
{
    if (entries.size() >= static_cast<size_t>(kCapacity))
        return false;
    SOption entry;
    entry.kind = kind;
    entry.key = key;
    entry.value.assign(value, value + length);
    // FindLength subtracts this zero again: three value bytes are stored as four and reported as
    // three.
    entry.value.push_back(0);
    entries.push_back(std::move(entry));
    return true;
}

bool COptionStore::Set(const char* name, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    SOption entry;
    entry.kind = OPTION_USER;
    entry.key = name;
    // The length is measured in the buffer because the result of vsnprintf counts the uncut text.
    entry.value.assign(text, text + std::char_traits<char>::length(text));
    entry.value.push_back(0);
    for (SOption& existing : entries)
    {
        if (existing.key == entry.key)
        {
            // the last value may point into the old entry
            if (lastValue == reinterpret_cast<const char*>(existing.value.data()))
                lastValue = nullptr;
            existing = std::move(entry);
            return true;
        }
    }
    // Checked after the search, so a full store can still replace a value.
    if (entries.size() >= static_cast<size_t>(kCapacity))
        return false;
    entries.push_back(std::move(entry));
    return true;
}

void COptionStore::Load()
{
    if (!entries.empty())
        return;
    const std::string& folder = userFileFolder.empty() ? engineCore.CurrentDirectory() : userFileFolder;
    LoadUserFile(*this, folder + "/User.ini");

    std::vector<uint8_t> block = CabinetBlock::OwnBlock();
    std::vector<CabinetBlock::SEntry> cabinetEntries;
    if (CabinetBlock::Parse(block.data(), block.size(), cabinetEntries))
    {
        for (const CabinetBlock::SEntry& entry : cabinetEntries)
            Append(OPTION_CABINET, entry.key, entry.value.data(), entry.value.size());
    }
}

bool COptionStore::SaveUserFile()
{
    const std::string& folder = userFileFolder.empty() ? engineCore.CurrentDirectory() : userFileFolder;
    bool saved = WriteUserFile(*this, folder + "/User.ini");
    if (!saved)
        engineCore.LogError("CEng", "Failed to save %s/User.ini; the old file is kept", folder.c_str());
    // Only after the write, which reads the entries; they are dropped after a failed write too.
    Clear();
    return saved;
}

void COptionStore::Clear()
{
    entries.clear();
    lastValue = nullptr;
}
