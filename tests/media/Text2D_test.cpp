// Text objects printing into an in-memory picture: sizes, fitting, effects and their offsets, fills,
// alignment, the 8-bit character set and the font fallbacks.
#include "media/Text2D.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace
{
// Only the font fallback test reads this file, and it stops with a message naming the package if
// it is absent.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A picture in memory with padded rows, standing in for the 2D image.
class CTestCanvas final : public IPixelCanvas
{
public:
    // A refused request keeps the old picture and its size. Only successes are counted in blanks,
    // so a test can tell whether Print asked for a new picture.
    bool MakeBlank(int32_t newWidth, int32_t newHeight) override
    {
        if (refuseBlank || newWidth <= 0 || newHeight <= 0)
            return false;
        width = newWidth;
        height = newHeight;
        // a blank picture that starts opaque, so that clearing its alpha shows
        pixels.assign(size_t((width + kPadding) * height), 0xFF000000);
        blanks++;
        return true;
    }
    // The pitch is in pixels, not bytes, and is wider than the picture: with a width of 10 it is
    // 13, so pixel (2, 1) lies at index 15. The pointer holds only until MakeBlank assigns the
    // pixels anew.
    uint32_t* LockPixels(int32_t& pitchPixels) override
    {
        if (refuseLock || pixels.empty())
            return nullptr;
        pitchPixels = width + kPadding;
        return pixels.data();
    }
    void UnlockPixels() override {}
    int32_t PixelWidth() const override { return width; }
    int32_t PixelHeight() const override { return height; }
    bool IsPackRotated() const override { return turned; }
    void SetHasAlpha(bool value) override { hasAlpha = value; }

    // There is no check against the width, so an x from width to width + 2 reads the padding of
    // that row. The basic drawing test relies on this.
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y * (width + kPadding) + x)]; }
    // Pixels of one exact colour.
    std::set<std::pair<int32_t, int32_t>> Where(uint32_t colour) const
    {
        // The search covers the visible columns only; a stray pixel in the padding is not found
        // here.
        std::set<std::pair<int32_t, int32_t>> found;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                if (At(x, y) == colour)
                    found.insert({x, y});
        return found;
    }
    // Pixels any text touched (alpha not 0).
    std::set<std::pair<int32_t, int32_t>> Ink() const
    {
        std::set<std::pair<int32_t, int32_t>> found;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++)
                if (At(x, y) >> 24)
                    found.insert({x, y});
        return found;
    }

    // With padding, code that steps from row to row by the width instead of the pitch gives a
    // slanted picture and fails the comparisons.
    static const int32_t kPadding = 3;
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    bool turned = false, hasAlpha = false, refuseBlank = false, refuseLock = false;
    int blanks = 0;
};

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// The set moved by (dx, dy), keeping what stays inside width x height.
PixelSet Shifted(const PixelSet& pixels, int32_t dx, int32_t dy, int32_t width, int32_t height)
{
    // Drops what leaves the area, just as drawing clips at the picture's edge. With a width of 10,
    // a pixel at x = 8 moved by 3 is gone.
    PixelSet moved;
    for (auto [x, y] : pixels)
        if (x + dx >= 0 && x + dx < width && y + dy >= 0 && y + dy < height)
            moved.insert({x + dx, y + dy});
    return moved;
}

// A text object on the system's "Arial" (Liberation Sans), pixel-exact glyphs.
struct CArialText : CText2D
{
    explicit CArialText(int32_t fontSize = 40)
    {
        // This has to be an EXPECT, since the ASSERT macros return from the function and cannot be
        // used in a constructor. Smoothing stays at its default of off, so a pixel is either ink
        // or clear and sets of pixels can be compared exactly.
        EXPECT_TRUE(Create("Arial", fontSize));
        alphaSurface = true;
    }
};

// Measures at another size and puts the old size back, so a probe object can be used for many
// sizes. The text goes through "%s", which keeps a percent sign in it from being read as a format.
// The measured fields keep the values of this call.
std::pair<int32_t, int32_t> MeasureAt(CText2D& text, int32_t fontSize, const char* string)
{
    int32_t saved = text.size;
    text.size = fontSize;
    text.Measure("%s", string);
    text.size = saved;
    return {text.measuredWidth, text.measuredHeight};
}

