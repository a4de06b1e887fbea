#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/NameFilter.h"
#include "platform/Clock.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <set>

namespace
{

std::string ScoresPath()
{
    return engineCore.GetVariableFolder() + "/HighScores.dat";
}

// Fields not set here stay zero. A lifetime of 0 means that the entry does not run out.
SHighScoreEntry MakeEntry(const std::string& name, uint32_t score, int32_t lifetime = 0,
                          std::vector<int32_t> extra = {})
{
    SHighScoreEntry entry{};
    entry.name = name;
    entry.date[0] = 2026;
    entry.date[1] = 12;
    entry.score = score;
    entry.lifetime = lifetime;
    entry.extraValues = std::move(extra);
    return entry;
}

bool WriteScores(const std::vector<SHighScoreEntry>& entries)
{
    std::vector<const SHighScoreEntry*> pointers;
    for (const SHighScoreEntry& entry : entries)
        pointers.push_back(&entry);
    return WriteFileSafely(ScoresPath(), ComposeHighScores(pointers));
}

std::vector<uint32_t> Scores(const CHighScoreTable& table)
{
    std::vector<uint32_t> scores;
    for (int i = 0; const SHighScoreEntry* entry = table.EntryAt(i); ++i)
        scores.push_back(entry->score);
    return scores;
}

} // namespace

TEST(HighScoreTable, DefaultTableWithoutAFile)
{
    CScratchFolder scratch;
    for (const char* name : CHighScoreTable::kDefaultNames)
        EXPECT_FALSE(IsRejectedName(name)) << name;

    CHighScoreTable table;
    EXPECT_TRUE(table.Load(nullptr));
    EXPECT_EQ(table.Count(), 100u);
    EXPECT_EQ(CHighScoreTable::EntryScore(table.EntryAt(0)), 110u);
    EXPECT_EQ(CHighScoreTable::EntryScore(table.EntryAt(99)), 11u);
    // Shrinking drops from the top: of the scores 110 down to 11 the lowest ten stay.
    table.SetCapacity(10);
    EXPECT_EQ(Scores(table), (std::vector<uint32_t>{20, 19, 18, 17, 16, 15, 14, 13, 12, 11}));
    // the last twenty were drawn without repeating a list position, and the list holds one name twice
    std::set<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.insert(CHighScoreTable::EntryName(table.EntryAt(i)));
    EXPECT_GE(names.size(), 9u);
    EXPECT_EQ(CHighScoreTable::EntryDate(table.EntryAt(0))[0] >= 2024, true);
    EXPECT_EQ(table.EntryAt(10), nullptr);
    EXPECT_EQ(table.EntryAt(-1), nullptr);
    EXPECT_STREQ(CHighScoreTable::EntryName(nullptr), "");
    EXPECT_EQ(CHighScoreTable::EntryScore(nullptr), 0u);
}

TEST(HighScoreTable, AddRankAndSortRules)
{
    CScratchFolder scratch;
    CHighScoreTable table;
    table.SetCapacity(10);
    for (uint32_t score = 15; score < 25; ++score)
        ASSERT_NE(table.Add("PLAYER", score, 0), nullptr);

    // a full table with lowest score 15: 15 stays out, 16 goes in at the bottom
    EXPECT_EQ(table.RankFor(15), -1);
    EXPECT_EQ(table.Add("SAME", 15, 0), nullptr);
    // The older 16 stands at index 8 and the new one goes below it, so the rank is index 9, the
    // place of the 15 that drops out.
    EXPECT_EQ(table.RankFor(16), 9);
    const SHighScoreEntry* entered = table.Add("", 16, 0);
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->name, "Unknown");
    EXPECT_EQ(table.EntryAt(9), entered); // below the older 16
    EXPECT_EQ(Scores(table).back(), 16u);
    EXPECT_EQ(table.Count(), 10u);
    EXPECT_EQ(table.RankFor(1000), 0);

    // equal scores swap at every sort
    const SHighScoreEntry* a = table.Add("ANNA", 30, 0);
    const SHighScoreEntry* b = table.Add("BERT", 30, 0);
    EXPECT_EQ(table.EntryAt(0), a);
    EXPECT_EQ(table.EntryAt(1), b);
    // The entries' addresses stay the same across a sort, so a and b can be told apart though
    // their scores are equal.
    table.Sort();
    EXPECT_EQ(table.EntryAt(0), b);
    EXPECT_EQ(table.EntryAt(1), a);

    // A rejected or missing name does not cost the player the place; only the name is replaced.
    EXPECT_EQ(table.Add("SHITHEAD", 40, 0)->name, "Unknown");
    EXPECT_EQ(table.Add(nullptr, 41, 0)->name, "Unknown");

    // shrinking keeps the lowest entries
    table.SetCapacity(3);
    // Before shrinking the table held 41, 40, 30, 30, 24, 23, 22, 21, 20, 19, as each of the five
    // successful adds to the full table pushed out the lowest entry.
    EXPECT_EQ(Scores(table), (std::vector<uint32_t>{21, 20, 19}));
    EXPECT_EQ(table.RankFor(2), -1);
}

