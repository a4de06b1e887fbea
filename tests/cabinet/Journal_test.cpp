#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/Journal.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace
{

std::string JournalPath()
{
    return engineCore.GetVariableFolder() + "/Journal.dat";
}

std::vector<uint8_t> ReadJournalBytes()
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(JournalPath(), bytes);
    return bytes;
}

// Everything after the key of a journal file, unscrambled, and the header to put it back under.
struct SOpenedJournal
{
    std::vector<uint8_t> header; // P, L and the key
    std::vector<uint8_t> plain;  // the stream before scrambling
};

SOpenedJournal Open(const std::vector<uint8_t>& file)
{
    int32_t position = 0;
    int32_t length = 0;
    std::memcpy(&position, file.data(), 4);
    std::memcpy(&length, file.data() + 4, 4);
    SOpenedJournal opened;
    opened.header.assign(file.begin(), file.begin() + 8 + length);
    opened.plain.assign(file.begin() + 8 + length, file.end());
    CEngineCore::ScrambleSubtract(opened.plain.data(), int32_t(opened.plain.size()), file.data() + 8, length,
                                  &position);
    return opened;
}

std::vector<uint8_t> Close(const SOpenedJournal& opened)
{
    int32_t position = 0;
    int32_t length = 0;
    std::memcpy(&position, opened.header.data(), 4);
    std::memcpy(&length, opened.header.data() + 4, 4);
    std::vector<uint8_t> stream = opened.plain;
    CEngineCore::ScrambleAdd(stream.data(), int32_t(stream.size()), opened.header.data() + 8, length,
                             &position);
    std::vector<uint8_t> file = opened.header;
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

std::vector<int32_t> Totals(const CJournal& j)
{
    std::vector<int32_t> totals;
    for (const SJournalElement& element : j.Elements())
        totals.push_back(element.entries[0].value);
    return totals;
}

} // namespace

TEST(Journal, FirstRunOneGameThenShutdown)
{
    CScratchFolder scratch;
    CJournal run;
    EXPECT_FALSE(run.Load(nullptr)); // no file yet, and nothing logged
    EXPECT_STREQ(engineCore.LastLogLine(), "");

    run.CountGameLaunch();
    run.CountGameStart(2);
    run.CountGameDuration(59.9);
    ASSERT_TRUE(run.Save(nullptr)); // after the game

    CJournal afterGame;
    ASSERT_TRUE(afterGame.Load(nullptr));
    EXPECT_EQ(Totals(afterGame), (std::vector<int32_t>{1, 0, 1, 59, 1, 0, 0}));
    EXPECT_EQ(afterGame.TagValue("Game Plays", "Level2"), 1);
    EXPECT_EQ(afterGame.Find("Game Plays")->entries.size(), 2u);
    EXPECT_EQ(afterGame.journalVersion, 1);
    EXPECT_EQ(afterGame.fileProgramVersion, engineCore.GetVersionText());

    run.CountGameExit();
    ASSERT_TRUE(run.Save(nullptr)); // at shutdown: the version is not raised twice in one run
    CJournal afterShutdown;
    ASSERT_TRUE(afterShutdown.Load(nullptr));
    EXPECT_EQ(afterShutdown.Total("Game Exits"), 1);
    EXPECT_EQ(afterShutdown.journalVersion, 1);

    // the next run changes the meters only by loading them, and still counts as a run
    ASSERT_TRUE(afterShutdown.Save(nullptr));
    CJournal third;
    ASSERT_TRUE(third.Load(nullptr));
    EXPECT_EQ(third.journalVersion, 2);
    EXPECT_EQ(Totals(third), Totals(afterShutdown));
}