// Writes a 32-bit picture whose pixels are listed row by row from the top. The width and height
// are stored low byte first.
void WriteTga(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> bytes = {0,
                                  0,
                                  2,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  uint8_t(width),
                                  uint8_t(width >> 8),
                                  uint8_t(height),
                                  uint8_t(height >> 8),
                                  32,
                                  0x28};
    // Shifting from the low end turns 0xAARRGGBB into the byte order blue, green, red, alpha.
    for (uint32_t pixel : argb)
        for (int shift : {0, 8, 16, 24})
            bytes.push_back(uint8_t(pixel >> shift));
    // A failure here returns from this helper only; the calling test goes on and fails later at
    // the missing picture.
    ASSERT_TRUE(WriteFileSafely(path, bytes));
}
} // namespace

TEST(Text2D, CreateSplitsFontNamesAndSetsDefaults)
{
    CScratchFolder scratch;
    // The part before "::" is a font file and is turned to lower case; the part after it is the
    // family and keeps its case. Without "::" the whole name is the family, and an empty or null
    // name gives "Arial".
    const struct
    {
        const char* name;
        const char* file;
        const char* family;
    } cases[] = {
        {"BOINKN.TTF::Boink LET", "boinkn.ttf", "Boink LET"},
        {"Fonts/Boink.TtF::Mixed Case", "fonts/boink.ttf", "Mixed Case"},
        {"DejaVu Sans", "", "DejaVu Sans"},
        {"", "", "Arial"},
        {nullptr, "", "Arial"},
    };
    for (const auto& entry : cases)
    {
        CText2D text;
        // The result is not checked, because the named font files do not exist here. The names
        // have to be split and stored even when loading fails.
        text.Create(entry.name, 32);
        EXPECT_EQ(text.fontFileNarrow, entry.file);
        // Widening byte by byte is enough for the expected value, since the names are plain ASCII.
        EXPECT_EQ(text.fontFileWide, std::wstring(entry.file, entry.file + strlen(entry.file)));
        EXPECT_EQ(text.familyNarrow, entry.family);
        EXPECT_EQ(text.familyName, entry.family);
        EXPECT_EQ(text.familyWide, std::wstring(entry.family, entry.family + strlen(entry.family)));
    }

    CText2D text;
    text.Create("Arial", 32);
    EXPECT_EQ(text.size, 32);
    EXPECT_EQ(text.mode, kTextModeTrueType);
    EXPECT_EQ(text.fillColour, 0xFFFFFFFFu);
    for (uint32_t colour : {text.shadowColour, text.outlineColour, text.gradientFrom, text.gradientTo})
        EXPECT_EQ(colour, 0xFF000000u);
    EXPECT_FALSE(text.shadow || text.outline || text.gradient || text.textured || text.antiAlias ||
                 text.alphaSurface || text.centreVertically || text.centreHorizontally);
    EXPECT_EQ(text.style, 0);
    EXPECT_EQ(text.alignment, 0);
    EXPECT_EQ(text.gradientMode, 0);
    EXPECT_EQ(text.measuredWidth, 0);
    EXPECT_EQ(text.scaleX, 0.0f);
}

TEST(Text2D, EmptyTextPrintsNothingAndKeepsThePicture)
{
    CScratchFolder scratch;
    CArialText text;
    CTestCanvas canvas;
    // Gives the canvas a known picture first, so that a later change or a second blank picture
    // would show.
    ASSERT_TRUE(text.Print(canvas, "A"));
    std::vector<uint32_t> before = canvas.pixels;
    text.Measure("%s", "");
    EXPECT_EQ(text.measuredWidth, 0);
    EXPECT_EQ(text.measuredHeight, 0);
    // An empty result means nothing was drawn. Spaces do have a width in the font but leave no
    // ink, so they are treated like an empty text.
    EXPECT_FALSE(text.Print(canvas, "%s", ""));
    EXPECT_FALSE(text.PrintFit(canvas, 200, -1, "%s", ""));
    EXPECT_FALSE(text.Print(canvas, "%s", "   ")); // no ink
    EXPECT_EQ(canvas.blanks, 1);
    EXPECT_EQ(canvas.pixels, before);
}