TEST(HighScoreTable, FileRoundTripAndFillUp)
{
    CScratchFolder scratch;
    ASSERT_TRUE(WriteScores(
        {MakeEntry("ZOE", 9, 0, {7, -8}), MakeEntry("AL", 3), MakeEntry("", 5), MakeEntry("BO", 4)}));
    CHighScoreTable table;
    table.Load(nullptr);
    table.SetCapacity(10);
    EXPECT_EQ(Scores(table), (std::vector<uint32_t>{9, 5, 4, 3}));
    EXPECT_EQ(table.EntryAt(1)->name, ""); // names from the file are taken as they are
    EXPECT_EQ(table.EntryAt(0)->extraValues, (std::vector<int32_t>{7, -8}));

    ASSERT_TRUE(table.Save(nullptr));
    // Saving fills the six free places by counting down from the last score, 3, and stays at 1
    // once there.
    EXPECT_EQ(Scores(table), (std::vector<uint32_t>{9, 5, 4, 3, 2, 1, 1, 1, 1, 1}));
    // A second table shows that the made-up entries were written to the file and not just kept in
    // memory.
    CHighScoreTable reloaded;
    reloaded.Load(nullptr);
    reloaded.SetCapacity(10);
    EXPECT_EQ(Scores(reloaded), Scores(table));
    EXPECT_EQ(reloaded.EntryAt(0)->extraValues, (std::vector<int32_t>{7, -8}));
    EXPECT_EQ(reloaded.EntryAt(0)->date[0], 2026);
}

TEST(HighScoreTable, EmptyFileStaysEmptyUntilAScore)
{
    CScratchFolder scratch;
    ASSERT_TRUE(WriteScores({}));
    CHighScoreTable table;
    table.Load(nullptr);
    table.SetCapacity(10);
    EXPECT_EQ(table.Count(), 0u);
    // The file is removed first, so that its absence afterwards shows that saving an empty table
    // succeeds without writing.
    std::remove(ScoresPath().c_str());
    EXPECT_TRUE(table.Save(nullptr));
    EXPECT_FALSE(FileExists(ScoresPath()));

    // A rank of -1 does not mean that Add refuses: the same score is entered right after this.
    EXPECT_EQ(table.RankFor(7), -1); // below all entries of a table that is not full
    ASSERT_NE(table.Add("NEW", 7, 0), nullptr);
    ASSERT_TRUE(table.Save(nullptr));
    EXPECT_EQ(Scores(table), (std::vector<uint32_t>{7, 6, 5, 4, 3, 2, 1, 1, 1, 1}));
}

