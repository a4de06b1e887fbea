// The hall of fame drawn from a high-score table of known entries on the software renderer: row
// placement, the fitted text heights, the greys of the lower rows, and the highlighted new entry
// whose score and date blink with its name.
#include "cabinet/HighScoreTable.h"
#include "screens/HallOfFame.h"
#include "media/Text2D.h"
#include "tests/support/ScreensEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{

using ScreensEnvironment::Item;

const char* const kColumns[] = {"HighScore#Name", "HighScore#Score", "HighScore#Date"};
const float kColumnX[] = {220, 400, 580};
const uint32_t kRed = 0xFFFF0000;
const int32_t kColumnWidth = 170;
// fitted heights: the top row and the new entry, and the others
const int32_t kLargeHeight = 41, kRowHeight = 30;

uint32_t Grey(int level)
{
    return 0xFF000000u | uint32_t(level) << 16 | uint32_t(level) << 8 | uint32_t(level);
}

class HallOfFameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        loaded =
            ScreensEnvironment::Open([](const std::string& row)
                                     { return row.rfind("HighScore#", 0) == 0 || row == "EnterName#Font"; });
        if (CText2D* font = mediaLibrary.GetText("EnterName#Font", 0))
            font->size = 96; // as the scene set-up styles it
    }
    static void TearDownTestSuite() { ScreensEnvironment::Close(); }

    void SetUp() override
    {
        if (!loaded)
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        HideHallOfFame();
        Fill(10);
    }

    void TearDown() override { HideHallOfFame(); }

    // A table of `count` entries scoring 1000, 900, ... (made now, so dated today).
    static void Fill(int count)
    {
        highScoreTable.SetCapacity(0);
        highScoreTable.SetCapacity(10);
        for (int i = 0; i < count; ++i)
            highScoreTable.Add(("P" + std::to_string(i)).c_str(), uint32_t(1000 - 100 * i), 0);
    }

    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            videoDevice.BeginFrame();
            videoDevice.EndFrame();
        }
    }

    // Checks the three items of a row: placed, shown, tinted, and fitted to a height limit and the
    // column's width (the picture is one pixel larger than the ink, which comes within a font step
    // of one of the limits).
    static void ExpectRow(int row, uint32_t colour, int32_t heightLimit)
    {
        SCOPED_TRACE("row " + std::to_string(row));
        for (int column = 0; column < 3; ++column)
        {
            CImage2D* image = Item(kColumns[column], row);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->X(), kColumnX[column]);
            EXPECT_EQ(image->Y(), 137 + 40 * row);
            EXPECT_EQ(image->Colour(), colour) << kColumns[column];
            EXPECT_LE(image->PixelHeight(), heightLimit + 1) << kColumns[column];
            EXPECT_LE(image->PixelWidth(), kColumnWidth + 1) << kColumns[column];
            EXPECT_TRUE(image->PixelHeight() > heightLimit - 11 || image->PixelWidth() > kColumnWidth - 25)
                << kColumns[column] << " " << image->PixelWidth() << " x " << image->PixelHeight();
        }
    }

    // Every row's texts stand clear of the next row's, with a gap of at least two pixels.
    static void ExpectRowsClear()
    {
        for (int row = 0; row + 1 < 10; ++row)
            for (const char* column : kColumns)
            {
                const CImage2D* upper = Item(column, row);
                const CImage2D* lower = Item(column, row + 1);
                EXPECT_LE(upper->Y() + upper->PixelHeight() / 2.0f + 2,
                          lower->Y() - lower->PixelHeight() / 2.0f)
                    << column << " rows " << row << " and " << row + 1;
            }
    }

    static bool loaded;
};
bool HallOfFameTest::loaded = false;

TEST_F(HallOfFameTest, TenEntriesFadeFromWhiteToGrey)
{
    ShowHallOfFame(nullptr);
    ExpectRow(0, 0xFFFFFFFF, kLargeHeight);
    for (int row = 1; row < 10; ++row)
        ExpectRow(row, Grey(255 - 16 * row), kRowHeight);
    EXPECT_EQ(Item("HighScore#Name", 9)->Colour(), Grey(111));
    ExpectRowsClear();
    for (int row = 0; row < 10; ++row)
        for (const char* column : kColumns)
            EXPECT_TRUE(Item(column, row)->IsVisible());

    // the date carries the whole year: the same text printed the same way is as wide
    const uint16_t* date = CHighScoreTable::EntryDate(highScoreTable.EntryAt(3));
    char text[32];
    std::snprintf(text, sizeof(text), "%02d/%02d/%04d", date[3], date[1], date[0]);
    CImage2D reference;
    mediaLibrary.GetText("EnterName#Font", 0)->PrintFit(reference, kColumnWidth, kRowHeight, "%s", text);
    EXPECT_EQ(Item("HighScore#Date", 3)->PixelWidth(), reference.PixelWidth()) << text;
}

TEST_F(HallOfFameTest, TheNewEntryBlinksInRedAndTheRowsBelowKeepTheirGreys)
{
    const SHighScoreEntry* highlight = highScoreTable.EntryAt(4);
    ShowHallOfFame(highlight);
    ExpectRow(4, kRed, kLargeHeight);
    for (int row = 5; row < 10; ++row)
        ExpectRow(row, Grey(255 - 16 * row), kRowHeight);
    ExpectRowsClear();
    EXPECT_EQ(Item("HighScore#Name", 4)->BlinkPeriod(), 0.25f);
    EXPECT_EQ(Item("HighScore#Name", 3)->BlinkPeriod(), 0);

    int toggles = 0;
    bool wasVisible = true;
    for (int frame = 0; frame < 30; ++frame)
    {
        Frames(1);
        bool nameVisible = Item("HighScore#Name", 4)->IsVisible();
        EXPECT_EQ(Item("HighScore#Score", 4)->IsVisible(), nameVisible) << "frame " << frame;
        EXPECT_EQ(Item("HighScore#Date", 4)->IsVisible(), nameVisible) << "frame " << frame;
        EXPECT_TRUE(Item("HighScore#Score", 5)->IsVisible());
        toggles += nameVisible != wasVisible;
        wasVisible = nameVisible;
    }
    EXPECT_GE(toggles, 3) << "1.2 seconds of blinking every 0.25 seconds";

    // hidden, the blinking stops; the next plain display has no red row and nothing blinks
    HideHallOfFame();
    for (int row = 0; row < 10; ++row)
        for (const char* column : kColumns)
        {
            EXPECT_FALSE(Item(column, row)->IsVisible());
            EXPECT_EQ(Item(column, row)->BlinkPeriod(), 0);
        }
    ShowHallOfFame(nullptr);
    Frames(10);
    ExpectRow(4, Grey(255 - 64), kRowHeight);
    for (const char* column : kColumns)
        EXPECT_TRUE(Item(column, 4)->IsVisible()) << column;
}

TEST_F(HallOfFameTest, RowsWithoutAnEntryKeepWhatTheyShowed)
{
    Fill(6);
    ShowHallOfFame(nullptr);
    for (int row = 0; row < 10; ++row)
        for (const char* column : kColumns)
            EXPECT_EQ(Item(column, row)->IsVisible(), row < 6) << column << " " << row;
}

} // namespace
