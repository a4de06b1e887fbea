// Text layout (glyph rendering, line breaking, alignment, ink bounds) and drawing of laid-out text
// into ARGB pixels.
#include "platform/FontRaster_state.h"

#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace
{
// One rendered glyph: its coverage and where its ink lies relative to the pen on the baseline.
struct SGlyphImage
{
    int32_t left = 0;   // bitmap's left edge, pixels right of the pen
    int32_t top = 0;    // bitmap's top edge, pixels above the baseline
    int32_t width = 0;  // bitmap size, pixels
    int32_t rows = 0;   // bitmap size, pixels
    FT_Pos advance = 0; // pen advance, 26.6 pixels
    // One byte per pixel, rows from the top without padding. Empty when the glyph has no ink or
    // could not be rendered, which is how PlaceLines knows to skip it.
    std::vector<uint8_t> coverage;
};

// A rendered glyph (or an underline bar) placed in the layout box.
struct SPlacedInk
{
    const SGlyphImage* glyph = nullptr; // null for a bar
    int32_t x = 0, y = 0;               // top-left corner, layout pixels
    int32_t width = 0, rows = 0;        // bar size, layout pixels
};

// Adds half a pixel (32) and floors, so ties go up on both sides of zero: 96 (1.5 pixels) gives 2
// and -96 gives -1.
int32_t RoundPixels(FT_Pos value)
{
    return int32_t((value + 32) >> 6);
}

// Expects out to be freshly constructed. An early return leaves its remaining fields at zero, so a
// failed glyph counts as one without ink and needs no error path in the callers.
void RenderGlyph(const SFontState& state, FT_UInt index, bool antiAlias, SGlyphImage& out)
{
    FT_Face face = state.face;
    // Embedded bitmaps are refused so that glyphs come as outlines, which the synthesised styles
    // need; the load target matches the hinting to the render mode used below.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (antiAlias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        if (state.synthesiseItalic)
            FT_GlyphSlot_Oblique(slot);
        if (state.synthesiseBold)
            FT_GlyphSlot_Embolden(slot);
    }
    // Read after emboldening, which widens the advance, and before rendering, so that a glyph
    // without a bitmap, such as a space, still moves the pen.
    out.advance = slot->advance.x;
    if (FT_Render_Glyph(slot, antiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer)
        return;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.width = int32_t(bitmap.width);
    out.rows = int32_t(bitmap.rows);
    out.coverage.assign(size_t(out.width) * size_t(out.rows), 0);
    int32_t greys = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    for (int32_t y = 0; y < out.rows; y++)
    {
        // The pitch is the step down one row and may be negative, in which case the top row lies
        // last in memory. With 3 rows and pitch -4, y = 0 reads at offset 8 and y = 2 at offset 0.
        const uint8_t* row = bitmap.buffer + (bitmap.pitch >= 0 ? y : y - out.rows + 1) * bitmap.pitch;
        uint8_t* dest = &out.coverage[size_t(y) * size_t(out.width)];
        for (int32_t x = 0; x < out.width; x++)
        {
            // One-bit rows hold the leftmost pixel in the highest bit: x = 10 reads byte 1 with
            // mask 0x20. Set bits become 255 so that both modes share one scale.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                dest[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else
                dest[x] = uint8_t(std::min(255, row[x] * 255 / greys));
        }
    }
}

bool IsLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\r';
}

// Glyphs rendered once per layout, by glyph index. Entries never move, so placed ink may point
// at them.
class CGlyphCache
{
public:
    CGlyphCache(const SFontState& state, bool antiAlias) : state(state), antiAlias(antiAlias) {}

    // Characters the font lacks all map to index 0 and share one image. The entry is inserted
    // before rendering, so a glyph that fails is also remembered and not tried again.
    const SGlyphImage& For(char32_t c)
    {
        FT_UInt index = FT_Get_Char_Index(state.face, FT_ULong(c));
        auto found = rendered.find(index);
        if (found != rendered.end())
            return found->second;
        SGlyphImage& image = rendered[index];
        RenderGlyph(state, index, antiAlias, image);
        return image;
    }

private:
    const SFontState& state;
    bool antiAlias;
    // unordered_map keeps its elements in place when it grows; a container that relocates them,
    // such as std::vector, would leave the pointers in SPlacedInk dangling.
    std::unordered_map<FT_UInt, SGlyphImage> rendered;
};

