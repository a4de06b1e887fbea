// A full disk and a read-only variable folder: every save fails with a line in the error log (or on
// standard error, when the log itself cannot be written), the old files stay as they were, the
// game keeps running and ends cleanly, the simulator refuses to move money it cannot record, and
// once space returns the next save succeeds. The disk is a small memory file system mounted for
// the test (root only; the tests skip elsewhere).
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "app/SavedVariables.h"
#include "cabinet/HighScoreTable.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tools/shell/Shell.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A memory file system of a few pages at `folder`, unmounted at the end.
class CSmallDisk
{
public:
    // A failed mount is not an error here: it leaves mounted false and a reason, which the tests
    // use to skip.
    CSmallDisk(const std::string& folder, size_t bytes) : folder(folder)
    {
        mkdir(folder.c_str(), 0755);
        std::string options = "size=" + std::to_string(bytes);
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted)
            reason = std::string("cannot mount a small file system (") + std::strerror(errno) +
                     "); the full-disk tests need root";
    }
    // Each test declares the disk after its scratch folder, so this runs first and the mount is
    // detached before the scratch folder's destructor. MNT_DETACH works even while a file on it is
    // still open.
    ~CSmallDisk()
    {
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
    }
    // Takes every free byte; false when the disk did not fill.
    bool Fill()
    {
        int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        // Whole blocks use up the space quickly until a write fails. errno is read before close,
        // which could change it, and tells a full disk from another error.
        std::vector<char> block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0)
        {
        }
        bool full = errno == ENOSPC;
        close(fd);
        // a last partial page
        fd = open((folder + "/filler2").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        while (fd >= 0 && write(fd, block.data(), 1) > 0)
        {
        }
        if (fd >= 0)
            close(fd);
        return full;
    }
    void Free()
    {
        // Deleting a file needs no free space here, so this works on the full disk and gives back
        // what Fill took.
        unlink((folder + "/filler").c_str());
        unlink((folder + "/filler2").c_str());
    }
    bool ReadOnly(bool readOnly)
    {
        // A remount changes the flag and leaves the files in place. Going read-only fails while a
        // file is open for writing, so call it between runs.
        unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return mount("tmpfs", folder.c_str(), "tmpfs", flags, nullptr) == 0;
    }

    std::string folder;
    bool mounted = false;
    std::string reason;
};

std::string Contents(const std::string& path)
{
    // A missing file gets a text of its own, so a before and after comparison also notices a file
    // that appeared or vanished.
    return FileExists(path) ? ReadTextFile(path) : std::string("(missing)");
}

// Runs the game in `folder` without display or sound.
SChildResult RunGame(const std::string& folder)
{
    SChildRequest request;
    request.program = TIDEWICK_GAME_PROGRAM;
    request.folder = folder;
    request.environment = {"TIDEWICK_VIDEO=null", "ALSOFT_DRIVERS=null"};
    return RunChild(request);
}

const char* const kGameFiles[] = {"User.ini", "variable/Journal.dat", "variable/GameSettings.dat"};

// Every save of the game fails with its own line, the old files stay, and the game ends cleanly.
void ExpectFailedSavesKeptFiles(const std::string& folder, const SChildResult& run,
                                const std::vector<std::string>& before)
{
    EXPECT_TRUE(run.exited && run.exitCode == 0) << "the game did not end cleanly: " << run.errors;
    // The failure lines may land on either side, since the log file lies on the same disk that
    // refuses writes; both texts are searched as one.
    std::string log = run.errors + Contents(folder + "/variable/output/error.txt");
    for (const char* line : {"Failed to save " /* settings */, "GameSettings.dat; the old file is kept",
                             "Journal.dat; the old file is kept", "User.ini; the old file is kept"})
        EXPECT_NE(log.find(line), std::string::npos) << "no log line \"" << line << "\" in:\n" << log;
    // The contents in before must be in the order of kGameFiles, as they are matched by index.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Contents(folder + "/" + kGameFiles[i]), before[i]) << kGameFiles[i] << " changed";
}

} // namespace

