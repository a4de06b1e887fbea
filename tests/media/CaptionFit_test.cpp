// The media set's font against the places the game prints its captions in: every caption, printed
// at the size the game uses (or fitted to the game's box), must lie inside its place on the
// 800 x 600 screen and stay tall enough to read. The font is the staged BOINKN.TTF of the build,
// so a font generator that makes the face too wide or too tall fails here, not only in pictures.
#include "media/Text2D.h"
#include "tests/support/BuiltMediaSet.h"
#include "tests/media/MemoryCanvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

struct SPlace
{
    float left, top, right, bottom;
};

// Which point of a picture sits at its position.
enum EAnchor
{
    CENTRE,
    LEFT,     // the left edge's middle
    TOP_LEFT, // the corner
};

// One caption: the text, the size it is printed at (0: fitted to maxWidth x maxHeight instead),
// where its picture goes, the place it must stay inside and the least ink height that still reads.
struct SCaption
{
    const char* what;
    const char* text;
    int32_t size;
    int32_t maxWidth, maxHeight; // -1: no limit
    float x, y;
    EAnchor anchor;
    SPlace place;
    int32_t minInkHeight;
};

const SPlace kScreen = {0, 0, 800, 600};
// the design's layout: menu items, name-entry keys, the table's action buttons (116 x 40, the text
// 3 pixels in from the corner) and the labels at the table's corners
const SCaption kCaptions[] = {
    {"menu bank label", "BANK", 80, -1, -1, 115, 38, CENTRE, kScreen, 30},
    {"menu credit label", "CREDIT", 80, -1, -1, 692, 38, CENTRE, kScreen, 30},
    // the three buttons share the bottom edge: each keeps to its third of it
    {"menu button", "MENU", 72, -1, -1, 125, 580, CENTRE, {0, 550, 275, 600}, 24},
    {"rules button", "RULES", 72, -1, -1, 425, 580, CENTRE, {275, 550, 562, 600}, 24},
    {"rules button", "BACK", 72, -1, -1, 425, 580, CENTRE, {275, 550, 562, 600}, 24},
    {"play button", "START", 72, -1, -1, 700, 580, CENTRE, {562, 550, 800, 600}, 24},
    {"play button", "INSERT COINS", 32, -1, -1, 700, 580, CENTRE, {562, 550, 800, 600}, 12},
    {"hall of fame button", "HALL OF FAME", 0, 300, -1, 400, 40, CENTRE, {240, 0, 560, 90}, 24},
    {"new entry banner", "NEW ENTRY", 40, -1, -1, 400, 65, CENTRE, {240, 30, 560, 100}, 14},
    {"name entry title", "ENTER YOUR NAME", 72, -1, -1, 410, 100, CENTRE, kScreen, 24},
    {"typed name", "WWWWWWWW", 96, -1, -1, 410, 235, CENTRE, kScreen, 24},
    // letter keys stand 61 pixels apart at the closest and 75 between rows
    {"letter key", "W", 80, -1, -1, 220, 550, CENTRE, {190, 513, 250, 588}, 24},
    {"letter key", "M", 80, -1, -1, 499, 400, CENTRE, {469, 363, 529, 438}, 24},
    {"letter key", "G", 80, -1, -1, 499, 400, CENTRE, {469, 363, 529, 438}, 24},
    {"letter key", "Q", 80, -1, -1, 580, 475, CENTRE, {550, 438, 610, 513}, 24},
    // same face as the menu buttons at 30/72 of their size: 16 pixels at the most they allow
    {"DELETE key", "DELETE", 30, -1, -1, 555, 550, CENTRE, {510, 520, 600, 580}, 15},
    {"ENTER key", "ENTER", 30, -1, -1, 694, 550, CENTRE, {634, 520, 754, 580}, 15},
    {"action button", "ALL IN", 0, -1, 32, 687, 3, TOP_LEFT, {687, 3, 797, 37}, 24},
    {"action button", "CHECK", 0, -1, 32, 687, 3, TOP_LEFT, {687, 3, 797, 37}, 24},
    {"action button", "RAISE", 0, -1, 32, 687, 3, TOP_LEFT, {687, 3, 797, 37}, 24},
    {"action button", "FOLD", 0, -1, 32, 687, 3, TOP_LEFT, {687, 3, 797, 37}, 24},
    {"action button", "CALL", 0, -1, 32, 687, 3, TOP_LEFT, {687, 3, 797, 37}, 24},
    {"table label", "TABLE ONE", 0, 300, -1, 5, 45, LEFT, {0, 0, 400, 100}, 24},
    {"table label", "TABLE SEVENTEEN", 0, 300, -1, 5, 45, LEFT, {0, 0, 400, 100}, 24},
};

class CaptionFit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fontBytes = BuiltMediaSet::ReadBytes(BuiltMediaSet::Stage() / "qpk" / "BOINKN.TTF");
        if (fontBytes.empty())
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        ASSERT_TRUE(text.CreateFromBytes("BOINKN.TTF::Boink LET", fontBytes.data(), fontBytes.size(), 32));
        ASSERT_EQ(text.familyName, "Boink LET") << "the game asks for this family by name";
    }

    std::vector<uint8_t> fontBytes;
    CText2D text;
};

TEST_F(CaptionFit, EveryCaptionStaysInItsPlaceAndReads)
{
    for (const SCaption& c : kCaptions)
    {
        SCOPED_TRACE(std::string(c.what) + " \"" + c.text + "\"");
        CMemoryCanvas picture;
        if (c.size > 0)
        {
            text.size = c.size;
            ASSERT_TRUE(text.Print(picture, "%s", c.text).has_value());
        }
        else
        {
            ASSERT_TRUE(text.PrintFit(picture, c.maxWidth, c.maxHeight, "%s", c.text).has_value());
        }
        // the picture is the ink plus one pixel, drawn with its anchor at x, y
        float left = c.anchor == CENTRE ? c.x - picture.width / 2.0f : c.x;
        float top = c.anchor == TOP_LEFT ? c.y : c.y - picture.height / 2.0f;
        SPlace at = {left, top, left + picture.width, top + picture.height};
        char where[160];
        std::snprintf(where, sizeof where, "picture %dx%d spans x %.1f..%.1f, y %.1f..%.1f", picture.width,
                      picture.height, at.left, at.right, at.top, at.bottom);
        EXPECT_GE(at.left, c.place.left) << where;
        EXPECT_LE(at.right, c.place.right) << where;
        EXPECT_GE(at.top, c.place.top) << where;
        EXPECT_LE(at.bottom, c.place.bottom) << where;
        EXPECT_GE(text.measuredHeight, c.minInkHeight) << where << ": too small to read";
    }
}

} // namespace
