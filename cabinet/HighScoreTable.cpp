#include "cabinet/HighScoreTable.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"
#include "cabinet/NameFilter.h"
#include "cabinet/RecordBytes.h"
#include "platform/Clock.h"

#include <algorithm>
#include <ctime>

CHighScoreTable highScoreTable;

const char* const CHighScoreTable::kDefaultNames[20] = {
    "MARINA", "JACK",  "PEARL", "NELSON", "CORAL", "MORGAN", "SANDY", "DRAKE", "ROSIE", "BILLY",
    "KIDD",   "ANNIE", "SILAS", "MOLLY",  "FLINT", "GRACE",  "TOBY",  "NELL",  "SANDY", "OSCAR",
};

namespace
{

const char* const kTag = "CHighScoreTable";
const char* const kDefaultFileName = "HighScores.dat";
const char* const kUnknownName = "Unknown";
// what the name entry makes of a name the filter rejects
const char* const kRejectedName = "PLAYER";
// the game's name buffer holds 31 characters and its terminator
const size_t kMaxNameLength = 31;
const size_t kMaxFileBytes = size_t(16) << 20;
// name length, date, score, extra count and lifetime
const size_t kMinEntryBytes = 4 + 16 + 4 + 4 + 4;
// Lets EntryDate hand out eight readable zeros for a null entry, so callers need no null check.
const uint16_t kNoDate[8] = {};

std::string FilePath(const char* fileName)
{
    return engineCore.GetVariableFolder() + "/" + (fileName ? fileName : kDefaultFileName);
}

// Fills the date in the field order of the Windows SYSTEMTIME structure, with the weekday (Sunday
// is 0) between month and day. The tm fields count years from 1900 and months from 0, hence the
// two additions.
void LocalDate(uint16_t date[8])
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    date[0] = static_cast<uint16_t>(local.tm_year + 1900);
    date[1] = static_cast<uint16_t>(local.tm_mon + 1);
    date[2] = static_cast<uint16_t>(local.tm_wday);
    date[3] = static_cast<uint16_t>(local.tm_mday);
    date[4] = static_cast<uint16_t>(local.tm_hour);
    date[5] = static_cast<uint16_t>(local.tm_min);
    date[6] = static_cast<uint16_t>(local.tm_sec);
    date[7] = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

} // namespace

