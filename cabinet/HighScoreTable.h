// The high-score store: the hall of fame's entries in score order, the decision whether a new score
// gets in, the table's size, and the file "HighScores.dat" in the variable folder. A cabinet without
// the file starts from made-up entries, so the hall of fame is never empty.
//
// One global instance `highScoreTable`. The game start loads it and sets the capacity to 10; the
// match offers its score at the end of a game; the game loop saves after every game; the hall of
// fame reads positions 0 to 9. tidewick-admin reads the file through ParseHighScores, the same
// parser the game uses. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SHighScoreEntry
{
    std::string name; // the player's name, or a default name
    // Local time the entry was made: year, month, day of week, day, hour, minute, second, millisecond.
    uint16_t date[8];
    uint32_t score;                   // the game's score, compared unsigned
    std::vector<int32_t> extraValues; // carried through the file unchanged; entries made here have none
    int32_t lifetime;                 // seconds left; 0 is permanent (every entry made here)
};

// Most entries a "HighScores.dat" may hold. The game keeps 10 (its first start makes 100 before it
// trims them); a file with more is damaged, and only its first entries are read.
const uint32_t kMaxHighScoreEntries = 1000;

// Decodes a whole "HighScores.dat" held in memory. Returns false, with the reason in `error`, when
// the file is cut short, a length runs past its end or it counts more than kMaxHighScoreEntries
// entries; `entries` then holds the whole entries read before the fault (at most the limit), in
// file order.
bool ParseHighScores(const uint8_t* data, size_t size, std::vector<SHighScoreEntry>& entries,
                     std::string& error);

// Encodes the entries in order as "HighScores.dat" bytes.
std::vector<uint8_t> ComposeHighScores(const std::vector<const SHighScoreEntry*>& entries);

class CHighScoreTable
{
public:
    // Empty, capacity 100, the last save tick now.
    CHighScoreTable();

    // Reads "<variable folder>/<fileName>" ("HighScores.dat" for null), or builds the default table
    // when there is no file. A file that cannot be read (the default table then) or is damaged (its
    // whole entries before the damage are kept) is moved aside as "<file>.unreadable" or
    // ".damaged" with one log line; when even that fails, Save leaves it alone for the rest of the
    // run. Names from the file keep only the letters the hall of fame shows (see CleanName), and a
    // name the filter rejects becomes "PLAYER", as at the name entry. Always true.
    bool Load(const char* fileName = nullptr);

    // Ages and removes entries with a lifetime, fills the table up to its capacity with made-up
    // entries, and writes the file. Nothing is written for an empty table. False when the file
    // could not be written (the table in memory is unaffected), or when Load could not move an
    // unusable file aside.
    bool Save(const char* fileName = nullptr);

    // Enters a score: a missing, empty or rejected name becomes "Unknown". Returns the new entry,
    // or null when it did not stay in the table.
    const SHighScoreEntry* Add(const char* name, uint32_t score, int32_t lifetime);

    // The position (from 0) the score would take, or -1.
    int RankFor(uint32_t score);

    // The entry at a position, or null when the position is negative, not below the capacity or
    // beyond the last entry.
    const SHighScoreEntry* EntryAt(int position) const;

    // Sets the capacity; a table that is too full loses its highest entries.
    void SetCapacity(uint32_t entries);
    uint32_t Capacity() const { return capacity; }

    // Highest score first; equal scores take the reverse of their current order.
    void Sort();

    size_t Count() const { return entries.size(); }

    // Accessors that take a null entry: empty name, no date, score 0.
    static const char* EntryName(const SHighScoreEntry* entry);
    static const uint16_t* EntryDate(const SHighScoreEntry* entry);
    static uint32_t EntryScore(const SHighScoreEntry* entry);

    // The 20 first names of made-up entries (one stands twice).
    static const char* const kDefaultNames[20];

    // A name read from the file as the hall of fame may show it: letters only (the name entry types
    // A to Z; the store's own "Unknown" has lower case), the digits of respellings (0 1 3 4 5) read
    // as the letters they stand for, everything else dropped, at most 31 characters (the game's
    // name buffer). A name the filter rejects, before or after cleaning, or one left empty by it,
    // becomes "PLAYER"; an empty name stays empty.
    static std::string CleanName(const std::string& raw);

private:
    void BuildDefaultTable();
    void TrimToCapacity();

    // Pointers stay valid while an entry is in the table, so Add can hand one out.
    std::vector<std::unique_ptr<SHighScoreEntry>> entries; // best first after every sort
    uint32_t capacity = 100;                               // entries kept
    uint32_t lastSaveTick = 0;                             // milliseconds, the process clock
    std::string saveRefusedPath;                           // a file Load could neither take nor move aside
};

extern CHighScoreTable highScoreTable;