TEST(Journal, TagsKeepTheirOrderAndTotalsThroughTheFile)
{
    CScratchFolder scratch;
    CJournal run;
    run.CountGameStart(3);
    run.CountGameStart(2);
    run.CountGameStart(3);
    ASSERT_TRUE(run.Save(nullptr));
    std::vector<uint8_t> first = ReadJournalBytes();

    CJournal loaded;
    ASSERT_TRUE(loaded.Load(nullptr));
    const SJournalElement* plays = loaded.Find("Game Plays");
    ASSERT_NE(plays, nullptr);
    ASSERT_EQ(plays->entries.size(), 3u);
    EXPECT_EQ(plays->entries[0].value, 3);
    EXPECT_EQ(plays->entries[1].tag, "Level3");
    EXPECT_EQ(plays->entries[1].value, 2);
    EXPECT_EQ(plays->entries[2].tag, "Level2");
    EXPECT_EQ(plays->entries[2].value, 1);

    // saved again untouched: a new key, the same meters
    ASSERT_TRUE(loaded.Save(nullptr));
    EXPECT_NE(ReadJournalBytes(), first);
    CJournal again;
    ASSERT_TRUE(again.Load(nullptr));
    EXPECT_EQ(again.Find("Game Plays")->entries.size(), 3u);
    EXPECT_EQ(again.TagValue("Game Plays", "Level3"), 2);
    EXPECT_EQ(Totals(again), Totals(loaded));
}

TEST(Journal, RegisterAddAndSetRules)
{
    CJournal j;
    EXPECT_FALSE(j.Register(nullptr));
    EXPECT_FALSE(j.Register(""));
    EXPECT_FALSE(j.Register("Game")); // "Game Launches" begins with it
    EXPECT_FALSE(j.Add("Nothing", nullptr, 1));
    EXPECT_FALSE(j.changed);

    // a name is found by the element whose whole name starts it
    EXPECT_TRUE(j.Add("Cash drawer", nullptr, 5));
    EXPECT_EQ(j.Total("Cash"), 5);

    EXPECT_TRUE(j.Set("Game Plays", nullptr, 10));
    EXPECT_TRUE(j.Set("Game Plays", "Level1", 4)); // a new tag leaves the total alone
    EXPECT_EQ(j.Total("Game Plays"), 10);
    EXPECT_TRUE(j.Set("Game Plays", "Level1", 6)); // an existing tag is set and added to the total
    EXPECT_EQ(j.TagValue("Game Plays", "Level1"), 6);
    EXPECT_EQ(j.Total("Game Plays"), 16);
    EXPECT_TRUE(j.Add("Game Plays", "Level1", 2));
    EXPECT_EQ(j.TagValue("Game Plays", "Level1"), 8);
    EXPECT_EQ(j.Total("Game Plays"), 18);

    const std::pair<double, int32_t> durations[] = {{59.9, 59}, {0.4, 0}, {-3.0, 0}, {1.0, 1}};
    for (auto [seconds, added] : durations)
    {
        CJournal d;
        d.CountGameDuration(seconds);
        EXPECT_EQ(d.Total("Game Duration"), added) << seconds;
    }
}

TEST(Journal, IncompatibleFileIsRefusedAndReplaced)
{
    CScratchFolder scratch;
    SJournalFile six;
    six.identification = kJournalIdentification;
    six.programVersion = "0.0.0.1";
    six.journalVersion = 9;
    for (const char* name :
         {"Game Launches", "Game Exits", "Total Game Plays", "Game Duration", "Game Plays", "Cash"})
        six.elements.push_back(SJournalElement{name, {SJournalEntry{"", 3}}});
    ASSERT_TRUE(WriteFileSafely(JournalPath(), ComposeJournalFile(six)));
    std::string original = ReadTextFile(JournalPath());

    CJournal j;
    EXPECT_FALSE(j.Load(nullptr));
    EXPECT_NE(std::string(engineCore.LastLogLine())
                  .find("[ CJournal ] Incompatible file(6)/registered(7) elements"),
              std::string::npos);
    EXPECT_EQ(Totals(j), std::vector<int32_t>(7, 0));

    // the refused file's meters are kept beside it for the operator before anything replaces it
    EXPECT_NE(std::string(engineCore.LastLogLine()).find("kept as " + JournalPath() + ".incompatible"),
              std::string::npos);
    EXPECT_EQ(ReadTextFile(JournalPath() + ".incompatible"), original);
    ASSERT_TRUE(j.Save(nullptr));
    CJournal next;
    EXPECT_TRUE(next.Load(nullptr));
    EXPECT_EQ(next.Elements().size(), 7u);
}