TEST(Text2D, PictureIsOnePixelLargerThanTheInk)
{
    CScratchFolder scratch;
    CArialText text;
    CTestCanvas canvas;
    text.Measure("Tidewick %d\nline two", 7);
    // Copied before Print, so that the picture is compared with what Measure alone reported.
    int32_t width = text.measuredWidth, height = text.measuredHeight;
    ASSERT_GT(width, 0);
    std::optional<STextRect> rect = text.Print(canvas, "Tidewick %d\nline two", 7);
    ASSERT_TRUE(rect);
    EXPECT_EQ(canvas.width, width + 1);
    EXPECT_EQ(canvas.height, height + 1);
    EXPECT_TRUE(canvas.hasAlpha);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->top, 0);
    // The rectangle's right and bottom edges are one past the last ink pixel, and the picture has
    // one more column and row beyond them.
    EXPECT_EQ(rect->right, width);
    EXPECT_EQ(rect->bottom, height);
    EXPECT_EQ(text.textRect.right, width);

    // the ink touches all four sides of the measured box and nothing beyond it; the rest is clear
    PixelSet ink = canvas.Ink();
    // Starting from the opposite extremes lets the first ink pixel set all four limits.
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (auto [x, y] : ink)
    {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    EXPECT_EQ(maxX, width - 1);
    EXPECT_EQ(maxY, height - 1);
    // The canvas starts as opaque black, so a pixel of that colour would be one that Print failed
    // to clear.
    EXPECT_EQ(canvas.Where(0xFF000000).size(), 0u);
    // Each ink pixel is fully white: without smoothing there are no half-covered edges.
    EXPECT_EQ(canvas.Where(0xFFFFFFFF).size(), ink.size());
}

TEST(Text2D, PrintFitGrowsInStepsOfTwoUntilTheBoxIsReached)
{
    CScratchFolder scratch;
    CArialText text(32);
    // A separate object does the measuring, so the tested one is not disturbed between prints.
    CArialText probe(32);
    const struct
    {
        // A limit of -1 means that this side is not limited. With both given, the one reached
        // first ends the growth.
        int32_t maxWidth, maxHeight;
        const char* string;
    } cases[] = {
        {200, -1, "FIT ME"}, {-1, 50, "FIT ME"}, {300, 40, "FIT ME"}, {150, 60, "A\nB"}, {200, -1, "."},
    };
    for (const auto& entry : cases)
    {
        // the size that independent measures call for: the first even size reaching a limit, one
        // step back if it passes it
        int32_t expected = 256;
        for (int32_t size = 2; size <= 256; size += 2)
        {
            auto [width, height] = MeasureAt(probe, size, entry.string);
            bool reached = (entry.maxWidth >= 0 && width >= entry.maxWidth) ||
                           (entry.maxHeight >= 0 && height >= entry.maxHeight);
            bool over = (entry.maxWidth >= 0 && width > entry.maxWidth) ||
                        (entry.maxHeight >= 0 && height > entry.maxHeight);
            if (reached)
            {
                // For a limit of 200, widths of 198 at size 40 and 203 at size 42 give size 40. If
                // size 42 measured exactly 200, it would be kept.
                expected = over ? size - 2 : size;
                break;
            }
        }
        auto [width, height] = MeasureAt(probe, expected, entry.string);
        CTestCanvas canvas;
        ASSERT_TRUE(text.PrintFit(canvas, entry.maxWidth, entry.maxHeight, "%s", entry.string))
            << entry.string;
        EXPECT_EQ(canvas.width, width + 1) << entry.string << " size " << expected;
        EXPECT_EQ(canvas.height, height + 1) << entry.string << " size " << expected;
        // Only a search that a limit has ended guarantees the width; at 256 the growth stops by
        // itself.
        if (entry.maxWidth >= 0 && expected < 256)
        {
            EXPECT_LE(width, entry.maxWidth);
        }
        // The trial sizes must not stay behind in the object.
        EXPECT_EQ(text.size, 32);
    }
    // a text that never reaches 200 is printed at 256
    auto [dotWidth, dotHeight] = MeasureAt(probe, 256, ".");
    // Makes sure that the dot really is too small for the limit, so the print below tests the
    // upper size and not the fit.
    ASSERT_LT(dotWidth, 200);
    CTestCanvas dot;
    ASSERT_TRUE(text.PrintFit(dot, 200, -1, "."));
    EXPECT_EQ(dot.width, dotWidth + 1);
    EXPECT_EQ(dot.height, dotHeight + 1);

    // with no limits it prints at its own size
    CTestCanvas free;
    auto [ownWidth, ownHeight] = MeasureAt(probe, 32, "FIT ME");
    ASSERT_TRUE(text.PrintFit(free, -1, -1, "%s", "FIT ME"));
    EXPECT_EQ(free.width, ownWidth + 1);
    EXPECT_EQ(free.height, ownHeight + 1);
}