TEST(HighScoreTable, LifetimesRunOutAtSaves)
{
    CScratchFolder scratch;
    // A failed ASSERT returns from the test early; the destructor still switches the virtual clock
    // off for the tests that follow.
    struct SVirtualClock
    {
        SVirtualClock() { Clock::UseVirtualClock(true); }
        ~SVirtualClock() { Clock::UseVirtualClock(false); }
    } virtualClock;
    CHighScoreTable table;
    ASSERT_TRUE(WriteScores({MakeEntry("KEEP", 50), MakeEntry("SHORT", 40, 5), MakeEntry("LONG", 30, 100),
                             MakeEntry("GONE", 20, -3)}));
    table.Load(nullptr);
    table.SetCapacity(4);
    Clock::AdvanceVirtualClockMs(4999);
    ASSERT_TRUE(table.Save(nullptr));
    // 4.999 seconds count as 4; the negative lifetime is gone
    ASSERT_EQ(table.EntryAt(1)->name, "SHORT");
    // 5 - 4 leaves 1 and 100 - 4 leaves 96, while KEEP with its lifetime of 0 is not counted down.
    EXPECT_EQ(table.EntryAt(1)->lifetime, 1);
    EXPECT_EQ(table.EntryAt(2)->lifetime, 96);
    EXPECT_EQ(table.EntryAt(3)->score, 29u); // made up below the last entry

    // One more second takes SHORT from 1 to 0, which removes it and moves LONG up.
    Clock::AdvanceVirtualClockMs(1000);
    ASSERT_TRUE(table.Save(nullptr));
    EXPECT_EQ(table.EntryAt(0)->name, "KEEP");
    EXPECT_EQ(table.EntryAt(1)->name, "LONG");
    EXPECT_EQ(table.EntryAt(1)->lifetime, 95);

    // when every entry runs out the table is rebuilt from scores counting down to 1
    ASSERT_TRUE(WriteScores({MakeEntry("A", 50, 2)}));
    CHighScoreTable brief;
    brief.Load(nullptr);
    brief.SetCapacity(3);
    // Two seconds use up the only lifetime. Unlike a table loaded empty, this one is refilled to
    // its capacity, counting down from 3.
    Clock::AdvanceVirtualClockMs(2000);
    ASSERT_TRUE(brief.Save(nullptr));
    EXPECT_EQ(Scores(brief), (std::vector<uint32_t>{3, 2, 1}));
}

TEST(HighScoreTable, DamagedFilesKeepWhatWasWhole)
{
    CScratchFolder scratch;
    std::vector<SHighScoreEntry> three = {MakeEntry("ONE", 30), MakeEntry("TWO", 20), MakeEntry("THREE", 10)};
    ASSERT_TRUE(WriteScores(three));
    std::vector<uint8_t> valid;
    ASSERT_TRUE(ReadWholeFile(ScoresPath(), valid));

    struct SCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t kept;
    };
    std::vector<SCase> cases;
    cases.push_back({"cut in the last entry", std::vector<uint8_t>(valid.begin(), valid.end() - 2), 2});
    {
        std::vector<uint8_t> bytes = valid;
        bytes[0] = 200; // count larger than the file
        cases.push_back({"count", bytes, 3});
        bytes = valid;
        bytes[4 + 3] = 0x7F; // first name length
        cases.push_back({"name length", bytes, 0});
        bytes = valid;
        size_t extraCount = 4 + 4 + 3 + 16 + 4;
        bytes[extraCount + 2] = 0x40; // extra count of the first entry
        cases.push_back({"extra count", bytes, 0});
    }
    cases.push_back({"empty", {}, 0});
    for (const SCase& c : cases)
    {
        engineCore.ResetForTests();
        ASSERT_TRUE(WriteFileSafely(ScoresPath(), c.bytes));
        CHighScoreTable table;
        EXPECT_TRUE(table.Load(nullptr));
        EXPECT_EQ(table.Count(), c.kept) << c.what;
        std::string line = engineCore.LastLogLine();
        EXPECT_NE(line.find("[ CHighScoreTable ] Damaged"), std::string::npos) << c.what;
        // the next save would replace it: it is moved aside first
        EXPECT_NE(line.find("kept as " + ScoresPath() + ".damaged"), std::string::npos)
            << c.what << ": " << line;
        std::vector<uint8_t> moved;
        EXPECT_TRUE(ReadWholeFile(ScoresPath() + ".damaged", moved)) << c.what;
        EXPECT_EQ(moved, c.bytes) << c.what;
        std::remove((ScoresPath() + ".damaged").c_str());
        std::vector<SHighScoreEntry> read;
        std::string error;
        EXPECT_FALSE(ParseHighScores(c.bytes.data(), c.bytes.size(), read, error)) << c.what;
    }
}

