// Font collections, family lookup, layout and drawing of the text stand-in, on the Debian fonts
// fonts-liberation and fonts-dejavu-core.
#include "platform/FontRaster.h"

#include "app/SafeFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// These strings serve as input and as expected results: FindSystemFontFile must return the regular
// and bold paths in exactly this spelling.
const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char* const kLiberationSansBold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A missing file is recorded with EXPECT because ASSERT can only return from a void function. The
// bytes are still returned after a failure, so a caller that indexes into them must first check
// that they are not empty.
std::vector<uint8_t> FontBytes(const char* path)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes))
        << path << " is missing: install fonts-liberation and fonts-dejavu-core";
    return bytes;
}

// Leaves the box at its default width, which the alignment test relies on. Anti-aliasing is off
// unless asked for, so coverage is then either 0 or 255. A failed layout is recorded and the
// layout object is still returned.
CTextLayout LayOut(const CFont& font, const std::u32string& text, int32_t alignment = kTextAlignNear,
                   bool antiAlias = false)
{
    STextLayoutOptions options;
    options.alignment = alignment;
    options.antiAlias = antiAlias;
    CTextLayout layout;
    EXPECT_TRUE(font.Layout(text, options, layout));
    return layout;
}

CFont SystemFont(const char* family, float size, int32_t style = 0)
{
    CFont font;
    EXPECT_TRUE(font.Create(family, nullptr, size, style)) << family;
    return font;
}
} // namespace

TEST(FontCollection, ReadsFamiliesFromFilesAndBytes)
{
    CFontCollection collection;
    ASSERT_TRUE(collection.AddFontFile(kLiberationSans));
    std::vector<uint8_t> dejaVu = FontBytes(kDejaVuSans);
    ASSERT_TRUE(collection.AddFontMemory(dejaVu.data(), dejaVu.size()));
    // a second face of a known family adds no family
    ASSERT_TRUE(collection.AddFontFile(kLiberationSansBold));

    ASSERT_EQ(collection.FamilyCount(), 2);
    // Families are numbered in the order in which they were added.
    EXPECT_EQ(collection.FamilyName(0), "Liberation Sans");
    EXPECT_EQ(collection.FamilyName(1), "DejaVu Sans");
    // Two families give the valid indices 0 and 1. An index past either end yields an empty name.
    EXPECT_EQ(collection.FamilyName(2), "");
    EXPECT_EQ(collection.FamilyName(-1), "");
    EXPECT_TRUE(collection.HasFamily("liberation SANS"));
    // Both faces, regular and bold, are found under the one family that FamilyCount counted once.
    EXPECT_EQ(collection.FindFamily("Liberation Sans").size(), 2u);
    EXPECT_FALSE(collection.HasFamily("Arial"));
}

TEST(FontCollection, RefusesWhatIsNoFont)
{
    CScratchFolder scratch;
    ASSERT_TRUE(WriteTextFile("notafont.ttf", "this is not a font, only text pretending to be one"));
    ASSERT_TRUE(WriteTextFile("empty.ttf", ""));
    CFontCollection collection;
    EXPECT_FALSE(collection.AddFontFile("missing.ttf"));
    EXPECT_FALSE(collection.AddFontFile("notafont.ttf"));
    EXPECT_FALSE(collection.AddFontFile("empty.ttf"));
    EXPECT_FALSE(collection.AddFontFile(scratch.Path())); // a folder
    EXPECT_FALSE(collection.AddFontMemory(nullptr, 10));
    // A refused font must leave no half-registered family behind.
    EXPECT_EQ(collection.FamilyCount(), 0);
}