// Shadow and outline are the text's own ink moved by their offsets; the outline never lies more
// than 2 pixels out, and the fill covers both.
TEST(Text2D, ShadowAndOutlineAreTheInkMovedByTheirOffsets)
{
    CScratchFolder scratch;
    CArialText text(36);
    CTestCanvas plain;
    // The format makes the same "Hi!" that the effect cases print, so this ink can serve as their
    // pattern.
    ASSERT_TRUE(text.Print(plain, "Hi%c", '!'));
    const PixelSet fill = plain.Where(0xFFFFFFFF);
    const int32_t width = plain.width, height = plain.height;

    // the fill fully transparent: only the effect is left to see
    const struct
    {
        bool shadow;
        int32_t dx, dy;
        // A shadow is one moved copy. An outline is eight, one for each mix of minus, none and
        // plus except the unmoved one, with each distance cut to 2: (5, 5) draws as (2, 2), while
        // (1, 2) stays.
        std::vector<std::pair<int32_t, int32_t>> moves;
    } cases[] = {
        {true, 3, 3, {{3, 3}}},
        {true, -2, 1, {{-2, 1}}},
        {false, 5, 5, {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}}},
        {false, 1, 2, {{-1, 0}, {1, 0}, {0, -2}, {0, 2}, {-1, -2}, {1, -2}, {-1, 2}, {1, 2}}},
    };
    for (const auto& entry : cases)
    {
        CArialText effect(36);
        // The fill is still drawn over the effect, but with an alpha of 0 it must not wipe it out.
        // That is why the expected set keeps the pixels under the letters.
        effect.fillColour = 0x00FFFFFF;
        effect.shadow = entry.shadow;
        effect.outline = !entry.shadow;
        effect.shadowDX = effect.outlineDX = entry.dx;
        effect.shadowDY = effect.outlineDY = entry.dy;
        effect.shadowColour = effect.outlineColour = 0xFF0000FF;
        CTestCanvas canvas;
        ASSERT_TRUE(effect.Print(canvas, "Hi!"));
        // Effects do not enlarge the picture. What they push over its edge is cut off, and Shifted
        // cuts the expected pixels in the same way.
        ASSERT_EQ(canvas.width, width);
        PixelSet expected;
        for (auto [dx, dy] : entry.moves)
        {
            PixelSet moved = Shifted(fill, dx, dy, width, height);
            expected.insert(moved.begin(), moved.end());
        }
        EXPECT_EQ(canvas.Where(0xFF0000FF), expected) << entry.dx << "," << entry.dy;
        EXPECT_EQ(canvas.Ink(), expected);
        // Printing writes the limited distance back into the object, so 5 reads as 2 afterwards.
        if (!entry.shadow)
        {
            EXPECT_EQ(effect.outlineDX, std::min(entry.dx, 2));
            EXPECT_EQ(effect.outlineDY, std::min(entry.dy, 2));
        }
    }

    // all three: fill over outline over shadow
    CArialText all(36);
    all.shadow = all.outline = true;
    all.shadowDX = all.shadowDY = 3;
    // Cut to 2 by Print, which is why the expected outline below uses steps of 2.
    all.outlineDX = all.outlineDY = 5;
    all.shadowColour = 0xFF00FF00;
    all.outlineColour = 0xFFFF0000;
    CTestCanvas canvas;
    ASSERT_TRUE(all.Print(canvas, "Hi!"));
    PixelSet outline;
    for (int32_t dx : {-2, 0, 2})
        for (int32_t dy : {-2, 0, 2})
            if (dx || dy)
            {
                PixelSet moved = Shifted(fill, dx, dy, width, height);
                outline.insert(moved.begin(), moved.end());
            }
    PixelSet shadow = Shifted(fill, 3, 3, width, height);
    EXPECT_EQ(canvas.Where(0xFFFFFFFF), fill);
    for (auto pixel : outline)
    {
        // Pixels covered by the fill are left out here, and below those covered by fill or
        // outline. Each layer is checked just where nothing lies over it, which proves the drawing
        // order.
        if (!fill.count(pixel))
        {
            EXPECT_EQ(canvas.At(pixel.first, pixel.second), 0xFFFF0000u);
        }
    }
    for (auto pixel : shadow)
    {
        if (!fill.count(pixel) && !outline.count(pixel))
        {
            EXPECT_EQ(canvas.At(pixel.first, pixel.second), 0xFF00FF00u);
        }
    }
}

