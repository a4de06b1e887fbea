// The tests' scratch folder: a folder of its own or a failed test, never someone else's folder.
#include "tests/support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace
{

std::string CurrentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

std::string parentForFailure; // EXPECT_NONFATAL_FAILURE's statement cannot see locals
bool threw = false;

} // namespace

TEST(ScratchFolder, FolderThatCannotBeMadeFailsTheTestAndRemovesNothing)
{
    CScratchFolder outer;
    // a plain file where the parent folder should be: mkdtemp cannot make anything under it
    ASSERT_TRUE(WriteTextFile(outer.File("not-a-folder"), "keep me"));
    parentForFailure = outer.File("not-a-folder");
    threw = false;
    EXPECT_NONFATAL_FAILURE(
        {
            try
            {
                CScratchFolder inner(parentForFailure);
            }
            catch (const std::runtime_error&)
            {
                threw = true;
            }
        },
        "cannot make a scratch folder");
    EXPECT_TRUE(threw);
    EXPECT_EQ(CurrentFolder(), outer.Path());
    EXPECT_EQ(ReadTextFile(outer.File("not-a-folder")), "keep me");
}

TEST(ScratchFolder, OwnFolderIsEnteredAndRemoved)
{
    std::string before = CurrentFolder();
    std::string made;
    {
        CScratchFolder scratch;
        made = scratch.Path();
        EXPECT_EQ(made.rfind("/tmp/tidewick-test-", 0), 0u);
        EXPECT_EQ(CurrentFolder(), made);
        ASSERT_TRUE(WriteTextFile("inside", "x"));
    }
    EXPECT_FALSE(FileExists(made));
    EXPECT_EQ(CurrentFolder(), before);
}
