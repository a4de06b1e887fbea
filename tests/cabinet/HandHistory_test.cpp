// The hand history file: lines read back as JSON values in order, a torn last line skipped and
// closed before the next one, the move to the older copy past 4 MiB, lines the disk refused written
// later in order.
#include "cabinet/HandHistory.h"
#include "app/UnsavedFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

TEST(HandHistory, TornLastLineIsSkippedAndBigFilesMoveAside)
{
    CScratchFolder folder;
    const std::string line =
        "{\"type\":\"hand\",\"game\":12,\"opponent\":\"JAWS\",\"cards\":[\"As\",\"Kd\"]}";
    ASSERT_TRUE(AppendHandHistory(line));
    ASSERT_TRUE(AppendHandHistory("{\"type\":\"game\",\"game\":12}"));
    {
        std::ofstream torn(HandHistoryPath(), std::ios::app | std::ios::binary);
        torn << line.substr(0, line.size() / 3);
    }
    std::vector<nlohmann::ordered_json> values;
    std::vector<std::string> raw;
    int32_t skipped = 0;
    ASSERT_TRUE(ReadHandHistoryLines(HandHistoryPath(), values, &skipped, &raw));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(values[0]["opponent"], "JAWS");
    EXPECT_EQ(values[1]["type"], "game");
    EXPECT_EQ(raw[0], line);
    // the next line starts on a line of its own
    ASSERT_TRUE(AppendHandHistory(line));
    values.clear();
    ASSERT_TRUE(ReadHandHistoryLines(HandHistoryPath(), values, &skipped));
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(skipped, 1);

    // a file about to pass 4 MiB becomes the older copy (replacing the one before)
    std::filesystem::resize_file(HandHistoryPath(), kHandHistoryLimit - 10);
    ASSERT_TRUE(WriteTextFile(OlderHandHistoryPath(), "old\n"));
    ASSERT_TRUE(AppendHandHistory(line));
    EXPECT_EQ(std::filesystem::file_size(OlderHandHistoryPath()), kHandHistoryLimit - 10);
    EXPECT_EQ(ReadTextFile(HandHistoryPath()), line + "\n");
}

TEST(HandHistory, OnlyWholeObjectsAreLines)
{
    CScratchFolder folder;
    ASSERT_TRUE(WriteTextFile(HandHistoryPath(),
                              "{\"a\":1}\n\n[1,2]\n\"text\"\n{\"a\":\n{\"b\":2} x\n{\"c\":3}\r\n"));
    std::vector<nlohmann::ordered_json> values;
    int32_t skipped = 0;
    ASSERT_TRUE(ReadHandHistoryLines(HandHistoryPath(), values, &skipped));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]["a"], 1);
    EXPECT_EQ(values[1]["c"], 3);
    EXPECT_EQ(skipped, 4);
    EXPECT_FALSE(ReadHandHistoryLines(HandHistoryPath() + ".missing", values, &skipped));
}

TEST(HandHistory, LinesTheDiskRefusedAreWrittenInOrderByTheRetry)
{
    CScratchFolder folder;
    unsavedFiles.Clear();
    // the file's name taken by a folder: every append fails
    std::filesystem::create_directory(HandHistoryPath());
    EXPECT_FALSE(AppendHandHistory("{\"hand\":1}"));
    EXPECT_FALSE(AppendHandHistory("{\"game\":1}"));
    EXPECT_EQ(HeldHandHistoryLines(), 2u);
    EXPECT_TRUE(unsavedFiles.IsMarked(HandHistoryPath()));

    std::filesystem::remove(HandHistoryPath());
    unsavedFiles.Retry(true);
    EXPECT_FALSE(unsavedFiles.Any());
    EXPECT_EQ(HeldHandHistoryLines(), 0u);
    EXPECT_EQ(ReadTextFile(HandHistoryPath()), "{\"hand\":1}\n{\"game\":1}\n");
    ASSERT_TRUE(AppendHandHistory("{\"hand\":2}"));
    EXPECT_EQ(ReadTextFile(HandHistoryPath()), "{\"hand\":1}\n{\"game\":1}\n{\"hand\":2}\n");
}