TEST(Text2D, AlignsLinesInsideTheBlock)
{
    CScratchFolder scratch;
    // The first line fixes the width of the block, and the much shorter second line shows where
    // the alignment puts it.
    const struct
    {
        int32_t alignment;
        double lowFraction, highFraction; // where the short line's centre lies, as part of the width
    } cases[] = {{kTextAlignNear, 0.0, 0.2}, {kTextAlignCentre, 0.45, 0.55}, {kTextAlignFar, 0.8, 1.0}};
    for (const auto& entry : cases)
    {
        CArialText text(30);
        text.alignment = entry.alignment;
        CTestCanvas canvas;
        ASSERT_TRUE(text.Print(canvas, "WWWWWWWW\n."));
        // the lowest ink row belongs to the dot alone
        int32_t row = canvas.height - 2;
        // The last row of the picture is the clear extra one, so the row above it, at height - 2,
        // is the lowest that holds ink.
        int32_t minX = INT32_MAX, maxX = INT32_MIN;
        for (int32_t x = 0; x < canvas.width; x++)
            if (canvas.At(x, row) >> 24)
                minX = std::min(minX, x), maxX = std::max(maxX, x);
        ASSERT_LE(minX, maxX);
        // The + 1 turns the last ink column into an edge. Ink from 100 to 103 in a picture 201
        // wide has its centre at 102, which is 0.51 of the 200 ink columns.
        double centre = (minX + maxX + 1) / 2.0 / (canvas.width - 1);
        EXPECT_GE(centre, entry.lowFraction) << entry.alignment;
        EXPECT_LE(centre, entry.highFraction) << entry.alignment;
    }
}

TEST(Text2D, TurnedPictureCentresWithSidesExchanged)
{
    CScratchFolder scratch;
    CArialText text(30);
    CTestCanvas upright;
    ASSERT_TRUE(text.Print(upright, "WIDE"));
    PixelSet fill = upright.Where(0xFFFFFFFF);
    int32_t width = text.measuredWidth, height = text.measuredHeight;
    // With equal sides the exchange would make no difference and the test would prove nothing.
    ASSERT_GT(width, height);

    CTestCanvas turned;
    turned.turned = true;
    std::optional<STextRect> rect = text.Print(turned, "WIDE");
    ASSERT_TRUE(rect);
    ASSERT_EQ(turned.width, width + 1);
    // The picture itself keeps its upright size and only the centring works with exchanged sides.
    // A text of 80 x 20 gives left = (21 - 81) / 2 = -30 and top = (81 - 21) / 2 = 30, so a
    // negative position is normal here.
    int32_t left = (height + 1 - width - 1) / 2;
    int32_t top = (width + 1 - height - 1) / 2;
    EXPECT_EQ(rect->left, left);
    EXPECT_EQ(rect->top, top);
    EXPECT_EQ(turned.Where(0xFFFFFFFF), Shifted(fill, left, top, turned.width, turned.height));
}