bool ParseHighScores(const uint8_t* data, size_t size, std::vector<SHighScoreEntry>& entries,
                     std::string& error)
{
    entries.clear();
    SRecordReader reader(data, size);
    uint32_t count = 0;
    if (!reader.U32(count))
    {
        error = "too short for a high-score file";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i == kMaxHighScoreEntries)
        {
            error = "count " + std::to_string(count) + " above the limit of " +
                    std::to_string(kMaxHighScoreEntries) + " entries";
            return false;
        }
        if (reader.Remaining() < kMinEntryBytes)
        {
            error = "entry " + std::to_string(i + 1) + " of " + std::to_string(count) +
                    " is missing or cut short";
            return false;
        }
        SHighScoreEntry entry{};
        uint32_t nameLength = 0;
        uint32_t extraCount = 0;
        bool ok =
            reader.U32(nameLength) && nameLength <= reader.Remaining() && reader.Text(nameLength, entry.name);
        for (int d = 0; ok && d < 8; ++d)
            ok = reader.U16(entry.date[d]);
        ok = ok && reader.U32(entry.score) && reader.U32(extraCount) && extraCount <= reader.Remaining() / 4;
        if (ok)
        {
            entry.extraValues.resize(extraCount);
            for (int32_t& value : entry.extraValues)
                reader.I32(value);
            ok = reader.I32(entry.lifetime);
        }
        if (!ok)
        {
            error = "entry " + std::to_string(i + 1) + " has a length beyond the end of the file";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    if (reader.Remaining() > 0)
    {
        error = std::to_string(reader.Remaining()) + " bytes after the last entry";
        return false;
    }
    return true;
}

// Must write the fields in the order ParseHighScores reads them. Names go out by length without a
// terminator: "MARINA" with no extra values takes 32 + 6 = 38 bytes.
std::vector<uint8_t> ComposeHighScores(const std::vector<const SHighScoreEntry*>& entries)
{
    SRecordWriter out;
    out.U32(static_cast<uint32_t>(entries.size()));
    for (const SHighScoreEntry* entry : entries)
    {
        out.U32(static_cast<uint32_t>(entry->name.size()));
        out.Bytes(entry->name.data(), entry->name.size());
        for (uint16_t part : entry->date)
            out.U16(part);
        out.U32(entry->score);
        out.U32(static_cast<uint32_t>(entry->extraValues.size()));
        for (int32_t value : entry->extraValues)
            out.I32(value);
        out.I32(entry->lifetime);
    }
    return out.bytes;
}

// Starts the interval that the first save takes off the lifetimes. The file holds no time of
// saving, so the time between two runs does not age an entry.
CHighScoreTable::CHighScoreTable() : lastSaveTick(Clock::TickCount()) {}

const char* CHighScoreTable::EntryName(const SHighScoreEntry* entry)
{
    return entry ? entry->name.c_str() : "";
}

const uint16_t* CHighScoreTable::EntryDate(const SHighScoreEntry* entry)
{
    return entry ? entry->date : kNoDate;
}

uint32_t CHighScoreTable::EntryScore(const SHighScoreEntry* entry)
{
    return entry ? entry->score : 0;
}

/*
==================
CHighScoreTable::Sort

Taking the highest remaining score again and again, the later of equal scores first, is the same as
reversing the list and sorting it stably by descending score.
==================
*/
void CHighScoreTable::Sort()
{
    // With X and Y at 50 and a new N in front, N X Y becomes Y X N here, and the stable sort
    // leaves equal scores that way. N ends up last of them, while X and Y have changed places.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a->score > b->score; });
}

void CHighScoreTable::TrimToCapacity()
{
    if (entries.size() > capacity)
        entries.resize(capacity);
}

// Returns the new entry, or null when its score was too low to survive the trim. The table owns
// the entry, so the pointer holds only until the entry is dropped. A lifetime of 0 means it does
// not expire.
const SHighScoreEntry* CHighScoreTable::Add(const char* name, uint32_t score, int32_t lifetime)
{
    auto entry = std::make_unique<SHighScoreEntry>();
    entry->name = (!name || name[0] == '\0' || IsRejectedName(name)) ? kUnknownName : name;
    LocalDate(entry->date);
    entry->score = score;
    entry->lifetime = lifetime;
    const SHighScoreEntry* made = entry.get();
    // at the front, so that the sort puts it below every older entry of the same score
    entries.insert(entries.begin(), std::move(entry));
    Sort();
    TrimToCapacity();
    // Only addresses are compared, because the trim may already have freed the new entry.
    for (const auto& kept : entries)
        if (kept.get() == made)
            return made;
    return nullptr;
}

// Gives the place a score would take, counted from 0. The strict comparison puts it below its
// equals, as Add does: against 50, 40, 40, 30 a score of 40 gets 3, 60 gets 0 and 30 gets -1.
int CHighScoreTable::RankFor(uint32_t score)
{
    Sort();
    for (size_t i = 0; i < entries.size() && i < capacity; ++i)
        if (entries[i]->score < score)
            return static_cast<int>(i);
    return -1;
}

// Checks the capacity as well as the size, because Load does not trim and the list can be longer
// than the table.
const SHighScoreEntry* CHighScoreTable::EntryAt(int position) const
{
    if (position < 0 || static_cast<uint32_t>(position) >= capacity ||
        static_cast<size_t>(position) >= entries.size())
        return nullptr;
    return entries[static_cast<size_t>(position)].get();
}

void CHighScoreTable::SetCapacity(uint32_t newCapacity)
{
    Sort();
    capacity = newCapacity;
    // the highest entries go, in one step however many there are
    if (entries.size() > capacity)
        entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(capacity));
    Sort();
}

void CHighScoreTable::BuildDefaultTable()
{
    // A capacity of 25 gives scores from 30 down to 6. A capacity of 5 starts at 10 and makes 20
    // entries, of which the trimming in Add keeps 10 to 6.
    uint32_t firstScore = capacity / 10 * 10 + 10;
    uint32_t count = std::max<uint32_t>(capacity, 20);
    bool used[20] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        // names do not repeat within each run of twenty entries
        if (i % 20 == 0)
            std::fill(std::begin(used), std::end(used), false);
        uint32_t pick = engineCore.Random(20);
        // Ends because the marks are cleared every twenty entries, so at least one name is free at
        // each draw.
        while (used[pick])
            pick = engineCore.Random(20);
        used[pick] = true;
        // with a capacity below 20 the count outruns the first score; the scores stop at 1
        Add(kDefaultNames[pick], firstScore > i ? firstScore - i : 1, 0);
    }
}

std::string CHighScoreTable::CleanName(const std::string& raw)
{
    if (raw.empty())
        return raw;
    // the digits respellings use, read as the letters they stand for; other digits are dropped
    const char kDigitLetters[] = {'O', 'I', 0, 'E', 'A', 'S', 0, 0, 0, 0};
    std::string cleaned;
    for (char c : raw)
    {
        if (cleaned.size() == kMaxNameLength)
            break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            cleaned += c;
        else if (c >= '0' && c <= '9' && kDigitLetters[c - '0'] != 0)
            cleaned += kDigitLetters[c - '0'];
    }
    if (cleaned.empty() || IsRejectedName(raw.c_str()) || IsRejectedName(cleaned.c_str()))
        return kRejectedName;
    return cleaned;
}

