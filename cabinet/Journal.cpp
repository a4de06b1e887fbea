#include "cabinet/Journal.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"
#include "cabinet/LogText.h"
#include "cabinet/RecordBytes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

CJournal journal;

const char* const kJournalIdentification = "Tidewick journal of meters";

namespace
{

const char* const kDefaultFileName = "Journal.dat";
const char* const kTag = "CJournal";

// Limits of the journal's buffers: texts of 1024 characters or more and tags of 512 or more make
// a file unusable.
const int32_t kMaxTextLength = 1023;
const int32_t kMaxTagLength = 511;
const int32_t kMinKeyLength = 32;
const int32_t kMaxKeyLength = 255;
// An entry on disk needs at least its tag length and value; an element at least its name length
// and entry count. Counts beyond what the rest of the file could hold are refused before anything
// is allocated for them.
const size_t kMinEntryBytes = 8;
const size_t kMinElementBytes = 8;
const size_t kMaxFileBytes = size_t(16) << 20;

// The meters wrap like the 32-bit counters they are instead of overflowing.
int32_t WrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The first entry after the total whose tag, over its own length, begins `tag`.
SJournalEntry* FindTag(SJournalElement& element, const char* tag)
{
    for (size_t i = 1; i < element.entries.size(); ++i)
    {
        const std::string& own = element.entries[i].tag;
        if (std::strncmp(tag, own.c_str(), own.size()) == 0)
            return &element.entries[i];
    }
    return nullptr;
}

// A file holds at most kJournalMaxEntries entries an element, so the journal in memory never makes
// more: every journal it saves can be loaded again.
bool HasRoomForTag(const SJournalElement& element)
{
    return element.entries.size() < static_cast<size_t>(kJournalMaxEntries);
}

std::string FilePath(const char* fileName)
{
    return engineCore.GetVariableFolder() + "/" + (fileName ? fileName : kDefaultFileName);
}

// Reads an int32 length and that many bytes, refusing negative lengths, lengths above `limit` and
// texts with a zero byte.
bool ReadLengthAndText(SRecordReader& reader, int32_t limit, std::string& text)
{
    int32_t length = 0;
    if (!reader.I32(length) || length < 0 || length > limit)
        return false;
    // names and tags are C texts in memory: a zero byte inside one would change what it names
    return reader.Text(static_cast<size_t>(length), text) && text.find('\0') == std::string::npos;
}

} // namespace

/*
==================
ParseJournalFile

Undoes the running key over everything after the key in one pass (the key position runs on
through every field, so the stream unscrambles the same in one piece), then reads the fields.
==================
*/
EJournalParse ParseJournalFile(const uint8_t* data, size_t size, SJournalFile& file, std::string& error)
{
    file = SJournalFile();
    SRecordReader header(data, size);
    int32_t keyPosition = 0;
    int32_t keyLength = 0;
    if (!header.I32(keyPosition) || !header.I32(keyLength))
    {
        error = "too short for a journal";
        return JOURNAL_FOREIGN;
    }
    if (keyLength < kMinKeyLength || keyLength > kMaxKeyLength || keyPosition < 0 || keyPosition >= keyLength)
    {
        error = "key length " + std::to_string(keyLength) + " or position " + std::to_string(keyPosition) +
                " out of range";
        return JOURNAL_FOREIGN;
    }
    uint8_t key[kMaxKeyLength];
    if (!header.Bytes(key, static_cast<size_t>(keyLength)))
    {
        error = "cut short inside the key";
        return JOURNAL_FOREIGN;
    }

    std::vector<uint8_t> stream(data + header.position, data + size);
    // The scrambler takes an int32 length; a journal is never near that size.
    if (stream.size() > kMaxFileBytes)
    {
        error = "too large for a journal";
        return JOURNAL_FOREIGN;
    }
    CEngineCore::ScrambleSubtract(stream.data(), static_cast<int32_t>(stream.size()), key, keyLength,
                                  &keyPosition);

    SRecordReader reader(stream.data(), stream.size());
    if (!ReadLengthAndText(reader, kMaxTextLength, file.identification) ||
        file.identification != kJournalIdentification)
    {
        error = "not a journal of this program";
        return JOURNAL_FOREIGN;
    }
    int32_t elementCount = 0;
    if (!ReadLengthAndText(reader, kMaxTextLength, file.programVersion) || !reader.I32(file.journalVersion) ||
        !reader.I32(elementCount))
    {
        error = "cut short in the header";
        return JOURNAL_DAMAGED;
    }
    file.headerRead = true;
    file.elementCount = elementCount;
    if (elementCount < 0 || static_cast<size_t>(elementCount) > reader.Remaining() / kMinElementBytes)
    {
        error = "element count " + std::to_string(elementCount) + " larger than the file";
        return JOURNAL_DAMAGED;
    }
    // only records read whole join the list, so that a damaged file still yields the records before
    // the damage
    file.elements.reserve(static_cast<size_t>(elementCount));
    for (int32_t e = 0; e < elementCount; ++e)
    {
        SJournalElement element;
        int32_t entryCount = 0;
        if (!ReadLengthAndText(reader, kMaxTextLength, element.name) || !reader.I32(entryCount))
        {
            error = "element " + std::to_string(e + 1) + " has a bad name or is cut short";
            return JOURNAL_DAMAGED;
        }
        if (entryCount < 0 || entryCount > kJournalMaxEntries ||
            static_cast<size_t>(entryCount) > reader.Remaining() / kMinEntryBytes)
        {
            error = "element \"" + element.name + "\" has a bad entry count " + std::to_string(entryCount);
            return JOURNAL_DAMAGED;
        }
        element.entries.resize(static_cast<size_t>(entryCount));
        for (SJournalEntry& entry : element.entries)
        {
            if (!ReadLengthAndText(reader, kMaxTagLength, entry.tag) || !reader.I32(entry.value))
            {
                error = "element \"" + element.name + "\" has a bad tag or is cut short";
                return JOURNAL_DAMAGED;
            }
        }
        file.elements.push_back(std::move(element));
    }
    return JOURNAL_PARSED;
}