TEST(DiskFull, TheGameKeepsItsFilesOnAFullOrReadOnlyDiskAndSavesWhenSpaceReturns)
{
    CScratchFolder scratch;
    CSmallDisk disk(scratch.File("cabinet"), 256 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << disk.reason;
    const std::string folder = disk.folder;
    ASSERT_TRUE(WriteTextFile(folder + "/User.ini", "[bpp]=[32]\r\n[ThreadPrioritySetting]=[normal]\r\n"));
    SChildResult first = RunGame(folder);
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.errors;
    ASSERT_EQ(JournalFileTotal(folder + "/variable/Journal.dat", "Game Launches"), 1);
    std::vector<std::string> before;
    for (const char* file : kGameFiles)
        before.push_back(Contents(folder + "/" + file));

    {
        SCOPED_TRACE("full disk");
        ASSERT_TRUE(disk.Fill());
        ExpectFailedSavesKeptFiles(folder, RunGame(folder), before);
        disk.Free();
    }
    {
        SCOPED_TRACE("read-only folder");
        ASSERT_TRUE(disk.ReadOnly(true));
        ExpectFailedSavesKeptFiles(folder, RunGame(folder), before);
        ASSERT_TRUE(disk.ReadOnly(false));
    }
    // space is back: the next run saves (its own launch; the two failed runs could not count theirs)
    SChildResult again = RunGame(folder);
    ASSERT_TRUE(again.exited && again.exitCode == 0) << again.errors;
    EXPECT_EQ(JournalFileTotal(folder + "/variable/Journal.dat", "Game Launches"), 2);
    EXPECT_EQ(again.errors.find("Failed to save"), std::string::npos) << again.errors;
}

// The save code runs inside the test process here, so failures are read from engineCore's last log
// line instead of a child's output.
TEST(DiskFull, HighScoresAndSavedVariablesKeepTheOldFileAndLogTheFailure)
{
    CScratchFolder scratch;
    CSmallDisk disk(scratch.File("variable"), 64 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << disk.reason;
    CHighScoreTable table;
    table.Load();
    ASSERT_TRUE(table.Save());
    uint32_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The entry with a null pointer ends the list.
    SSavedVariable variables[] = {{block, sizeof block}, {nullptr, 0}};
    SaveSavedVariables(variables);
    const std::string scores = scratch.File("variable/HighScores.dat");
    const std::string saved = scratch.File("variable/Save.dat");
    std::string scoresBefore = Contents(scores), savedBefore = Contents(saved);
    // Eight values of 4 bytes make 32 bytes, so the file holds the block and nothing more.
    ASSERT_EQ(savedBefore.size(), sizeof block);

    // The first pass fills the disk, the second makes it read-only; each undoes its change at the
    // end, so the next starts with a writable disk.
    for (int readOnly = 0; readOnly < 2; ++readOnly)
    {
        SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
        ASSERT_TRUE(readOnly ? disk.ReadOnly(true) : disk.Fill());
        // The table and the block are changed before saving, so a save that did reach the disk
        // would show up as different contents.
        table.Add("NEWCOMER", 999999, 0);
        EXPECT_FALSE(table.Save());
        // The log line is checked straight after each save, before the next failure can replace
        // it.
        EXPECT_NE(std::string(engineCore.LastLogLine()).find("HighScores.dat; the old file is kept"),
                  std::string::npos)
            << engineCore.LastLogLine();
        block[0] = 100 + readOnly;
        SaveSavedVariables(variables);
        EXPECT_NE(std::string(engineCore.LastLogLine()).find("Failed to save"), std::string::npos)
            << engineCore.LastLogLine();
        EXPECT_EQ(Contents(scores), scoresBefore);
        EXPECT_EQ(Contents(saved), savedBefore);
        // Free returns nothing, so the comma expression supplies the true that the assertion
        // needs.
        ASSERT_TRUE(readOnly ? disk.ReadOnly(false) : (disk.Free(), true));
    }
    EXPECT_TRUE(table.Save());
    SaveSavedVariables(variables);
    EXPECT_NE(Contents(scores), scoresBefore);
    // The last pass set block[0] to 100 + 1 = 101, which is 0x65, stored low byte first. The
    // explicit length 4 keeps the zero bytes in the expected string.
    EXPECT_EQ(Contents(saved).substr(0, 4), std::string("\x65\0\0\0", 4));
}

TEST(DiskFull, TheSimulatorRefusesMoneyItCannotRecord)
{
    CScratchFolder scratch;
    CSmallDisk disk(scratch.File("ledger"), 64 * 1024);
    if (!disk.mounted)
        GTEST_SKIP() << disk.reason;
    // Only the ledger lies on the small disk; the working folder and the endpoints are outside it,
    // so a full disk hits the record of money and not the simulator's other files.
    const std::string ledgerPath = disk.folder + "/money.ledger";
    SChildRequest request = ShellRequest(scratch.Path(), ledgerPath);
    request.input = "coin 500\nquit\n";
    SChildResult first = RunChild(request);
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.errors;
    // The ledger outlives the child, so later runs start from this credit of 500.
    std::string ledgerBefore = Contents(ledgerPath);
    ASSERT_NE(ledgerBefore.find("credit 500"), std::string::npos) << ledgerBefore;

    for (int readOnly = 0; readOnly < 2; ++readOnly)
    {
        SCOPED_TRACE(readOnly ? "read-only folder" : "full disk");
        ASSERT_TRUE(readOnly ? disk.ReadOnly(true) : disk.Fill());
        // status follows the coin in the same run, so it shows that the refused 250 was not added
        // in memory either: credit stays at 500.
        request.input = "coin 250\nstatus\nquit\n";
        SChildResult run = RunChild(request);
        EXPECT_TRUE(run.exited) << run.errors;
        EXPECT_NE(run.errors.find("coin 250 refused"), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("credit 500 bank 0"), std::string::npos) << run.output;
        EXPECT_EQ(Contents(ledgerPath), ledgerBefore);
        ASSERT_TRUE(readOnly ? disk.ReadOnly(false) : (disk.Free(), true));
    }
    request.input = "coin 250\nquit\n";
    SChildResult again = RunChild(request);
    ASSERT_TRUE(again.exited && again.exitCode == 0) << again.errors;
    // 500 + 250 = 750: neither of the two refused coins was counted later, which would have given
    // 1000 or more.
    EXPECT_NE(Contents(ledgerPath).find("credit 750"), std::string::npos) << Contents(ledgerPath);
}