// The element count is compared before any record is read: a file of ours with another count is
// incompatible whatever its records hold, and its journal version is still taken.
TEST(Journal, ElementCountIsCheckedBeforeTheRecords)
{
    CScratchFolder scratch;
    SJournalFile eight;
    eight.identification = kJournalIdentification;
    eight.programVersion = "0.0.0.2";
    eight.journalVersion = 4;
    for (const char* name : {"Game Launches", "Game Exits", "Total Game Plays", "Game Duration", "Game Plays",
                             "Failed Bounds Range", "Cash", "Coins"})
        eight.elements.push_back(SJournalElement{name, {SJournalEntry{"", 2}}});
    std::vector<uint8_t> whole = ComposeJournalFile(eight);

    SOpenedJournal hugeCount = Open(whole);
    size_t countAt = 4 + std::strlen(kJournalIdentification) + 4 + eight.programVersion.size() + 4;
    int32_t huge = 1000000;
    std::memcpy(hugeCount.plain.data() + countAt, &huge, 4);

    struct SCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const SCase cases[] = {
        {"records cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 6),
         "[ CJournal ] Incompatible file(8)/registered(7) elements"},
        {"count beyond the file", Close(hugeCount),
         "[ CJournal ] Incompatible file(1000000)/registered(7) elements"},
    };
    for (const SCase& c : cases)
    {
        engineCore.ResetForTests();
        ASSERT_TRUE(WriteFileSafely(JournalPath(), c.bytes));
        CJournal j;
        EXPECT_FALSE(j.Load(nullptr)) << c.what;
        EXPECT_NE(std::string(engineCore.LastLogLine()).find(c.message), std::string::npos)
            << c.what << ": " << engineCore.LastLogLine();
        EXPECT_EQ(Totals(j), std::vector<int32_t>(7, 0)) << c.what;
        EXPECT_EQ(j.journalVersion, 4) << c.what;
        EXPECT_EQ(j.fileProgramVersion, "0.0.0.2") << c.what;
    }
}

