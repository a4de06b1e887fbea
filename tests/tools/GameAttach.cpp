// The game program itself attaches to tidewick-shell by each kind of platform the cabinet option
// names and detaches at shutdown, as the simulator's audit log shows.
#include "tests/support/TestSupport.h"
#include "tools/support/ShellProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(GameAttach, EveryPlatformKindAgainstTheSimulator)
{
    struct SCase
    {
        const char* protocol; // cabinet option 11
        const char* dialect;  // what the simulator serves on 6667
        const char* seen;     // what the audit log shows: the game's goodbye on the TCP dialects, the
                              // stake found at index 2 on the automation object, the event call
                              // of the library's attach
        const char* folder;   // the variable path the platform gives the game
    } cases[] = {
        {"1", "pipe", "TERM|0|0|0|0|", "variable"},      {"3", "comma", "TERM\\r\\n", "variable"},
        {"5", "pipe", "GAME_EXIT", "variable"},          {"2", "pipe", "automation < call 20 2", "~system"},
        {"4", "pipe", "library < call 101", "variable"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.protocol);
        CScratchFolder scratch;
        std::string endpoints = scratch.File("endpoints");
        setenv("TIDEWICK_AUTOMATION_DIR", endpoints.c_str(), 1);
        // the game finds the platform library in its own folder
        ASSERT_EQ(Shell(std::string("cp ") + TIDEWICK_BINARY_DIR + "/tidewick " + TIDEWICK_WGPCOMM_FOLDER +
                        "/libwgpcomm.so ."),
                  0);
        ASSERT_EQ(Shell(std::string(TIDEWICK_BINARY_DIR) +
                        "/tools/admin/tidewick-admin config set tidewick 11 " + c.protocol),
                  0);
        {
            CShellProcess shell(TIDEWICK_SHELL_PROGRAM,
                                {"--dialect", c.dialect, "--port", "6667", "--line-port", "7475", "--ledger",
                                 scratch.File("ledger"), "--audit", scratch.File("audit"), "--endpoint-dir",
                                 endpoints, "--no-cursor"});
            ASSERT_TRUE(shell.WaitReady());
            // no display: the game attaches, fails to make its window, and shuts down in order
            ASSERT_EQ(Shell("env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null ./tidewick >out.txt 2>&1"),
                      0);
            EXPECT_EQ(shell.Stop(), 0);
        }
        unsetenv("TIDEWICK_AUTOMATION_DIR");
        std::string log = ReadTextFile(scratch.File(std::string(c.folder) + "/output/error.txt"));
        EXPECT_EQ(log.find("[ CEng ]"), std::string::npos) << log;
        EXPECT_NE(log.find("[ Qorv ] Failed to create video device"), std::string::npos) << log;
        std::string audit = ReadTextFile(scratch.File("audit"));
        EXPECT_NE(audit.find(c.seen), std::string::npos) << audit;
    }
}