std::vector<uint8_t> ComposeJournalFile(const SJournalFile& file)
{
    int32_t keyLength = static_cast<int32_t>(engineCore.Random(224) + 32);
    int32_t keyPosition = static_cast<int32_t>(engineCore.Random(static_cast<uint32_t>(keyLength)));
    uint8_t key[kMaxKeyLength];
    for (int32_t i = 0; i < keyLength; ++i)
        key[i] = static_cast<uint8_t>(engineCore.Random(256));

    SRecordWriter stream;
    stream.LengthAndText(file.identification);
    stream.LengthAndText(file.programVersion);
    stream.I32(file.journalVersion);
    stream.I32(static_cast<int32_t>(file.elements.size()));
    for (const SJournalElement& element : file.elements)
    {
        stream.LengthAndText(element.name);
        stream.I32(static_cast<int32_t>(element.entries.size()));
        for (const SJournalEntry& entry : element.entries)
        {
            stream.LengthAndText(entry.tag);
            stream.I32(entry.value);
        }
    }

    SRecordWriter out;
    out.I32(keyPosition);
    out.I32(keyLength);
    out.Bytes(key, static_cast<size_t>(keyLength));
    int32_t runningPosition = keyPosition;
    CEngineCore::ScrambleAdd(stream.bytes.data(), static_cast<int32_t>(stream.bytes.size()), key, keyLength,
                             &runningPosition);
    out.Bytes(stream.bytes.data(), stream.bytes.size());
    return out.bytes;
}

CJournal::CJournal()
{
    for (const char* name : {"Game Launches", "Game Exits", "Total Game Plays", "Game Duration", "Game Plays",
                             "Failed Bounds Range", "Cash"})
        Register(name);
}

bool CJournal::Register(const char* name)
{
    if (!name || name[0] == '\0')
        return false;
    size_t length = std::strlen(name);
    for (const SJournalElement& element : elements)
        if (std::strncmp(element.name.c_str(), name, length) == 0)
            return false;
    elements.push_back(SJournalElement{name, {SJournalEntry{"", 0}}});
    return true;
}

SJournalElement* CJournal::FindElement(const char* name)
{
    if (!name)
        return nullptr;
    for (SJournalElement& element : elements)
        if (std::strncmp(name, element.name.c_str(), element.name.size()) == 0)
            return &element;
    return nullptr;
}

const SJournalElement* CJournal::Find(const char* name) const
{
    return const_cast<CJournal*>(this)->FindElement(name);
}

bool CJournal::Add(const char* name, const char* tag, int32_t value)
{
    SJournalElement* element = FindElement(name);
    if (!element)
        return false;
    SJournalEntry* entry = tag ? FindTag(*element, tag) : nullptr;
    if (tag && !entry && !HasRoomForTag(*element))
        return false;
    int32_t& total = element->entries[0].value;
    total = WrappingAdd(total, value);
    if (entry)
        entry->value = WrappingAdd(entry->value, value);
    else if (tag)
        element->entries.push_back(SJournalEntry{tag, value});
    changed = true;
    return true;
}

bool CJournal::Set(const char* name, const char* tag, int32_t value)
{
    SJournalElement* element = FindElement(name);
    if (!element)
        return false;
    SJournalEntry* entry = tag ? FindTag(*element, tag) : nullptr;
    if (tag && !entry && !HasRoomForTag(*element))
        return false;
    int32_t& total = element->entries[0].value;
    if (!tag)
        total = value;
    else if (entry)
    {
        entry->value = value;
        total = WrappingAdd(total, value);
    }
    else
        element->entries.push_back(SJournalEntry{tag, value});
    changed = true;
    return true;
}

int32_t CJournal::Total(const char* name) const
{
    const SJournalElement* element = Find(name);
    return element ? element->entries[0].value : 0;
}

int32_t CJournal::TagValue(const char* name, const char* tag) const
{
    const SJournalElement* element = Find(name);
    if (!element || !tag)
        return 0;
    const SJournalEntry* entry = FindTag(const_cast<SJournalElement&>(*element), tag);
    return entry ? entry->value : 0;
}