TEST(Journal, ForeignFilesLeaveTheMetersAloneDamagedOnesKeepWhatWasReadBeforeTheDamage)
{
    CScratchFolder scratch;
    CJournal good;
    good.CountGameStart(1);
    good.CountGameDuration(100);
    ASSERT_TRUE(good.Save(nullptr));
    std::vector<uint8_t> valid = ReadJournalBytes();
    const std::vector<int32_t> saved = Totals(good);

    struct SCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int kept; // leading elements taken from the file; -1: a foreign file, nothing taken
    };
    SOpenedJournal opened = Open(valid);
    std::string text(opened.plain.begin(), opened.plain.end());
    std::vector<SCase> cases;
    {
        std::vector<uint8_t> bytes = valid;
        bytes[4] = 31; // key length below 32
        cases.push_back({"short key", bytes, -1});
        bytes = valid;
        bytes[4] = 0;
        bytes[5] = 1; // key length 256
        cases.push_back({"long key", bytes, -1});
    }
    {
        SOpenedJournal other = opened;
        other.plain[4] ^= 0x20; // "tidewick" instead of "Tidewick"
        cases.push_back({"other identification", Close(other), -1});
    }
    {
        SOpenedJournal other = opened;
        int32_t huge = 0x7FFFFFFF;
        std::memcpy(other.plain.data(), &huge, 4); // identification length
        cases.push_back({"identification length", Close(other), -1});
    }
    {
        std::vector<uint8_t> bytes = valid;
        bytes.resize(bytes.size() - 3); // the last value ("Cash") cut short
        cases.push_back({"cut at the end", bytes, 6});
    }
    {
        // the tag length of the last tag ("Game Plays", the fifth element) larger than the file
        SOpenedJournal other = opened;
        size_t level = text.find("Level1");
        ASSERT_NE(level, std::string::npos);
        int32_t huge = 100000;
        std::memcpy(other.plain.data() + level - 4, &huge, 4);
        cases.push_back({"tag length", Close(other), 4});
    }
    {
        SOpenedJournal other = opened;
        other.plain[text.find("Level1")] = '\0'; // a tag that would read as empty in memory
        cases.push_back({"zero byte in a tag", Close(other), 4});
    }
    {
        SOpenedJournal other = opened;
        other.plain[text.find("Cash")] = 'K'; // an element this program does not register
        cases.push_back({"unknown element", Close(other), 6});
    }

    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        engineCore.ResetForTests();
        ASSERT_TRUE(WriteFileSafely(JournalPath(), c.bytes));
        CJournal j;
        j.CountGameLaunch();
        std::vector<int32_t> expected = Totals(j);
        for (int i = 0; i < c.kept; ++i)
            expected[size_t(i)] = saved[size_t(i)];
        EXPECT_FALSE(j.Load(nullptr));
        EXPECT_EQ(Totals(j), expected);
        bool damaged = c.kept >= 0;
        EXPECT_EQ(j.journalVersion, damaged ? 1 : 0); // the version is read before the records
        std::string kept = JournalPath() + (damaged ? ".damaged" : ".foreign");
        EXPECT_NE(std::string(engineCore.LastLogLine())
                      .find(std::string("[ CJournal ] ") + (damaged ? "Damaged journal" : "Not a journal")),
                  std::string::npos)
            << engineCore.LastLogLine();
        EXPECT_NE(std::string(engineCore.LastLogLine()).find("; kept as " + kept), std::string::npos);
        // the file would be replaced by the next save, so it is moved aside whole
        std::vector<uint8_t> copy;
        EXPECT_TRUE(ReadWholeFile(kept, copy));
        EXPECT_EQ(copy, c.bytes);
        EXPECT_FALSE(FileExists(JournalPath()));
        std::remove(kept.c_str());
        if (damaged)
        {
            // what was kept is written out by the next save
            ASSERT_TRUE(j.Save(nullptr));
            CJournal reloaded;
            EXPECT_TRUE(reloaded.Load(nullptr));
            EXPECT_EQ(Totals(reloaded), expected);
        }

        // an element name of another program is well formed; only the journal refuses it
        SJournalFile file;
        std::string error;
        EJournalParse result = ParseJournalFile(c.bytes.data(), c.bytes.size(), file, error);
        EXPECT_EQ(result != JOURNAL_PARSED, std::string(c.what) != "unknown element");
    }
}

TEST(Journal, FuzzedFilesNeverCrashOrTakeAValueOutOfStep)
{
    CScratchFolder scratch;
    CJournal source;
    source.CountGameLaunch();
    source.CountGameStart(2);
    source.CountGameStart(4);
    source.CountGameDuration(321);
    ASSERT_TRUE(source.Save(nullptr));
    std::vector<uint8_t> valid = ReadJournalBytes();
    SOpenedJournal opened = Open(valid);

    CMutator mutator(20261213);
    auto start = std::chrono::steady_clock::now();
    int loaded = 0;
    for (int i = 0; i < 4000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i)
    {
        // half the cases damage the stream under its scrambling, to get past the identification
        std::vector<uint8_t> bytes;
        if (i % 2 == 0)
            bytes = mutator.Mutate(valid);
        else
        {
            SOpenedJournal damaged = opened;
            damaged.plain = mutator.Mutate(opened.plain);
            bytes = Close(damaged);
        }
        SJournalFile file;
        std::string error;
        EJournalParse result = ParseJournalFile(bytes.data(), bytes.size(), file, error);
        if (result == JOURNAL_PARSED)
        {
            EXPECT_EQ(file.identification, kJournalIdentification);
        }

        ASSERT_TRUE(WriteFileSafely(JournalPath(), bytes));
        CJournal j;
        j.CountGameExit();
        std::vector<int32_t> before = Totals(j);
        bool taken = j.Load(nullptr);
        // a refused file is moved aside whole, under the name of the reason
        ASSERT_EQ(FileExists(JournalPath()), taken) << "iteration " << i;
        for (const char* why : {".foreign", ".damaged", ".incompatible"})
            std::remove((JournalPath() + why).c_str());
        if (taken)
        {
            ++loaded;
            ASSERT_EQ(j.Elements().size(), 7u);
            continue;
        }
        // a failed load takes nothing from a record that was not read whole
        for (size_t k = 0; k < j.Elements().size(); ++k)
        {
            bool readWhole = false;
            for (const SJournalElement& record : file.elements)
                readWhole = readWhole || record.name == j.Elements()[k].name;
            if (!readWhole)
            {
                ASSERT_EQ(Totals(j)[k], before[k]) << "iteration " << i << ", element " << k;
            }
        }
    }
    EXPECT_GT(loaded, 0); // some mutations leave a usable journal (a changed value)
}