TEST(HighScoreTable, FuzzedFilesNeverCrash)
{
    CScratchFolder scratch;
    std::vector<SHighScoreEntry> entries = {MakeEntry("ONE", 30, 0, {1, 2, 3}), MakeEntry("TWO", 20, 9),
                                            MakeEntry("", 10)};
    ASSERT_TRUE(WriteScores(entries));
    std::vector<uint8_t> valid;
    ASSERT_TRUE(ReadWholeFile(ScoresPath(), valid));
    CMutator mutator(555);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i)
    {
        std::vector<uint8_t> bytes = mutator.Mutate(valid);
        std::vector<SHighScoreEntry> read;
        std::string error;
        bool whole = ParseHighScores(bytes.data(), bytes.size(), read, error);
        ASSERT_TRUE(whole || !error.empty());
        // whatever was read must write back to a prefix-equal file
        std::vector<const SHighScoreEntry*> pointers;
        for (const SHighScoreEntry& entry : read)
            pointers.push_back(&entry);
        if (whole)
        {
            // Holds only if parsing accounts for every byte: one ignored at the end would make the
            // composed file shorter.
            ASSERT_EQ(ComposeHighScores(pointers), bytes);
        }
    }
}

// The name entry types A to Z only; a name from the file is outside data. A damaged or edited file
// must not put control characters, or a word the filter refuses, in the hall of fame.
TEST(HighScoreTable, NamesFromTheFileAreCleanedAndFiltered)
{
    CScratchFolder scratch;
    struct SCase
    {
        std::string stored;
        std::string shown;
    } cases[] = {
        {"JO\x07"
         "E\n",
         "JOE"},                        // control characters go
        {"\x1b[2JMAX\x7f\xff", "JMAX"}, // so do escapes and bytes beyond ASCII
        {"MARY ANN", "MARYANN"},
        {"Unknown", "Unknown"}, // the store's own name for a refused one
        {"ZOE", "ZOE"},
        {"", ""},                   // a name the file leaves out stays out
        {"\x01\x02\x03", "PLAYER"}, // nothing left: as the name entry treats no name
        {"DIK", "PLAYER"},          // refused words, as the name entry replaces them
        {"SH1T", "PLAYER"},
        {"5H\x01IT", "PLAYER"},                       // refused once the control character is gone
        {std::string(40, 'M'), std::string(31, 'M')}, // the game's name buffer holds 31 letters
    };
    std::vector<SHighScoreEntry> entries;
    uint32_t score = 100;
    for (const SCase& c : cases)
        entries.push_back(MakeEntry(c.stored, score--));
    ASSERT_TRUE(WriteScores(entries));

    CHighScoreTable table;
    table.Load(nullptr);
    ASSERT_EQ(table.Count(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string& name = table.EntryAt(int(i))->name;
        EXPECT_EQ(name, cases[i].shown) << i;
        for (char c : name)
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c))) << i;
    }
    EXPECT_NE(std::string(engineCore.LastLogLine()).find("[ CHighScoreTable ] 8 names in"), std::string::npos)
        << engineCore.LastLogLine();

    // what is saved is what is shown, and reads back unchanged without a word in the log
    ASSERT_TRUE(table.Save(nullptr));
    engineCore.ResetForTests();
    CHighScoreTable again;
    again.Load(nullptr);
    EXPECT_EQ(again.EntryAt(0)->name, "JOE");
    EXPECT_STREQ(engineCore.LastLogLine(), "");
}