void CJournal::SetAside(const std::string& path, const char* why, const std::string& reason)
{
    if (!SetAsideKeptFile(kTag, path, why, reason))
        saveRefusedPath = path;
}

/*
==================
CJournal::Load

Only a missing file is a first start. A file that cannot be read, or that is not ours, changes
nothing; a journal of ours damaged part-way (cut short, a length or an entry count out of its
limits, an element this program does not register) gives its header and the records read whole
before the damage, all in step, and the rest keep their values. Either way the file is moved aside
before the next save could replace it: the operator may still want its meters.
==================
*/
bool CJournal::Load(const char* fileName)
{
    std::string path = FilePath(fileName);
    saveRefusedPath.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    switch (ReadKeptFile(path, bytes, kMaxFileBytes, error))
    {
        case KEPT_FILE_MISSING:
            return false; // a first start has no journal
        case KEPT_FILE_UNREADABLE:
            SetAside(path, "unreadable", "Cannot read " + path + ": " + error);
            return false;
        case KEPT_FILE_TOO_LARGE:
            SetAside(path, "foreign", "Not a journal " + path + ": " + error);
            return false;
        case KEPT_FILE_READ:
            break;
    }

    SJournalFile file;
    EJournalParse result = ParseJournalFile(bytes.data(), bytes.size(), file, error);
    if (result == JOURNAL_FOREIGN)
    {
        SetAside(path, "foreign", "Not a journal " + path + ": " + PrintableForLog(error));
        return false;
    }
    if (file.headerRead)
    {
        fileIdentification = file.identification;
        fileProgramVersion = file.programVersion;
        journalVersion = file.journalVersion;
    }
    // a file announcing another number of elements is incompatible, whatever its records hold
    if (file.headerRead && file.elementCount != static_cast<int32_t>(elements.size()))
    {
        char reason[96];
        std::snprintf(reason, sizeof(reason), "Incompatible file(%d)/registered(%d) elements",
                      int(file.elementCount), int(elements.size()));
        SetAside(path, "incompatible", reason);
        return false;
    }

    // the records up to the first one that is damaged or names no registered element
    size_t usable = 0;
    for (; usable < file.elements.size(); ++usable)
    {
        const std::string& name = file.elements[usable].name;
        bool registered = false;
        for (const SJournalElement& element : elements)
            registered = registered || element.name == name;
        if (!registered)
        {
            result = JOURNAL_DAMAGED;
            error = "element \"" + name + "\" is not registered";
            break;
        }
    }
    for (size_t i = 0; i < usable; ++i)
    {
        const SJournalElement& record = file.elements[i];
        for (const SJournalEntry& entry : record.entries)
            Set(record.name.c_str(), entry.tag.empty() ? nullptr : entry.tag.c_str(), entry.value);
    }
    if (result == JOURNAL_DAMAGED)
    {
        SetAside(path, "damaged",
                 "Damaged journal " + path + ": " + PrintableForLog(error) + "; " + std::to_string(usable) +
                     " of " + std::to_string(elements.size()) + " elements kept");
        return false;
    }
    return true;
}

bool CJournal::Save(const char* fileName)
{
    std::string path = FilePath(fileName);
    // Load said so in the log: the file it could not move aside is left as it is
    if (!saveRefusedPath.empty() && path == saveRefusedPath)
        return false;
    // the version goes up once per run that recorded anything, and only once the file is written
    bool raiseVersion = changed && !versionCounted;
    SJournalFile file;
    file.identification = kJournalIdentification;
    file.programVersion = engineCore.GetVersionText();
    file.journalVersion = raiseVersion ? WrappingAdd(journalVersion, 1) : journalVersion;
    file.elements = elements;
    if (!WriteFileSafely(path, ComposeJournalFile(file)))
    {
        std::string message = "Failed to save " + path + "; the old file is kept";
        // the game's journal is retried; another one (a tool's) only says so
        if (this != &journal)
            engineCore.LogError(kTag, "%s", message.c_str());
        else
        {
            std::string name = fileName ? fileName : "";
            unsavedFiles.Failed(kTag, path, message,
                                [name] { return journal.Save(name.empty() ? nullptr : name.c_str()); });
        }
        return false;
    }
    unsavedFiles.Saved(path);
    if (raiseVersion)
    {
        journalVersion = file.journalVersion;
        versionCounted = true;
    }
    return true;
}

void CJournal::CountGameLaunch()
{
    Add("Game Launches", nullptr, 1);
}

void CJournal::CountGameExit()
{
    Add("Game Exits", nullptr, 1);
}

void CJournal::CountGameStart(int32_t payoutBand)
{
    Add("Total Game Plays", nullptr, 1);
    char tag[32];
    std::snprintf(tag, sizeof(tag), "Level%d", int(payoutBand));
    Add("Game Plays", tag, 1);
}

void CJournal::CountGameDuration(double seconds)
{
    // whole seconds, fractions cut off; a clock that ran backwards counts nothing
    int32_t whole = 0;
    if (seconds >= 2147483647.0)
        whole = INT32_MAX;
    else if (seconds >= 1.0)
        whole = static_cast<int32_t>(std::floor(seconds));
    Add("Game Duration", nullptr, whole);
}