// Splits a text into paragraphs at line breaks; tabs count as spaces, other control characters
// vanish.
std::vector<std::u32string> SplitParagraphs(const std::u32string& text)
{
    // Starts with one paragraph, so an empty text gives one empty paragraph and "a\n" gives "a"
    // and an empty one.
    std::vector<std::u32string> paragraphs(1);
    for (size_t i = 0; i < text.size(); i++)
    {
        char32_t c = text[i];
        if (IsLineBreak(c))
        {
            if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                i++;
            paragraphs.emplace_back();
        }
        else if (c == U'\t')
            paragraphs.back() += U' ';
        else if (c >= 0x20 && c != 0x7F)
            paragraphs.back() += c;
    }
    return paragraphs;
}

// Breaks paragraphs into lines that fit the box width (26.6 pixels), at the last space before the
// edge or, in a word longer than the line, at the edge.
std::vector<std::u32string> BreakLines(const std::vector<std::u32string>& paragraphs, FT_Pos boxWidth,
                                       bool wrap, CGlyphCache& glyphs)
{
    std::vector<std::u32string> lines;
    for (const std::u32string& paragraph : paragraphs)
    {
        size_t start = 0;
        while (true)
        {
            size_t end = paragraph.size();
            if (wrap)
            {
                FT_Pos pen = 0;
                for (size_t i = start; i < paragraph.size(); i++)
                {
                    FT_Pos advance = glyphs.For(paragraph[i]).advance;
                    // A space does not trigger a break, so spaces may hang over the edge. The test
                    // i > start leaves at least one character on a wrapped line, however narrow
                    // the box; without it the loop could stop advancing. With a box of 100 and
                    // advances of 40, "ab cd" reaches 160 at 'c' and is cut into "ab" and "cd".
                    if (paragraph[i] != U' ' && pen + advance > boxWidth && i > start)
                    {
                        // A space at or before start would give an empty line and no progress, so
                        // the word is then cut at i instead.
                        size_t space = paragraph.rfind(U' ', i);
                        end = (space != std::u32string::npos && space > start) ? space : i;
                        break;
                    }
                    pen += advance;
                }
            }
            // An empty paragraph still adds an empty line here, which keeps blank lines of the
            // text in the layout.
            lines.push_back(paragraph.substr(start, end - start));
            if (end >= paragraph.size())
                break;
            start = end;
            while (start < paragraph.size() && paragraph[start] == U' ')
                start++;
            if (start >= paragraph.size())
                break;
        }
    }
    return lines;
}

// The placed ink of the lines and their extents.
struct SPlacedLines
{
    std::vector<SPlacedInk> ink;
    int32_t cellWidth = 0;  // widest line's advance, pixels
    int32_t cellHeight = 0; // line count x line spacing, pixels
    int32_t lineCount = 0;
};