// A file of half a million entries (a damaged count, or a hostile file) is read up to the limit
// and kept aside; the game start's trim to ten removes the rest in one step.
TEST(HighScoreTable, EntriesPastTheLimitMakeAFileDamaged)
{
    CScratchFolder scratch;
    struct SCase
    {
        uint32_t entries;
        bool damaged;
    } cases[] = {{kMaxHighScoreEntries, false}, {kMaxHighScoreEntries + 1, true}, {500000, true}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.entries);
        engineCore.ResetForTests();
        std::vector<SHighScoreEntry> entries(c.entries, MakeEntry("", 0));
        for (uint32_t i = 0; i < c.entries; ++i)
            entries[i].score = c.entries - i;
        ASSERT_TRUE(WriteScores(entries));
        entries.clear();

        CHighScoreTable table;
        table.Load(nullptr);
        EXPECT_EQ(table.Count(), size_t(kMaxHighScoreEntries));
        std::string line = engineCore.LastLogLine();
        EXPECT_EQ(line.find("[ CHighScoreTable ] Damaged") != std::string::npos, c.damaged) << line;
        EXPECT_EQ(FileExists(ScoresPath() + ".damaged"), c.damaged);
        table.SetCapacity(10);
        // the lowest ten of the entries read stay
        uint32_t lowest = c.entries - kMaxHighScoreEntries + 10;
        EXPECT_EQ(Scores(table),
                  (std::vector<uint32_t>{lowest, lowest - 1, lowest - 2, lowest - 3, lowest - 4, lowest - 5,
                                         lowest - 6, lowest - 7, lowest - 8, lowest - 9}));
        std::remove((ScoresPath() + ".damaged").c_str());
    }
}

namespace
{

int scoresReadFault = 0, scoresAsideFault = 0;
int ScoresFault(const char* operation, const std::string& path)
{
    if (path.find("HighScores.dat") == std::string::npos)
        return 0;
    return std::string(operation) == "read" ? scoresReadFault : scoresAsideFault;
}

struct SScoresFaults
{
    SScoresFaults(int read, int aside)
    {
        scoresReadFault = read;
        scoresAsideFault = aside;
        safeFileFault = ScoresFault;
    }
    ~SScoresFaults() { safeFileFault = nullptr; }
};

} // namespace

TEST(HighScoreTable, AFileThatCannotBeReadIsNeverWrittenOver)
{
    CScratchFolder scratch;
    ASSERT_TRUE(WriteScores({MakeEntry("CHAMP", 900), MakeEntry("RUNNER", 800)}));
    std::vector<uint8_t> hallOfFame;
    ASSERT_TRUE(ReadWholeFile(ScoresPath(), hallOfFame));
    {
        // moved aside: the made-up table for this run, and a fresh file at the next save
        SScoresFaults faults(EIO, 0);
        CHighScoreTable table;
        table.Load(nullptr);
        EXPECT_EQ(table.Count(), 100u);
        EXPECT_NE(std::string(engineCore.LastLogLine()).find("kept as " + ScoresPath() + ".unreadable"),
                  std::string::npos)
            << engineCore.LastLogLine();
        std::vector<uint8_t> moved;
        EXPECT_TRUE(ReadWholeFile(ScoresPath() + ".unreadable", moved));
        EXPECT_EQ(moved, hallOfFame);
        EXPECT_TRUE(table.Save(nullptr));
    }
    ASSERT_TRUE(WriteFileSafely(ScoresPath(), hallOfFame));
    {
        SScoresFaults faults(EIO, EPERM);
        CHighScoreTable table;
        table.Load(nullptr);
        table.SetCapacity(10);
        EXPECT_NE(std::string(engineCore.LastLogLine()).find("not written over"), std::string::npos);
        table.Add("NEWBIE", 5000, 0);
        EXPECT_FALSE(table.Save(nullptr));
        std::vector<uint8_t> after;
        ASSERT_TRUE(ReadWholeFile(ScoresPath(), after));
        EXPECT_EQ(after, hallOfFame);
    }
}