// Garbage and damaged fonts must be refused or drawn, never crash: random bytes (some with a font
// file's signature), and the real font with bytes changed or cut short.
TEST(FontCollection, SurvivesGarbageAndDamagedFonts)
{
    std::vector<uint8_t> original = FontBytes(kLiberationSans);
    ASSERT_FALSE(original.empty());
    // The fixed seed gives the same sequence on every run, so a failing iteration can be repeated.
    std::mt19937 random(20261213);
    const uint8_t signatures[][4] = {
        {0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}, {'t', 'r', 'u', 'e'}};
    int accepted = 0;
    for (int iteration = 0; iteration < 1500; iteration++)
    {
        std::vector<uint8_t> bytes;
        // Even iterations build random bytes, odd ones damage the real font.
        if (iteration % 2 == 0)
        {
            // Lengths run from 0 to 4095, so empty input occurs too, and the signature is copied
            // only where four bytes exist.
            bytes.resize(random() % 4096);
            for (uint8_t& byte : bytes)
                byte = uint8_t(random());
            // Only even iterations get here, so the number is halved before the modulo. Iteration
            // 6 gives 3 and picks the fourth signature; a plain iteration % 4 would only ever
            // reach the first and third.
            if (bytes.size() >= 4)
                std::copy(signatures[iteration / 2 % 4], signatures[iteration / 2 % 4] + 4, bytes.begin());
        }
        else
        {
            bytes = original;
            int changes = 1 + int(random() % 64);
            for (int i = 0; i < changes; i++)
                bytes[random() % bytes.size()] = uint8_t(random());
            // About a quarter of the damaged fonts are also cut, to a length from 0 up to one byte
            // less than the original.
            if (random() % 4 == 0)
                bytes.resize(random() % bytes.size());
        }
        // A fresh collection for each round makes family 0 the font just added. It is declared
        // after the bytes, so it is destroyed before them.
        CFontCollection collection;
        if (!collection.AddFontMemory(bytes.data(), bytes.size()))
            continue;
        // Counted before Create, so this is the number of inputs accepted as fonts, not the number
        // drawn.
        accepted++;
        CFont font;
        if (!font.Create(collection.FamilyName(0), &collection, 14, iteration % 4))
            continue;
        CTextLayout layout;
        STextLayoutOptions options;
        // A step of three falls on even and odd iterations alike, so random and damaged fonts are
        // each tried with and without anti-aliasing.
        options.antiAlias = iteration % 3 == 0;
        // The result is ignored on purpose: a damaged font may fail to lay out, and Draw must then
        // cope with whatever the layout holds.
        font.Layout(U"Ag\u00A3 Wy\n0123 %&", options, layout);
        // The offsets move the ink's top left corner to pixel (0, 0); whatever exceeds 64 by 32
        // has to be clipped.
        std::vector<uint32_t> pixels(64 * 32, 0);
        layout.Draw({pixels.data(), 64, 32, 64, true}, -layout.Ink().left, -layout.Ink().top, STextFill());
    }
    // the damaged real fonts are mostly still read, so glyph loading was exercised
    EXPECT_GT(accepted, 20);
}

TEST(Font, FindsSystemFamiliesAndTheirStandIns)
{
    const struct
    {
        const char* asked;
        const char* found;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"ARIAL", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& entry : cases)
    {
        CFont font;
        ASSERT_TRUE(font.Create(entry.asked, nullptr, 20, 0)) << entry.asked;
        // FamilyName reports the family that was found, not the one asked for.
        EXPECT_EQ(font.FamilyName(), entry.found);
    }
    CFont missing;
    EXPECT_FALSE(missing.Create("No Such Family", nullptr, 20, 0));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(FindSystemFontFile("Arial", 0), kLiberationSans);
    EXPECT_EQ(FindSystemFontFile("Arial", kFontStyleBold), kLiberationSansBold);
}

TEST(Font, RefusesSizesOutsideOneTo4096Pixels)
{
    for (float size : {0.0f, -3.0f, 0.5f, 5000.0f})
    {
        CFont font;
        EXPECT_FALSE(font.Create("Arial", nullptr, size, 0)) << size;
    }
    CFont font = SystemFont("Arial", 20);
    // SetSize keeps the same limits as Create, and the upper limit of 4096 itself is allowed.
    EXPECT_FALSE(font.SetSize(0));
    EXPECT_TRUE(font.SetSize(4096));
}

