// The journal: the game's own meters for the cabinet operator — launches and exits of the game,
// games played (in total and by payout band) and their duration — kept in "Journal.dat" in the
// variable folder, scrambled with a key drawn afresh at every save and stored in the file.
//
// One global instance `journal`, filled with its seven elements at construction. The engine run
// loads it once before the game start and saves it at shutdown; the game start counts launches
// and exits; the game loop counts every game and saves after it. tidewick-admin reads the file
// through ParseJournalFile, the same parser the game uses. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SJournalEntry
{
    std::string tag; // empty for the element's total (always the first entry)
    int32_t value;   // count, or seconds for "Game Duration"
};

struct SJournalElement
{
    std::string name;                   // registered name, e.g. "Game Plays"
    std::vector<SJournalEntry> entries; // the total first, then the tags in the order they were made
};

// The decoded content of a journal file.
struct SJournalFile
{
    std::string identification;            // fixed text of the program that wrote it
    std::string programVersion;            // version text of the program that wrote it
    int32_t journalVersion = 0;            // runs of the program that recorded anything
    bool headerRead = false;               // the fields above and the element count were read whole
    int32_t elementCount = 0;              // element records the header announces
    std::vector<SJournalElement> elements; // in file order
};

enum EJournalParse
{
    JOURNAL_PARSED,  // the whole file was read and is ours
    JOURNAL_FOREIGN, // no journal of this program: key or identification text unreadable or different
    JOURNAL_DAMAGED, // our identification, but a later field is cut short or out of its limits
};

// The identification text every journal of this program begins with.
extern const char* const kJournalIdentification;

// Most entries one element may hold: its total and 64 tags. The game only ever makes the tags
// "Level0" to "Level9"; a file with more is damaged. The limit also keeps a load linear in the
// file's size, since every tag read is looked up among at most 64.
const int32_t kJournalMaxEntries = 65;

// Decodes a whole "Journal.dat" held in memory. On anything but JOURNAL_PARSED `error` says why;
// the header fields of `file` may then be used when headerRead is set, and `elements` holds the
// records read whole before the damage (none for a foreign file). Never reads outside
// the buffer.
EJournalParse ParseJournalFile(const uint8_t* data, size_t size, SJournalFile& file, std::string& error);

// Encodes `file` as "Journal.dat" bytes with a fresh key and start position drawn from
// engineCore.Random (key length, then position, then the key bytes).
std::vector<uint8_t> ComposeJournalFile(const SJournalFile& file);

class CJournal
{
public:
    // Registers the seven elements in file order, every total 0.
    CJournal();

    // Appends an element with one untagged entry of 0. False for a missing or empty name, or when
    // a registered name already begins with it.
    bool Register(const char* name);

    // Adds `value` to the element found by `name` (first element whose whole name starts `name`):
    // to its total, and to the tag's entry when a tag is given (a new tag gets a new entry). False,
    // and nothing changes, for a name that finds no element or a new tag beyond kJournalMaxEntries.
    bool Add(const char* name, const char* tag, int32_t value);

    // Sets the total (no tag) or a tag's entry; a value set on an existing tag is also added to
    // the total, a new tag leaves the total alone. Used by Load. Fails as Add does.
    bool Set(const char* name, const char* tag, int32_t value);

    // Reads "<variable folder>/<fileName>" ("Journal.dat" for null). False when there is no file
    // (silently: a first start), and when the file cannot be taken: it cannot be read, it is not
    // this program's journal (nothing changes), its element count differs from the registered one
    // ("Incompatible file(%d)/registered(%d) elements"; only the header is taken), or it is damaged
    // (then the header and the records before the damage are taken and the rest keep their
    // values). A file that cannot be taken is moved aside as "<file>.unreadable", ".foreign",
    // ".incompatible" or ".damaged" (numbered when the name is taken), with one log line; when
    // even that fails, Save refuses to write over it for the rest of the run.
    bool Load(const char* fileName = nullptr);

    // Writes the journal with a new key; the first save of a run that recorded anything raises the
    // journal version. False when the file cannot be written (the meters stay for the next save),
    // or when Load could not move an unusable file aside (it is never written over).
    bool Save(const char* fileName = nullptr);

    // The game's counter events.
    void CountGameLaunch();                  // once per run before the game loop
    void CountGameExit();                    // once per run after the game loop
    void CountGameStart(int32_t payoutBand); // "Total Game Plays" and "Game Plays" tagged "Level<band>"
    void CountGameDuration(double seconds);  // whole seconds, fractions cut off

    // The element found by `name` as Add finds it, or null.
    const SJournalElement* Find(const char* name) const;
    // Total of an element (0 when not found), and the value of one of its tags (0 when not found).
    int32_t Total(const char* name) const;
    int32_t TagValue(const char* name, const char* tag) const;

    const std::vector<SJournalElement>& Elements() const { return elements; }

    int32_t journalVersion = 0;     // read from the file, raised once per run that recorded anything
    bool changed = false;           // set by every Add and Set
    bool versionCounted = false;    // the version was raised in this run
    std::string fileIdentification; // identification text of the file loaded
    std::string fileProgramVersion; // version text of the program that wrote the file loaded

private:
    // Moves the file at `path` aside for Load; remembers the path Save must leave alone when that
    // fails.
    void SetAside(const std::string& path, const char* why, const std::string& reason);

    SJournalElement* FindElement(const char* name);
    std::vector<SJournalElement> elements; // registration order
    std::string saveRefusedPath;           // a file Load could neither take nor move aside
};

extern CJournal journal;
