// A kept file whose save failed stays marked until a save succeeds: retried at the next call, then
// after a back-off that grows, with one error-log line a failure streak; and lines for an
// append-only file that the disk refused are written later in their order, none twice.
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/UnsavedFiles.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// A save that fails while `full` is set, counting its tries, reporting as a kept file's save does.
struct SFlakySave
{
    bool full = true;
    int tries = 0;
    bool Save()
    {
        ++tries;
        if (full)
        {
            unsavedFiles.Failed("Test", "Meters.dat", "Failed to save Meters.dat; the old file is kept",
                                [this] { return Save(); });
            return false;
        }
        unsavedFiles.Saved("Meters.dat");
        return true;
    }
};

} // namespace

TEST(UnsavedFiles, AFailedSaveIsTriedAgainWithABackOffAndLogsOnceAStreak)
{
    CScratchFolder scratch;
    Clock::UseVirtualClock(true);
    unsavedFiles.Clear();
    SFlakySave save;
    EXPECT_FALSE(save.Save());
    EXPECT_TRUE(unsavedFiles.IsMarked("Meters.dat"));

    // the next call tries at once; then the waits double: 1 s, 2 s, 4 s
    unsavedFiles.Retry();
    EXPECT_EQ(save.tries, 2);
    unsavedFiles.Retry();
    EXPECT_EQ(save.tries, 2) << "tried again before the back-off";
    const int64_t waits[] = {1000, 2000, 4000};
    for (int64_t wait : waits)
    {
        const int before = save.tries;
        Clock::AdvanceVirtualClockMs(wait - 1);
        unsavedFiles.Retry();
        EXPECT_EQ(save.tries, before) << "tried before the wait of " << wait << " ms";
        Clock::AdvanceVirtualClockMs(1);
        unsavedFiles.Retry();
        EXPECT_EQ(save.tries, before + 1) << "after a wait of " << wait << " ms";
    }
    // the shut-down does not wait
    const int before = save.tries;
    unsavedFiles.Retry(true);
    EXPECT_EQ(save.tries, before + 1);

    // space returns: the next try saves and the mark goes
    save.full = false;
    Clock::AdvanceVirtualClockMs(60000);
    unsavedFiles.Retry();
    EXPECT_FALSE(unsavedFiles.Any());
    engineCore.FlushLog();
    const std::string log = ReadTextFile(engineCore.GetOutputFolder() + "/error.txt");
    EXPECT_EQ(Occurrences(log, "Failed to save Meters.dat"), 1u) << log;
    EXPECT_NE(log.find("no stake is taken until it is saved"), std::string::npos) << log;

    // a new streak says so again
    save.full = true;
    save.Save();
    engineCore.FlushLog();
    EXPECT_EQ(
        Occurrences(ReadTextFile(engineCore.GetOutputFolder() + "/error.txt"), "Failed to save Meters.dat"),
        2u);
    unsavedFiles.Clear();
    Clock::UseVirtualClock(false);
}

TEST(UnsavedFiles, LinesTheDiskRefusedAreWrittenLaterInOrderAndOnce)
{
    CScratchFolder scratch;
    // the log's folder does not exist yet: every append fails as on a missing card
    const std::string path = scratch.File("card/Log.jsonl");
    CPendingLines lines;
    lines.Add("{\"n\":1}");
    int error = 0;
    EXPECT_FALSE(lines.Write(path, &error));
    EXPECT_EQ(error, ENOENT);
    lines.Add("{\"n\":2}");
    EXPECT_FALSE(lines.Write(path));
    EXPECT_EQ(lines.Count(), 2u);
    EXPECT_EQ(lines.Bytes(), 16u);

    std::filesystem::create_directory(scratch.File("card"));
    // a line torn earlier is closed before the held ones
    ASSERT_TRUE(WriteTextFile(path, "{\"n\":0}\n{\"n\":"));
    lines.Add("{\"n\":3}");
    EXPECT_TRUE(lines.Write(path));
    EXPECT_TRUE(lines.Empty());
    EXPECT_EQ(ReadTextFile(path), "{\"n\":0}\n{\"n\":\n{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
    // nothing held: nothing written again
    EXPECT_TRUE(lines.Write(path));
    EXPECT_EQ(ReadTextFile(path), "{\"n\":0}\n{\"n\":\n{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
}