// Places the glyphs of each line in the box (and the underline and strike-out bars), dropping the
// lines that start below the box.
SPlacedLines PlaceLines(const std::vector<std::u32string>& lines, const SFontState& state,
                        const STextLayoutOptions& options, FT_Pos boxWidth, CGlyphCache& glyphs)
{
    FT_Face face = state.face;
    const FT_Size_Metrics& metrics = face->size->metrics;
    int32_t ascender = RoundPixels(metrics.ascender);
    // At least one pixel, so that successive lines move down and the box height can end the loop
    // below.
    int32_t lineHeight = std::max(1, RoundPixels(metrics.height));

    std::vector<SPlacedInk> placed;
    int32_t cellWidth = 0;
    int32_t lineCount = 0;
    FT_Pos underlinePosition = FT_MulFix(face->underline_position, metrics.y_scale);
    FT_Pos underlineThickness = std::max<FT_Pos>(64, FT_MulFix(face->underline_thickness, metrics.y_scale));
    // Fallback at three tenths of the ascender, used when the OS/2 table gives no strike-out size:
    // an ascender of 640 (10 pixels) puts it 3 pixels up.
    FT_Pos strikePosition = metrics.ascender * 3 / 10;
    FT_Pos strikeThickness = underlineThickness;
    if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)))
    {
        if (os2->version != 0xFFFF && os2->yStrikeoutSize > 0)
        {
            strikePosition = FT_MulFix(os2->yStrikeoutPosition, metrics.y_scale);
            strikeThickness = std::max<FT_Pos>(64, FT_MulFix(os2->yStrikeoutSize, metrics.y_scale));
        }
    }
    for (const std::u32string& line : lines)
    {
        // Only the top edge is tested. With line height 20 and box height 50, lines at 0, 20 and
        // 40 are kept, the last one reaching past the box, and the line at 60 is dropped.
        int32_t lineTop = lineCount * lineHeight;
        if (lineTop >= options.boxHeight)
            break;
        lineCount++;
        // trailing spaces take no part in alignment
        size_t visible = line.size();
        while (visible > 0 && line[visible - 1] == U' ')
            visible--;
        FT_Pos width = 0;
        for (size_t i = 0; i < visible; i++)
            width += glyphs.For(line[i]).advance;
        FT_Pos offset = 0;
        // An unwrapped line can be wider than the box, which makes the offset negative: 300 pixels
        // centred in 200 start at -50.
        if (options.alignment == kTextAlignCentre)
            offset = (boxWidth - width) / 2;
        else if (options.alignment == kTextAlignFar)
            offset = boxWidth - width;
        cellWidth = std::max(cellWidth, int32_t((width + 63) >> 6));
        int32_t baseline = lineTop + ascender;
        // The pen stays in 26.6 units and is rounded only when a glyph is placed, so rounding
        // errors do not add up: advances of 7.5 pixels put glyphs at 0, 8 and 15.
        FT_Pos pen = offset;
        for (size_t i = 0; i < line.size(); i++)
        {
            const SGlyphImage& glyph = glyphs.For(line[i]);
            if (!glyph.coverage.empty())
                placed.push_back({&glyph, RoundPixels(pen) + glyph.left, baseline - glyph.top, 0, 0});
            pen += glyph.advance;
        }
        // Takes above as the height of the bar's middle over the baseline. With above -128 and
        // thickness 64, RoundPixels(-96) is -1, so the bar starts one pixel below the baseline. A
        // line of zero visible width gets no bar.
        auto addBar = [&](FT_Pos above, FT_Pos thickness)
        {
            if (width <= 0)
                return;
            int32_t top = baseline - RoundPixels(above + thickness / 2);
            // The width is the difference of the two rounded edges, so that the bar's ends round
            // in the same way as the pen positions of the glyphs.
            placed.push_back({nullptr, RoundPixels(offset), top,
                              RoundPixels(offset + width) - RoundPixels(offset),
                              std::max(1, RoundPixels(thickness))});
        };
        if (state.underline)
            addBar(underlinePosition, underlineThickness);
        if (state.strikeOut)
            addBar(strikePosition, strikeThickness);
    }
    return {std::move(placed), cellWidth, lineCount * lineHeight, lineCount};
}

// Calls visit(x, y, coverage) for every covered pixel of the placed ink (layout pixels).
template <class Visit> void ForEachCoveredPixel(const std::vector<SPlacedInk>& placed, Visit visit)
{
    for (const SPlacedInk& ink : placed)
    {
        int32_t width = ink.glyph ? ink.glyph->width : ink.width;
        int32_t rows = ink.glyph ? ink.glyph->rows : ink.rows;
        for (int32_t y = 0; y < rows; y++)
        {
            for (int32_t x = 0; x < width; x++)
            {
                uint8_t value = ink.glyph ? ink.glyph->coverage[size_t(y) * size_t(width) + size_t(x)] : 255;
                if (value != 0)
                    visit(ink.x + x, ink.y + y, value);
            }
        }
    }
}