TEST(Font, MeasuresTheInkOfItsLines)
{
    CFont font = SystemFont("Arial", 40);
    CTextLayout one = LayOut(font, U"I");
    CTextLayout two = LayOut(font, U"II");
    // Mixes both line endings. If "\r\n" counted as two breaks, this would give four lines instead
    // of three.
    CTextLayout lines = LayOut(font, U"I\r\nI\nI");
    ASSERT_GT(one.Ink().width, 0);
    EXPECT_GT(two.Ink().width, one.Ink().width);
    EXPECT_EQ(two.Ink().height, one.Ink().height);
    EXPECT_EQ(lines.LineCount(), 3);
    EXPECT_EQ(lines.Ink().width, one.Ink().width);
    EXPECT_GT(lines.Ink().height, 2 * one.Ink().height);
    EXPECT_EQ(lines.CellHeight() % 3, 0);

    // the bounds are tight: ink on each of their four edges
    const SInkBounds& ink = two.Ink();
    // Ink bounds are half open: the last inked column is left + width - 1, the last row top +
    // height - 1. Each edge needs at least one covered pixel, or the box would be too large.
    bool left = false, right = false, top = false, bottom = false;
    for (int32_t y = ink.top; y < ink.top + ink.height; y++)
    {
        left = left || two.CoverageAt(ink.left, y) != 0;
        right = right || two.CoverageAt(ink.left + ink.width - 1, y) != 0;
    }
    for (int32_t x = ink.left; x < ink.left + ink.width; x++)
    {
        top = top || two.CoverageAt(x, ink.top) != 0;
        bottom = bottom || two.CoverageAt(x, ink.top + ink.height - 1) != 0;
    }
    EXPECT_TRUE(left && right && top && bottom);

    // Blank text still lays out successfully, as LayOut checks, but its ink is zero by zero.
    for (const std::u32string& blank : {std::u32string(), std::u32string(U"   "), std::u32string(U"\n\t")})
    {
        CTextLayout empty = LayOut(font, blank);
        EXPECT_EQ(empty.Ink().width, 0);
        EXPECT_EQ(empty.Ink().height, 0);
    }
}

TEST(Font, AlignsLinesInTheLayoutBox)
{
    CFont font = SystemFont("Arial", 30);
    CTextLayout nearLayout = LayOut(font, U"x", kTextAlignNear);
    CTextLayout centre = LayOut(font, U"x", kTextAlignCentre);
    CTextLayout farLayout = LayOut(font, U"x", kTextAlignFar);
    EXPECT_LT(nearLayout.Ink().left, 5);
    // The default box is 2048 pixels wide, so its centre is 1024. The tolerance leaves room for
    // rounding and for the space a glyph keeps beside its ink.
    EXPECT_NEAR(centre.Ink().left + centre.Ink().width / 2.0, 1024.0, 3.0);
    EXPECT_GT(farLayout.Ink().left + farLayout.Ink().width, 2048 - 5);
    EXPECT_LE(farLayout.Ink().left + farLayout.Ink().width, 2048);
}

TEST(Font, BreaksLinesWiderThanTheBox)
{
    CFont font = SystemFont("Arial", 30);
    STextLayoutOptions options;
    options.boxWidth = 100;
    CTextLayout layout;
    ASSERT_TRUE(font.Layout(U"aaa bbb ccc ddd", options, layout));
    EXPECT_GT(layout.LineCount(), 1);
    EXPECT_LE(layout.Ink().left + layout.Ink().width, 100);
}

TEST(Font, AntiAliasingGivesGreyLevels)
{
    CFont font = SystemFont("Arial", 24);
    // Counts the pixels inside the ink bounds that are neither empty nor fully covered.
    auto greys = [](const CTextLayout& layout)
    {
        int count = 0;
        for (int32_t y = layout.Ink().top; y < layout.Ink().top + layout.Ink().height; y++)
            for (int32_t x = layout.Ink().left; x < layout.Ink().left + layout.Ink().width; x++)
            {
                uint8_t value = layout.CoverageAt(x, y);
                count += value != 0 && value != 255;
            }
        return count;
    };
    EXPECT_EQ(greys(LayOut(font, U"Wog", kTextAlignNear, false)), 0);
    EXPECT_GT(greys(LayOut(font, U"Wog", kTextAlignNear, true)), 10);
}

TEST(Font, SynthesisesStylesTheFileLacks)
{
    // only the regular face is at hand: bold and italic are made from it
    CFontCollection collection;
    ASSERT_TRUE(collection.AddFontFile(kLiberationSans));
    CFont regular, bold, italic, underline;
    ASSERT_TRUE(regular.Create("Liberation Sans", &collection, 40, 0));
    ASSERT_TRUE(bold.Create("Liberation Sans", &collection, 40, kFontStyleBold));
    ASSERT_TRUE(italic.Create("Liberation Sans", &collection, 40, kFontStyleItalic));
    ASSERT_TRUE(underline.Create("Liberation Sans", &collection, 40, kFontStyleUnderline));
    CTextLayout plain = LayOut(regular, U"llll");
    CTextLayout heavy = LayOut(bold, U"llll");
    CTextLayout slanted = LayOut(italic, U"llll");
    CTextLayout lined = LayOut(underline, U"llll");
    // "llll" keeps the effects apart: emboldening widens the ink, and slanting shifts the tops
    // sideways without changing the height. The letters have no descenders, so an underline below
    // them must add height.
    EXPECT_GT(heavy.Ink().width, plain.Ink().width);
    EXPECT_GT(slanted.Ink().width, plain.Ink().width);
    EXPECT_EQ(slanted.Ink().height, plain.Ink().height);
    EXPECT_GT(lined.Ink().height, plain.Ink().height);

    // a family with a real bold face uses it
    CFont systemBold = SystemFont("Arial", 40, kFontStyleBold);
    EXPECT_EQ(systemBold.Style(), kFontStyleBold);
    EXPECT_GT(LayOut(systemBold, U"llll").Ink().width, plain.Ink().width);
}