/*
==================
CHighScoreTable::Load

Only a missing file gives the made-up table silently. A file that cannot be read, or is damaged,
is moved aside before the next save replaces it. Names are cleaned and filtered here because the
file is outside data: a damaged or edited file must not put control characters or a refused word
in the hall of fame.
==================
*/
bool CHighScoreTable::Load(const char* fileName)
{
    std::string path = FilePath(fileName);
    saveRefusedPath.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    EKeptFileRead read = ReadKeptFile(path, bytes, kMaxFileBytes, error);
    if (read != KEPT_FILE_READ)
    {
        bool tooLarge = read == KEPT_FILE_TOO_LARGE;
        if (read != KEPT_FILE_MISSING &&
            !SetAsideKeptFile(kTag, path, tooLarge ? "damaged" : "unreadable",
                              (tooLarge ? "Damaged " : "Cannot read ") + path + ": " + error))
            saveRefusedPath = path;
        BuildDefaultTable();
        return true;
    }
    std::vector<SHighScoreEntry> fromFile;
    if (!ParseHighScores(bytes.data(), bytes.size(), fromFile, error) &&
        !SetAsideKeptFile(kTag, path, "damaged",
                          "Damaged " + path + ": " + error + "; " + std::to_string(fromFile.size()) +
                              " entries kept"))
        saveRefusedPath = path;
    entries.clear();
    int cleaned = 0;
    for (SHighScoreEntry& entry : fromFile)
    {
        std::string name = CleanName(entry.name);
        if (name != entry.name)
            ++cleaned;
        entry.name = std::move(name);
        entries.push_back(std::make_unique<SHighScoreEntry>(std::move(entry)));
    }
    if (cleaned > 0)
        engineCore.LogError(kTag,
                            "%d names in %s held characters the hall of fame does not show or a refused word",
                            cleaned, path.c_str());
    Sort();
    return true;
}

/*
==================
CHighScoreTable::Save

Entries with a lifetime age by the whole seconds since the previous save; a table left short is
filled with made-up entries counting down from its lowest score, never below 1.
==================
*/
bool CHighScoreTable::Save(const char* fileName)
{
    if (entries.empty())
        return true;
    uint32_t now = Clock::TickCount();
    int32_t elapsed = static_cast<int32_t>((now - lastSaveTick) / 1000);
    // aged and compacted in one pass: the expired ones go together
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SHighScoreEntry& entry = *entries[i];
        if (entry.lifetime != 0)
        {
            int64_t left = static_cast<int64_t>(entry.lifetime) - elapsed;
            if (left < 1)
                continue;
            entry.lifetime = static_cast<int32_t>(left);
        }
        entries[kept++] = std::move(entries[i]);
    }
    entries.resize(kept);
    if (entries.size() < capacity)
    {
        // every entry expired: the made-up ones count down to 1 from the capacity
        uint32_t score = entries.empty() ? capacity + 1 : entries.back()->score;
        size_t missing = capacity - entries.size();
        int previous = -1;
        for (size_t i = 0; i < missing; ++i)
        {
            if (score > 1)
                --score;
            int pick = static_cast<int>(engineCore.Random(20));
            while (pick == previous)
                pick = static_cast<int>(engineCore.Random(20));
            previous = pick;
            Add(kDefaultNames[pick], score, 0);
        }
    }
    lastSaveTick = now;
    Sort();

    std::vector<const SHighScoreEntry*> ordered;
    for (const auto& entry : entries)
        ordered.push_back(entry.get());
    std::string path = FilePath(fileName);
    // Load said so in the log: the file it could not move aside is left as it is
    if (!saveRefusedPath.empty() && path == saveRefusedPath)
        return false;
    if (WriteFileSafely(path, ComposeHighScores(ordered)))
    {
        unsavedFiles.Saved(path);
        return true;
    }
    std::string message = "Failed to save " + path + "; the old file is kept";
    // the hall of fame the game shows is retried; another table (a tool's) only says so
    if (this != &highScoreTable)
        engineCore.LogError(kTag, "%s", message.c_str());
    else
    {
        std::string name = fileName ? fileName : "";
        unsavedFiles.Failed(kTag, path, message,
                            [name] { return highScoreTable.Save(name.empty() ? nullptr : name.c_str()); });
    }
    return false;
}