namespace
{

// The errno that reads or moves of the journal fail with (0: they go ahead).
int readFault = 0, asideFault = 0;
int JournalFault(const char* operation, const std::string& path)
{
    if (path.find("Journal.dat") == std::string::npos)
        return 0;
    return std::string(operation) == "read" ? readFault : asideFault;
}

struct SFaults
{
    SFaults(int read, int aside)
    {
        readFault = read;
        asideFault = aside;
        safeFileFault = JournalFault;
    }
    ~SFaults() { safeFileFault = nullptr; }
};

} // namespace

// A journal the game may not read is no first start: its meters must never be replaced by zeros.
// Tests run as root, where file modes do not stop a read, so the failures come from a folder in the
// file's place and from the file layer's fault hook.
TEST(Journal, AFileThatCannotBeReadIsMovedAsideNeverWrittenOver)
{
    CScratchFolder scratch;
    CJournal before;
    before.CountGameLaunch();
    before.CountGameStart(2);
    ASSERT_TRUE(before.Save(nullptr));
    const std::vector<uint8_t> meters = ReadJournalBytes();

    struct SCase
    {
        const char* what;
        bool folder;   // a folder stands where the file should be (reading it fails with EISDIR)
        int readError; // else the read of the file fails with this
    } cases[] = {
        {"folder in its place", true, 0}, {"permission denied", false, EACCES}, {"i/o error", false, EIO}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        engineCore.ResetForTests();
        std::remove(JournalPath().c_str());
        if (c.folder)
            ASSERT_EQ(mkdir(JournalPath().c_str(), 0755), 0);
        else
            ASSERT_TRUE(WriteFileSafely(JournalPath(), meters));
        // an earlier file kept aside is never replaced
        ASSERT_TRUE(WriteTextFile(JournalPath() + ".unreadable", "earlier"));
        std::string kept = JournalPath() + ".unreadable.1";
        {
            SFaults faults(c.readError, 0);
            CJournal j;
            EXPECT_FALSE(j.Load(nullptr));
            std::string line = engineCore.LastLogLine();
            EXPECT_NE(line.find("[ CJournal ] Cannot read " + JournalPath()), std::string::npos) << line;
            EXPECT_NE(line.find("; kept as " + kept), std::string::npos) << line;
            EXPECT_EQ(ReadTextFile(JournalPath() + ".unreadable"), "earlier");
            if (!c.folder)
            {
                std::vector<uint8_t> moved;
                EXPECT_TRUE(ReadWholeFile(kept, moved));
                EXPECT_EQ(moved, meters);
            }
            // started from zero, and the next save makes a fresh journal under the old name
            EXPECT_EQ(Totals(j), std::vector<int32_t>(7, 0));
            j.CountGameLaunch();
            EXPECT_TRUE(j.Save(nullptr));
        }
        CJournal fresh;
        EXPECT_TRUE(fresh.Load(nullptr));
        EXPECT_EQ(fresh.Total("Game Launches"), 1);
        std::filesystem::remove_all(kept);
        std::remove((JournalPath() + ".unreadable").c_str());
    }

    // when it cannot even be moved aside, the journal refuses to save over it for the whole run
    {
        SCOPED_TRACE("cannot be moved aside");
        engineCore.ResetForTests();
        ASSERT_TRUE(WriteFileSafely(JournalPath(), meters));
        SFaults faults(EACCES, EBUSY);
        CJournal j;
        EXPECT_FALSE(j.Load(nullptr));
        std::string line = engineCore.LastLogLine();
        EXPECT_NE(line.find("cannot be moved aside"), std::string::npos) << line;
        EXPECT_NE(line.find("not written over"), std::string::npos) << line;
        j.CountGameLaunch();
        EXPECT_FALSE(j.Save(nullptr));
        EXPECT_FALSE(j.Save(nullptr));
        EXPECT_STREQ(engineCore.LastLogLine(), line.c_str()); // refused once in the log, not at every save
        EXPECT_EQ(ReadJournalBytes(), meters);
        // another file name is not the one refused
        EXPECT_TRUE(j.Save("Other.dat"));
    }
}