TEST(Text2D, EightBitTextsAreWindows1252)
{
    // 0x80 and 0x9F are the bytes that move to other code points. 0x81 has no character in this
    // set and keeps its value, like the bytes that match Unicode anyway.
    EXPECT_EQ(Windows1252ToUnicode("\xA3\x80\x41\x9F\x81\xFF"), U"\u00A3\u20AC\u0041\u0178\u0081\u00FF");

    // the pound sign prints its own glyph, not the missing-glyph box
    CScratchFolder scratch;
    CArialText text(40);
    CTestCanvas canvas;
    // The escape ends at the percent sign, which is no hex digit; a digit written directly after
    // it would become part of the character.
    ASSERT_TRUE(text.Print(canvas, "\xA3%d", 5));
    // Lays out the same text through CFont directly, from Unicode, so the expected ink does not
    // depend on the conversion being tested.
    CFont font;
    ASSERT_TRUE(font.Create("Arial", nullptr, 40, 0));
    ASSERT_TRUE(font.HasGlyph(U'\u00A3'));
    auto inkOf = [&font](const std::u32string& string)
    {
        CTextLayout layout;
        EXPECT_TRUE(font.Layout(string, STextLayoutOptions(), layout));
        PixelSet pixels;
        // Reads from the ink box's own corner, because Print also puts the first ink pixel at (0,
        // 0).
        for (int32_t y = 0; y < layout.Ink().height; y++)
            for (int32_t x = 0; x < layout.Ink().width; x++)
                if (layout.CoverageAt(x + layout.Ink().left, y + layout.Ink().top))
                    pixels.insert({x, y});
        return pixels;
    };
    EXPECT_EQ(canvas.Ink(), inkOf(U"\u00A35"));
    // The escape takes exactly four digits, so this is the private character U+E000 followed by a
    // 5. It shows how the text would look with a glyph missing.
    EXPECT_NE(canvas.Ink(), inkOf(U"\uE0005"));
}

TEST(Text2D, GradientRunsFromOneColourToTheOtherInItsDirection)
{
    CScratchFolder scratch;
    enum ECorner
    {
        kFrom,
        kTo,
        kMiddle
    };
    // Modes 0 and 4 both run from top to bottom and mode 3 from left to right. Mode 5 runs from
    // the top left corner to the bottom right and mode 6 from the top right to the bottom left, so
    // their other two corners lie halfway.
    const struct
    {
        int32_t mode;
        ECorner topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {4, kFrom, kFrom, kTo, kTo},       {0, kFrom, kFrom, kTo, kTo},       {3, kFrom, kTo, kFrom, kTo},
        {5, kFrom, kMiddle, kMiddle, kTo}, {6, kMiddle, kFrom, kTo, kMiddle},
    };
    for (const auto& entry : cases)
    {
        CArialText text(60);
        text.gradient = true;
        text.gradientMode = entry.mode;
        text.gradientFrom = 0xFFFF0000;
        text.gradientTo = 0xFF0000FF;
        CTestCanvas canvas;
        // An H has ink in all four corners of its box, which are the places checked.
        ASSERT_TRUE(text.Print(canvas, "H"));
        int32_t right = text.measuredWidth - 1, bottom = text.measuredHeight - 1;
        // The ASSERT inside returns from the lambda only, so the remaining corners are still
        // checked after a failure.
        auto check = [&](int32_t x, int32_t y, ECorner expected)
        {
            uint32_t pixel = canvas.At(x, y);
            ASSERT_EQ(pixel >> 24, 0xFFu) << "no ink at " << x << "," << y;
            // The ends of the gradient may be off by some 20 steps and the middle must lie near
            // 127, which leaves room for rounding at the edges.
            int32_t red = int32_t((pixel >> 16) & 0xFF), blue = int32_t(pixel & 0xFF);
            if (expected == kFrom)
                EXPECT_TRUE(red > 235 && blue < 20) << "mode " << entry.mode << " at " << x << "," << y;
            else if (expected == kTo)
                EXPECT_TRUE(blue > 235 && red < 20) << "mode " << entry.mode << " at " << x << "," << y;
            else
                EXPECT_TRUE(red > 100 && red < 155 && blue > 100 && blue < 155)
                    << "mode " << entry.mode << " at " << x << "," << y;
        };
        check(0, 0, entry.topLeft);
        check(right, 0, entry.topRight);
        check(0, bottom, entry.bottomLeft);
        check(right, bottom, entry.bottomRight);
    }
}

