// Safe writing: the replacement appears under the old name whole, and with the old file's mode.
#include "app/SafeFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

mode_t ModeOf(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

mode_t temporaryMode = 0;
std::string temporaryName;
void RecordTemporary(const std::string& temporary, const std::string&)
{
    temporaryName = temporary;
    temporaryMode = ModeOf(temporary);
}

} // namespace

TEST(SafeFile, ReplacementKeepsTheOldModeBeforeTheRename)
{
    CScratchFolder scratch;
    safeFileBeforeRename = RecordTemporary;
    struct SCase
    {
        const char* name;
        mode_t mode;
    } cases[] = {{"game", 0755}, {"secret", 0600}, {"odd", 0751}};
    for (const SCase& c : cases)
    {
        std::string path = scratch.File(c.name);
        ASSERT_TRUE(WriteTextFile(path, "old"));
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        temporaryMode = 0;
        ASSERT_TRUE(WriteFileSafely(path, std::string("new contents")));
        EXPECT_EQ(temporaryName, path + ".tmp");
        EXPECT_EQ(temporaryMode, c.mode) << c.name; // a power cut after the rename keeps the mode
        EXPECT_EQ(ModeOf(path), c.mode) << c.name;
        EXPECT_EQ(ReadTextFile(path), "new contents");
        EXPECT_FALSE(FileExists(path + ".tmp"));
    }

    // a new file gets 0644 less the umask, also when a stale temporary of another mode lies there
    mode_t mask = umask(022);
    ASSERT_TRUE(WriteTextFile(scratch.File("fresh.tmp"), "stale"));
    ASSERT_EQ(chmod(scratch.File("fresh.tmp").c_str(), 0700), 0);
    ASSERT_TRUE(WriteFileSafely(scratch.File("fresh"), std::string("x")));
    EXPECT_EQ(temporaryMode, mode_t(0644));
    EXPECT_EQ(ModeOf(scratch.File("fresh")), mode_t(0644));
    umask(mask);
    safeFileBeforeRename = nullptr;
}

// Only a missing file is a first start; anything else that stops a read is told apart.
TEST(SafeFile, KeptFilesAreReadWithTheReasonAndMovedAsideWithoutReplacingAnother)
{
    CScratchFolder scratch;
    ASSERT_TRUE(WriteTextFile("meters", "12345"));
    ASSERT_EQ(mkdir("folder", 0755), 0);
    struct SCase
    {
        const char* path;
        size_t maxBytes;
        EKeptFileRead result;
        bool saysWhy;
    } cases[] = {{"meters", 5, KEPT_FILE_READ, false},
                 {"missing", 5, KEPT_FILE_MISSING, false},
                 {"folder", 5, KEPT_FILE_UNREADABLE, true},
                 {"meters", 4, KEPT_FILE_TOO_LARGE, true},
                 {"meters/x", 5, KEPT_FILE_UNREADABLE, true}}; // a file where a folder should be
    for (const SCase& c : cases)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(ReadKeptFile(c.path, bytes, c.maxBytes, error), c.result) << c.path;
        EXPECT_EQ(bytes.size(), c.result == KEPT_FILE_READ ? 5u : 0u) << c.path;
        EXPECT_EQ(!error.empty(), c.saysWhy) << c.path << ": " << error;
    }

    // each file moved aside takes the next free name; files and folders alike
    ASSERT_TRUE(WriteTextFile("meters.damaged.1", "older"));
    std::string keptAs, error;
    for (const char* expected : {"meters.damaged", "meters.damaged.2"})
    {
        ASSERT_TRUE(WriteTextFile("meters", expected));
        ASSERT_TRUE(MoveFileAside("meters", "damaged", keptAs, error)) << error;
        EXPECT_EQ(keptAs, expected);
        EXPECT_EQ(ReadTextFile(expected), expected);
    }
    EXPECT_EQ(ReadTextFile("meters.damaged.1"), "older");
    ASSERT_TRUE(MoveFileAside("folder", "unreadable", keptAs, error)) << error;
    EXPECT_EQ(keptAs, "folder.unreadable");
    EXPECT_FALSE(MoveFileAside("missing", "damaged", keptAs, error));
    EXPECT_FALSE(error.empty());
}
