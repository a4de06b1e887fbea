// Runs the built programs as an operator would, in an empty folder.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

std::string GamePath()
{
    return std::string(TIDEWICK_BINARY_DIR) + "/tidewick";
}
std::string AdminPath()
{
    return std::string(TIDEWICK_BINARY_DIR) + "/tools/admin/tidewick-admin";
}

// Runs a shell command, returning its exit status.
int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(GameProgram, RunsHeadlessInAnEmptyFolder)
{
    CScratchFolder scratch;
    WriteTextFile(scratch.File("User.ini"),
                  "// cabinet 7\r\n[bpp]=[16]\r\nrem [old]=[1]\r\n[fullscreen]=[no]\r\n"
                  "[broken]=value\r\n");
    // no display and a silent sound device: the run goes as far as a cabinet without them can
    ASSERT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null " + GamePath() + " >out.txt 2>&1"),
              0);

    // without a display the video device cannot be made: the game start says so and returns, and
    // the engine run still shuts down in order, saving its files
    std::string log = ReadTextFile(scratch.File("variable/output/error.txt"));
    EXPECT_NE(log.find("[ Qorv ] Failed to create video device (4)\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ Qorv ] Failed to create game environment!\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("[ CEng ]"), std::string::npos) << log; // the platform attached
    EXPECT_FALSE(FileExists(scratch.File("variable/output/executing")));
    EXPECT_TRUE(FileExists(scratch.File("variable/GameSettings.dat")));
    EXPECT_TRUE(FileExists(scratch.File("variable/Journal.dat")));
    // the user file keeps the accepted options only, in the game's own line format
    EXPECT_EQ(ReadTextFile(scratch.File("User.ini")), "[bpp]=[16]\r\n[fullscreen]=[no]\r\n");
}

// The README's ways of running without an X server, and OpenGL where there is a display: the run
// creates its devices, shuts down in order and leaves no running marker.
TEST(GameProgram, RunsUnderEveryVideoSetting)
{
    struct SCase
    {
        const char* video; // TIDEWICK_VIDEO
        bool needsDisplay;
    } cases[] = {{"burnings", false}, {"null", false}, {"", true}};
    const char* display = std::getenv("DISPLAY");
    for (const SCase& c : cases)
    {
        if (c.needsDisplay && (!display || !*display))
        {
            std::printf("no DISPLAY: the OpenGL run is left out\n");
            continue;
        }
        CScratchFolder scratch;
        std::string environment =
            c.needsDisplay ? "env -u TIDEWICK_VIDEO"
                           : std::string("env -u DISPLAY -u WAYLAND_DISPLAY TIDEWICK_VIDEO=") + c.video;
        EXPECT_EQ(Shell(environment + " ALSOFT_DRIVERS=null " + GamePath() + " >out.txt 2>&1"), 0)
            << c.video << ": " << ReadTextFile(scratch.File("out.txt"));
        EXPECT_FALSE(FileExists(scratch.File("variable/output/executing"))) << c.video;
        std::string log = ReadTextFile(scratch.File("variable/output/error.txt"));
        EXPECT_EQ(log.find("[ Qorv ]"), std::string::npos) << c.video << ": " << log;
        EXPECT_TRUE(FileExists(scratch.File("variable/Journal.dat"))) << c.video;
    }
}

// Meters that cannot be written at shutdown are named in the error log.
TEST(GameProgram, MetersThatCannotBeSavedAreLogged)
{
    CScratchFolder scratch;
    // folders where the two files' temporaries go: neither can be written (a folder in a kept file's
    // own place is moved aside at the load and the save then succeeds)
    ASSERT_EQ(Shell("mkdir -p variable/GameSettings.dat.tmp/x variable/Journal.dat.tmp/x"), 0);
    ASSERT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u TIDEWICK_VIDEO ALSOFT_DRIVERS=null " + GamePath() +
                    " >out.txt 2>&1"),
              0);
    std::string log = ReadTextFile(scratch.File("variable/output/error.txt"));
    EXPECT_NE(log.find("[ CEng ] Failed to save GameSettings.dat\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[ CEng ] Failed to save Journal.dat\r\n"), std::string::npos) << log;
}

TEST(GameProgram, UnreachablePlatformNamedInTheUserFileEndsTheRun)
{
    CScratchFolder scratch;
    // "gamestec" asks for the automation object; with no one serving its endpoint the attach fails
    WriteTextFile(scratch.File("User.ini"), "[PlatformCommunicationProtocols]=[gamestec]\n");
    ASSERT_EQ(Shell("mkdir -m 700 endpoints"), 0);
    ASSERT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null TIDEWICK_AUTOMATION_DIR=" +
                    scratch.File("endpoints") + " " + GamePath() + " >out.txt 2>&1"),
              0);
    std::string log = ReadTextFile(scratch.File("variable/output/error.txt"));
    EXPECT_NE(log.find("[ CEng ] Failed to attach to a platform forced by user key"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("[ Qorv ]"), std::string::npos) << log; // no window was tried
    EXPECT_FALSE(FileExists(scratch.File("variable/Journal.dat")));
}

TEST(AdminProgram, ConfigShowSetAndRefuse)
{
    CScratchFolder scratch;
    ASSERT_EQ(Shell("cp " + GamePath() + " game"), 0);
    ASSERT_EQ(Shell(AdminPath() + " config show game >show.txt"), 0);
    std::string shown = ReadTextFile(scratch.File("show.txt"));
    EXPECT_EQ(shown.substr(0, 8), "1=4\n2=4\n");
    EXPECT_NE(shown.find("11=0\n"), std::string::npos);

    ASSERT_EQ(Shell(AdminPath() + " config set game 11 3"), 0);
    ASSERT_EQ(Shell(AdminPath() + " config get game 11 >get.txt"), 0);
    EXPECT_EQ(ReadTextFile(scratch.File("get.txt")), "3\n");
    // the patched program still runs and is still executable
    EXPECT_EQ(Shell("test -x game"), 0);

    std::string before = ReadTextFile(scratch.File("game"));
    struct SCase
    {
        std::string arguments;
        int exitCode;
    } refused[] = {
        {"config set game 11 256", 1}, {"config set game 11 -1", 1},
        {"config set game 0 1", 1},    {"config set game 13 1", 1},
        {"config set game x 1", 1},    {"config set show.txt 1 1", 1},
        {"config set missing 1 1", 1}, {"config set game 1", 2},
        {"config bogus game", 2},      {"config set game 12 " + std::string(300, 'p'), 1},
    };
    for (const SCase& c : refused)
        EXPECT_EQ(Shell(AdminPath() + " " + c.arguments + " 2>/dev/null"), c.exitCode) << c.arguments;
    EXPECT_EQ(ReadTextFile(scratch.File("game")), before); // nothing changed on error

    ASSERT_EQ(Shell(AdminPath() + " config set game 12 NewSecret"), 0);
    ASSERT_EQ(Shell(AdminPath() + " config get game 12 >pw.txt"), 0);
    EXPECT_EQ(ReadTextFile(scratch.File("pw.txt")), "NewSecret\n");
    EXPECT_EQ(Shell(AdminPath() + " --help >/dev/null"), 0);
    EXPECT_EQ(Shell(AdminPath() + " config --help >/dev/null"), 0);
}