TEST(Text2D, TexturedFillTilesThePicture)
{
    CScratchFolder scratch;
    // Row by row: red and green above, blue and yellow below. Four different colours show a shift
    // or a flip in either direction.
    const std::vector<uint32_t> tile = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    WriteTga("check.tga", 2, 2, tile);
    CArialText text(40);
    text.textured = true;
    text.textureFile = "CHECK.TGA"; // files are found whatever the case of their name
    text.gradient = true;           // the picture takes precedence
    CTestCanvas canvas;
    ASSERT_TRUE(text.Print(canvas, "Hm"));
    PixelSet ink = canvas.Ink();
    ASSERT_FALSE(ink.empty());
    // The tiles start at the picture's corner, not at each letter: pixel (3, 2) has column 1 and
    // row 0 of the tile, so it is green.
    for (auto [x, y] : ink)
        ASSERT_EQ(canvas.At(x, y), tile[size_t((y % 2) * 2 + x % 2)]) << x << "," << y;

    // a missing picture draws no fill; the other effects still draw
    text.textureFile = "missing.tga";
    text.shadow = true;
    text.shadowDX = 1;
    CTestCanvas missing;
    ASSERT_TRUE(text.Print(missing, "Hm"));
    // Opaque black is the default shadow colour. As Print clears the picture first, what is left
    // in that colour is the shadow, and nothing of the fill was drawn.
    EXPECT_EQ(missing.Ink(), missing.Where(0xFF000000));
    EXPECT_FALSE(missing.Ink().empty());
}

TEST(Text2D, FontFallsBackToTheFilesFirstFamilyThenArial)
{
    CScratchFolder scratch;
    std::vector<uint8_t> dejaVu;
    ASSERT_TRUE(ReadWholeFile(kDejaVuSans, dejaVu)) << "install fonts-dejavu-core";
    std::filesystem::copy_file(kDejaVuSans, "DejaVuSans.ttf");
    // This file exists but holds no font, so the cases below cover both a file that cannot be
    // found and one that cannot be used.
    ASSERT_TRUE(WriteTextFile("garbage.ttf", std::string(5000, '\x17')));
    const char* sample = "Hamburgefonstiv";
    CText2D dejaVuText, arialText;
    ASSERT_TRUE(dejaVuText.Create("DejaVu Sans", 40));
    ASSERT_TRUE(arialText.Create("Arial", 40));
    auto dejaVuSize = MeasureAt(dejaVuText, 40, sample);
    auto arialSize = MeasureAt(arialText, 40, sample);
    // The tests tell the fonts apart by the size of the sample alone, so the two sizes have to
    // differ.
    ASSERT_NE(dejaVuSize, arialSize);

    // the family is missing from the file: its first family is used
    CText2D fromBytes;
    // A missing family is not an error as long as the font data can be read, so this succeeds.
    EXPECT_TRUE(
        fromBytes.CreateFromBytes("DejaVuSans.ttf::No Such Family", dejaVu.data(), dejaVu.size(), 40));
    EXPECT_EQ(MeasureAt(fromBytes, 40, sample), dejaVuSize);
    CText2D fromFile; // read by name, whatever its case on disk
    EXPECT_TRUE(fromFile.Create("DEJAVUSANS.TTF::Boink LET", 40));
    EXPECT_EQ(MeasureAt(fromFile, 40, sample), dejaVuSize);

    // an unreadable font file fails cleanly, is logged, and the text prints in "Arial"
    for (const char* name : {"missing.ttf::Boink LET", "garbage.ttf::Boink LET"})
    {
        CText2D broken;
        // False reports the fallback, but the object can still be measured and printed, as the
        // next lines show.
        EXPECT_FALSE(broken.Create(name, 40)) << name;
        EXPECT_NE(std::string(engineCore.LastLogLine()).find("[ CText2D ]"), std::string::npos);
        EXPECT_EQ(MeasureAt(broken, 40, sample), arialSize) << name;
        CTestCanvas canvas;
        EXPECT_TRUE(broken.Print(canvas, "%s", sample));
    }
    uint8_t junk[64] = {};
    CText2D junkBytes;
    EXPECT_FALSE(junkBytes.CreateFromBytes("junk.ttf::Boink LET", junk, sizeof(junk), 40));
    EXPECT_EQ(MeasureAt(junkBytes, 40, sample), arialSize);
}