TEST(Font, KnowsWhichCharactersItHas)
{
    CFont font = SystemFont("Arial", 20);
    EXPECT_TRUE(font.HasGlyph(U'\u00A3'));
    EXPECT_TRUE(font.HasGlyph(U'\u20AC'));
    // U+E000 opens Unicode's private use area, where no standard character is assigned.
    EXPECT_FALSE(font.HasGlyph(U'\uE000'));
}

TEST(TextDraw, BlendsIntoSurfacesWithAndWithoutAlpha)
{
    CFont font = SystemFont("Arial", 20);
    CTextLayout layout = LayOut(font, U"Hg", kTextAlignNear, true);
    const SInkBounds& ink = layout.Ink();
    // The pitch is three pixels more than the width, so a row step that used the width by mistake
    // would put text in the wrong place.
    const int32_t width = ink.width, height = ink.height, pitch = width + 3;

    // with alpha: covered pixels take the colour with alpha = colour alpha x coverage
    std::vector<uint32_t> clear(size_t(pitch * height), 0x00000000);
    STextFill fill;
    // The fill's own alpha is FF, so the alpha written should equal the coverage.
    fill.colour = 0xFF336699;
    layout.Draw({clear.data(), width, height, pitch, true}, -ink.left, -ink.top, fill);
    // without: the surface counts as opaque black and becomes opaque where text touches it
    std::vector<uint32_t> opaque(size_t(pitch * height), 0x00000000);
    layout.Draw({opaque.data(), width, height, pitch, false}, -ink.left, -ink.top, fill);

    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
        {
            uint32_t coverage = layout.CoverageAt(x + ink.left, y + ink.top);
            uint32_t withAlpha = clear[size_t(y * pitch + x)];
            uint32_t without = opaque[size_t(y * pitch + x)];
            if (coverage == 0)
            {
                EXPECT_EQ(withAlpha, 0u);
                EXPECT_EQ(without, 0u);
                continue;
            }
            // The colour is stored unscaled, not multiplied by alpha: coverage 128 gives about
            // 0x80336699.
            EXPECT_EQ(withAlpha & 0xFFFFFF, 0x336699u);
            EXPECT_NEAR(double(withAlpha >> 24), double(coverage), 1.0);
            EXPECT_EQ(without >> 24, 0xFFu);
            // Red is blended over black: coverage 128 gives 51 * 128 / 255 = 25.6, and the
            // tolerance accepts rounding either way.
            EXPECT_NEAR(double((without >> 16) & 0xFF), 0x33 * coverage / 255.0, 1.0);
        }
    // the padding beyond each row's width is never written
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = width; x < pitch; x++)
            EXPECT_EQ(clear[size_t(y * pitch + x)], 0u);
}

TEST(TextDraw, ClipsToTheTarget)
{
    CFont font = SystemFont("Arial", 40);
    CTextLayout layout = LayOut(font, U"WW");
    // The target takes 100 pixels and the extra last one is a guard: it must keep its value
    // whatever is drawn. The final offset puts the ink's left edge at -20, so the ten target
    // columns show ink columns 20 to 29.
    std::vector<uint32_t> pixels(10 * 10 + 1, 0x12345678);
    // far outside on every side, and half outside
    for (auto [x, y] : {std::pair{-5000, 0}, {5000, 0}, {0, -5000}, {0, 5000}, {-layout.Ink().left - 20, 0}})
        layout.Draw({pixels.data(), 10, 10, 10, true}, x, y, STextFill());
    EXPECT_EQ(pixels.back(), 0x12345678u);
}