// The ink bounds (the union of every covered pixel) and the coverage inside them; left alone when
// nothing is covered.
void CollectInk(const std::vector<SPlacedInk>& placed, SInkBounds& ink, std::vector<uint8_t>& coverage)
{
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    ForEachCoveredPixel(placed,
                        [&](int32_t x, int32_t y, uint8_t)
                        {
                            minX = std::min(minX, x);
                            maxX = std::max(maxX, x);
                            minY = std::min(minY, y);
                            maxY = std::max(maxY, y);
                        });
    // The starting values are still crossed, so no pixel was visited; computing a width from them
    // would overflow.
    if (minX > maxX)
        return;
    ink = {minX, minY, maxX - minX + 1, maxY - minY + 1};
    coverage.assign(size_t(ink.width) * size_t(ink.height), 0);
    ForEachCoveredPixel(placed,
                        [&](int32_t x, int32_t y, uint8_t value)
                        {
                            size_t at = size_t(y - minY) * size_t(ink.width) + size_t(x - minX);
                            // Glyphs and bars may overlap. Taking the larger value keeps the
                            // result within 255, where a sum could wrap around.
                            coverage[at] = std::max(coverage[at], value);
                        });
}
} // namespace

// The text is split, broken, placed and collected in that order. The glyph cache must live until
// CollectInk returns, because the placed ink points at its images. A text without ink still
// returns true, with zero bounds; an invalid font returns false and leaves the layout emptied.
bool CFont::Layout(const std::u32string& text, const STextLayoutOptions& options, CTextLayout& layout) const
{
    layout = CTextLayout();
    if (!state)
        return false;
    CGlyphCache glyphs(*state, options.antiAlias);
    const FT_Pos boxWidth = FT_Pos(std::max(1, options.boxWidth)) * 64;
    std::vector<std::u32string> lines = BreakLines(SplitParagraphs(text), boxWidth, options.wrap, glyphs);
    SPlacedLines placed = PlaceLines(lines, *state, options, boxWidth, glyphs);
    layout.cellWidth = placed.cellWidth;
    layout.cellHeight = placed.cellHeight;
    layout.lineCount = placed.lineCount;
    CollectInk(placed.ink, layout.ink, layout.coverage);
    return true;
}

uint8_t CTextLayout::CoverageAt(int32_t x, int32_t y) const
{
    // x and y are layout-box pixels, as in SInkBounds: with ink.left at -2, x = -2 reads column 0.
    int32_t column = x - ink.left;
    int32_t row = y - ink.top;
    if (column < 0 || row < 0 || column >= ink.width || row >= ink.height)
        return 0;
    return coverage[size_t(row) * size_t(ink.width) + size_t(column)];
}

namespace
{
uint32_t Channel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

uint32_t Lerp(uint32_t from, uint32_t to, float t)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        float a = float(Channel(from, shift));
        float b = float(Channel(to, shift));
        // Adding 0.5 rounds to nearest: halfway from 0 to 255 gives 128. t must lie in 0 to 1,
        // otherwise a channel could spill into its neighbour's bits.
        result |= uint32_t(a + (b - a) * t + 0.5f) << shift;
    }
    return result;
}

// The brush colour at the centre of a target pixel.
uint32_t BrushAt(const STextFill& fill, int32_t x, int32_t y)
{
    switch (fill.kind)
    {
        case STextFill::Gradient:
        {
            // Measured at the pixel's centre: in a rectangle at 10 of width 4, pixel 10 gives
            // 0.125 and pixel 13 gives 0.875. An empty rectangle gives 0 instead of dividing by
            // zero.
            float u = fill.rectWidth > 0 ? (float(x) + 0.5f - fill.rectX) / fill.rectWidth : 0.0f;
            float v = fill.rectHeight > 0 ? (float(y) + 0.5f - fill.rectY) / fill.rectHeight : 0.0f;
            float t = 0;
            switch (fill.direction)
            {
                case EGradientDirection::Horizontal:
                    t = u;
                    break;
                case EGradientDirection::Vertical:
                    t = v;
                    break;
                case EGradientDirection::ForwardDiagonal:
                    t = (u + v) / 2;
                    break;
                case EGradientDirection::BackwardDiagonal:
                    // Runs from 0 at the upper-right corner (u = 1, v = 0) to 1 at the lower-left
                    // (u = 0, v = 1).
                    t = (1.0f - u + v) / 2;
                    break;
            }
            // Pixels outside the rectangle take the nearer end colour; the clamp also keeps t in
            // the range Lerp needs.
            return Lerp(fill.gradientFrom, fill.gradientTo, std::clamp(t, 0.0f, 1.0f));
        }
        case STextFill::Texture:
        {
            // Without a usable picture the brush is fully transparent, and Blend then leaves the
            // pixel alone.
            if (!fill.texturePixels || fill.textureWidth <= 0 || fill.textureHeight <= 0)
                return 0;
            int32_t u = x % fill.textureWidth;
            int32_t v = y % fill.textureHeight;
            // The remainder of a negative number is negative in C++, so it is moved up by one
            // tile: -3 with width 8 becomes 5.
            u += u < 0 ? fill.textureWidth : 0;
            v += v < 0 ? fill.textureHeight : 0;
            return fill.texturePixels[size_t(v) * size_t(fill.texturePitchPixels) + size_t(u)];
        }
        case STextFill::Solid:
            break;
    }
    return fill.colour;
}

