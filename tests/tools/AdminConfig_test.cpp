// tidewick-admin config on a program reached through a symbolic link, as cabinets install it
// ("tidewick" linking to the release in use): the program that runs is the one patched.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::string AdminPath()
{
    return std::string(TIDEWICK_BINARY_DIR) + "/tools/admin/tidewick-admin";
}

int Admin(const std::string& arguments)
{
    int status = std::system((AdminPath() + " " + arguments + " >out.txt 2>err.txt").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SEntry
{
    bool exists = false;
    bool link = false;
    mode_t mode = 0;
    std::string linkText; // what a link points to
};

SEntry Look(const std::string& path)
{
    SEntry entry;
    struct stat info
    {
    };
    if (lstat(path.c_str(), &info) != 0)
        return entry;
    entry.exists = true;
    entry.link = S_ISLNK(info.st_mode);
    entry.mode = info.st_mode & 07777;
    if (entry.link)
    {
        char text[4096];
        ssize_t n = readlink(path.c_str(), text, sizeof(text));
        entry.linkText.assign(text, n > 0 ? size_t(n) : 0);
    }
    return entry;
}

} // namespace

TEST(AdminConfig, SetThroughASymbolicLinkPatchesTheProgramItNames)
{
    CScratchFolder scratch;
    // any program of ours carries the cabinet block; the tool itself will do
    ASSERT_EQ(std::system(("mkdir -p releases/7 && cp " + AdminPath() + " releases/7/tidewick").c_str()), 0);
    ASSERT_EQ(chmod("releases/7/tidewick", 0751), 0);
    ASSERT_EQ(symlink("releases/7/tidewick", "tidewick"), 0);
    ASSERT_EQ(symlink("tidewick", "current"), 0); // a link to a link

    struct SCase
    {
        const char* name;
        const char* value;
    } cases[] = {{"tidewick", "3"}, {"current", "5"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Admin(std::string("config set ") + c.name + " 11 " + c.value), 0)
            << ReadTextFile("err.txt");
        // the links stay links to the same place, and the program they name holds the new value
        EXPECT_TRUE(Look("tidewick").link);
        EXPECT_EQ(Look("tidewick").linkText, "releases/7/tidewick");
        EXPECT_EQ(Look("current").linkText, "tidewick");
        ASSERT_EQ(Admin("config get releases/7/tidewick 11"), 0);
        EXPECT_EQ(ReadTextFile("out.txt"), std::string(c.value) + "\n");
        EXPECT_EQ(Look("releases/7/tidewick").mode, mode_t(0751));
        for (const char* stray : {"tidewick.tmp", "current.tmp", "releases/7/tidewick.tmp"})
            EXPECT_FALSE(Look(stray).exists) << stray;
    }

    // a link to nothing: a clear error, and nothing made in its place or where it points
    ASSERT_EQ(symlink("releases/8/tidewick", "next"), 0);
    EXPECT_EQ(Admin("config set next 11 1"), 1);
    EXPECT_NE(ReadTextFile("err.txt").find("\"next\""), std::string::npos) << ReadTextFile("err.txt");
    EXPECT_TRUE(Look("next").link);
    EXPECT_FALSE(Look("releases/8").exists);
}