// An element holds its total and at most 64 tags: more is a damaged file, refused at the limit
// without reading on, so even a hostile file of a million tags loads in time linear in its size.
TEST(Journal, TagsPastTheLimitMakeAFileDamaged)
{
    CScratchFolder scratch;
    auto fileWithTags = [](int tags)
    {
        SJournalFile file;
        file.identification = kJournalIdentification;
        file.programVersion = "0.0.0.3";
        file.journalVersion = 5;
        for (const char* name : {"Game Launches", "Game Exits", "Total Game Plays", "Game Duration",
                                 "Game Plays", "Failed Bounds Range", "Cash"})
            file.elements.push_back(SJournalElement{name, {SJournalEntry{"", 7}}});
        // tags of one length, so that none begins another and each is looked up to the end
        char tag[16];
        for (int i = 0; i < tags; ++i)
        {
            std::snprintf(tag, sizeof(tag), "T%06d", i);
            file.elements[4].entries.push_back(SJournalEntry{tag, 1});
        }
        return ComposeJournalFile(file);
    };

    struct SCase
    {
        int tags;
        bool taken;
    } cases[] = {{kJournalMaxEntries - 1, true}, {kJournalMaxEntries, false}, {1000000, false}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.tags);
        engineCore.ResetForTests();
        ASSERT_TRUE(WriteFileSafely(JournalPath(), fileWithTags(c.tags)));
        CJournal j;
        EXPECT_EQ(j.Load(nullptr), c.taken);
        if (c.taken)
        {
            EXPECT_EQ(j.Find("Game Plays")->entries.size(), size_t(kJournalMaxEntries));
            continue;
        }
        std::string line = engineCore.LastLogLine();
        EXPECT_NE(line.find("[ CJournal ] Damaged journal"), std::string::npos) << line;
        EXPECT_NE(line.find("kept as " + JournalPath() + ".damaged"), std::string::npos) << line;
        // the four elements before it are taken; the bloated one and the rest are not
        EXPECT_EQ(Totals(j), (std::vector<int32_t>{7, 7, 7, 7, 0, 0, 0}));
        EXPECT_EQ(j.Find("Game Plays")->entries.size(), 1u);
        EXPECT_FALSE(FileExists(JournalPath()));
        std::remove((JournalPath() + ".damaged").c_str());
    }

    // the journal in memory never makes an element the next load would refuse
    CJournal full;
    for (int i = 1; i < kJournalMaxEntries; ++i)
        ASSERT_TRUE(full.Add("Game Plays", ("Tag" + std::to_string(i + 100)).c_str(), 1));
    EXPECT_FALSE(full.Add("Game Plays", "Tag999", 1));
    EXPECT_FALSE(full.Set("Game Plays", "Tag999", 1));
    EXPECT_TRUE(full.Add("Game Plays", "Tag101", 1)); // an existing tag still counts
    EXPECT_EQ(full.Total("Game Plays"), kJournalMaxEntries);
    ASSERT_TRUE(full.Save(nullptr));
    CJournal reloaded;
    EXPECT_TRUE(reloaded.Load(nullptr));
    EXPECT_EQ(reloaded.TagValue("Game Plays", "Tag101"), 2);
}