// Source-over of a colour with the given coverage onto one pixel.
void Blend(uint32_t& pixel, uint32_t colour, uint32_t coverage, bool hasAlpha)
{
    // The brush's alpha is scaled by the coverage, so a half-covered edge pixel of an opaque brush
    // gets about half opacity. Adding 127 rounds the division by 255.
    uint32_t alpha = (Channel(colour, 24) * coverage + 127) / 255;
    if (alpha == 0)
        return;
    if (!hasAlpha)
    {
        // the surface has no alpha of its own: it counts as opaque and stays so
        uint32_t result = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8)
        {
            // Weighted mean of brush and pixel: 200 over 100 at alpha 64 is (12800 + 19100 + 127)
            // / 255 = 125.
            uint32_t value =
                (Channel(colour, shift) * alpha + Channel(pixel, shift) * (255 - alpha) + 127) / 255;
            result |= value << shift;
        }
        pixel = result;
        return;
    }
    float sourceAlpha = float(alpha) / 255.0f;
    float destAlpha = float(Channel(pixel, 24)) / 255.0f;
    // Cannot be zero, since alpha 0 has already returned, so the division below holds. Two alphas
    // of 128 combine to about 0.752, stored as 192. Colours are not premultiplied: over a fully
    // transparent pixel the brush colour comes through unchanged.
    float outAlpha = sourceAlpha + destAlpha * (1.0f - sourceAlpha);
    uint32_t result = uint32_t(outAlpha * 255.0f + 0.5f) << 24;
    for (int shift = 0; shift < 24; shift += 8)
    {
        float value = (float(Channel(colour, shift)) * sourceAlpha +
                       float(Channel(pixel, shift)) * destAlpha * (1.0f - sourceAlpha)) /
                      outAlpha;
        result |= uint32_t(std::min(255.0f, value + 0.5f)) << shift;
    }
    pixel = result;
}
} // namespace

// Walks the ink bounds rather than the target, skipping pixels that fall outside it, and blends
// the brush through the coverage mask. The brush is looked up by target position, so a texture or
// gradient stays fixed to the target when the text moves.
void CTextLayout::Draw(const SPixelTarget& target, int32_t originX, int32_t originY,
                       const STextFill& fill) const
{
    if (!target.pixels || coverage.empty())
        return;
    for (int32_t row = 0; row < ink.height; row++)
    {
        // Summed in 64 bits, so that an extreme origin cannot overflow before the range check.
        int64_t y = int64_t(originY) + ink.top + row;
        if (y < 0 || y >= target.height)
            continue;
        uint32_t* line = target.pixels + size_t(y) * size_t(target.pitchPixels);
        for (int32_t column = 0; column < ink.width; column++)
        {
            int64_t x = int64_t(originX) + ink.left + column;
            if (x < 0 || x >= target.width)
                continue;
            uint8_t value = coverage[size_t(row) * size_t(ink.width) + size_t(column)];
            if (value == 0)
                continue;
            Blend(line[x], BrushAt(fill, int32_t(x), int32_t(y)), value, target.hasAlpha);
        }
    }
}