TEST(Text2D, PictureThatCannotBePreparedPrintsNothing)
{
    CScratchFolder scratch;
    CArialText text;
    CTestCanvas refusesBlank;
    // The two canvases fail at different steps: one gives no new picture, the other gives one but
    // no pixels to write to.
    refusesBlank.refuseBlank = true;
    EXPECT_FALSE(text.Print(refusesBlank, "text"));
    CTestCanvas refusesLock;
    refusesLock.refuseLock = true;
    EXPECT_FALSE(text.PrintFit(refusesLock, 100, -1, "text"));
    // PrintFit changes the size while it searches and has to restore it on this failing path too.
    EXPECT_EQ(text.size, 40);
}

TEST(Text2D, BasicDrawingShrinksTheFontUntilTheTextFits)
{
    CScratchFolder scratch;
    CArialText text(64);
    text.mode = kTextModeBasic;
    text.centreHorizontally = text.centreVertically = true;
    CTestCanvas canvas;
    // Basic drawing goes into the picture that is already there, so it has to exist before Print
    // is called.
    ASSERT_TRUE(canvas.MakeBlank(120, 40));
    // MakeBlank leaves the picture opaque, and Ink would then count every pixel as text.
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0u);
    std::optional<STextRect> rect = text.Print(canvas, "two words");
    ASSERT_TRUE(rect);
    EXPECT_LE(text.measuredHeight, 40);
    EXPECT_LE(text.measuredWidth, 120);
    // A lower limit, so that shrinking to almost nothing does not count as fitting.
    EXPECT_GT(text.measuredHeight, 10);
    EXPECT_EQ(canvas.width, 120); // the picture keeps its size
    EXPECT_FALSE(canvas.Ink().empty());
    // These columns are the padding behind each row; they must still be zero, which shows that
    // drawing stops at the picture's width and not at the pitch.
    for (int32_t y = 0; y < canvas.height; y++)
        for (int32_t x = canvas.width; x < canvas.width + CTestCanvas::kPadding; x++)
            EXPECT_EQ(canvas.At(x, y), 0u);
}

TEST(Text2D, BitmapFontCopiesGlyphRegions)
{
    CScratchFolder scratch;
    // two 2 x 2 glyphs side by side: 'A' red, 'B' green
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00;
    WriteTga("font.tga", 4, 2, {red, red, green, green, red, red, green, green});
    CText2D text;
    ASSERT_TRUE(text.CreateBitmapFont("font.tga", "Blocks"));
    // Each glyph is a character and its left, top, right and bottom edges in the picture. Right
    // and bottom are one past the last pixel, so B takes columns 2 and 3.
    text.glyphs = {{U'A', 0, 0, 2, 2}, {U'B', 2, 0, 4, 2}};
    text.spacing = 1;
    text.lineSpacing = 1;
    CTestCanvas canvas;
    ASSERT_TRUE(text.Print(canvas, "AB\nA"));
    // Two glyphs of 2 with a spacing of 1 between them make 5. The height is 5 in the same way,
    // from two rows and the line spacing.
    EXPECT_EQ(text.measuredWidth, 5);
    EXPECT_EQ(text.measuredHeight, 5);
    EXPECT_EQ(canvas.At(0, 0), red);
    EXPECT_EQ(canvas.At(2, 0), 0x00000000u); // the spacing
    // B starts at x = 2 + 1 = 3, and the second line at y = 3, so (1, 4) below is the lower right
    // pixel of the second A.
    EXPECT_EQ(canvas.At(3, 1), green);
    EXPECT_EQ(canvas.At(1, 4), red);
    EXPECT_FALSE(text.CreateBitmapFont("missing.tga", "Blocks"));
}
