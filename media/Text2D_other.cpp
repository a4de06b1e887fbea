// Text objects: the basic text drawing (a font shrunk until a word-wrapped text fits its picture)
// and bitmap fonts (glyph regions of a font picture). Neither is used by the game's own data.
#include "media/Text2D.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------
// Basic text drawing
// ---------------------------------------------------------------------------------------------

// Draws into the picture as it is: the font's height (ascent plus descent) starts at `size` and is
// lowered by 1 until the wrapped text fits the picture, stopping at 1.
std::optional<STextRect> CText2D::PrintBasic(IPixelCanvas& target, const std::u32string& text)
{
    // For a target where IsPackRotated holds, the two sides are swapped for the layout: 64 by 256
    // pixels become a box 256 wide and 64 high.
    bool turned = target.IsPackRotated();
    int32_t boxWidth = turned ? target.PixelHeight() : target.PixelWidth();
    int32_t boxHeight = turned ? target.PixelWidth() : target.PixelHeight();
    if (boxWidth <= 0 || boxHeight <= 0)
        return std::nullopt;

    // the font file's family when the file could be used, else "Arial"
    std::wstring savedFamily = familyWide;
    // Arial also stands in when a font file was named but the collection holds no family. The
    // member is only borrowed: it is put back right after the fitting loop, before the later
    // returns.
    if (familyWide.empty() || (!fontFileNarrow.empty() && collection.FamilyCount() == 0))
        familyWide = L"Arial";
    STextLayoutOptions options;
    options.boxWidth = boxWidth;
    options.boxHeight = boxHeight;
    options.alignment = centreHorizontally ? kTextAlignCentre : kTextAlignNear;
    options.antiAlias = antiAlias;
    // Bold counts only when it is the whole style value; every other value, bold combined with
    // something else included, is passed on as 0.
    int32_t basicStyle = style == kFontStyleBold ? kFontStyleBold : 0;
    bool laidOut = false;
    // A size of zero or less still gets one try at height 1. With size 20 and a text that first
    // fits at 17, the text is laid out four times, as each height can wrap it differently.
    for (int32_t height = std::max(1, size); height >= 1; height--)
    {
        laidOut =
            PrepareFont(float(height), EFontSizeUnit::Cell, basicStyle) && font.Layout(text, options, layout);
        // A failed font or layout ends the search without trying smaller heights. If the text is
        // too big even at height 1, the loop runs out with laidOut true and the text is still
        // drawn.
        if (!laidOut || (layout.CellHeight() <= boxHeight && layout.CellWidth() <= boxWidth))
            break;
    }
    familyWide = savedFamily;
    if (!laidOut)
        return std::nullopt;
    measuredWidth = layout.CellWidth();
    measuredHeight = layout.CellHeight();

    int32_t pitch = 0;
    uint32_t* pixels = target.LockPixels(pitch);
    if (!pixels)
        return std::nullopt;
    SPixelTarget surface;
    surface.pixels = pixels;
    surface.width = target.PixelWidth();
    surface.height = target.PixelHeight();
    surface.pitchPixels = pitch;
    surface.hasAlpha = alphaSurface;
    // A box 100 high and a text 40 high give a top of 30. A text taller than the box gives a
    // negative top.
    int32_t top = centreVertically ? (boxHeight - layout.CellHeight()) / 2 : 0;
    STextFill fill;
    fill.colour = fillColour;
    layout.Draw(surface, 0, top, fill);
    target.UnlockPixels();
    textRect = {0, top, boxWidth, top + layout.CellHeight()};
    return textRect;
}

// ---------------------------------------------------------------------------------------------
// Bitmap fonts
// ---------------------------------------------------------------------------------------------

bool CText2D::CreateBitmapFont(const char* pictureFile, const char* entryName)
{
    // The earlier font's state is dropped before the file is read, so after a failed load the
    // canvas is empty and PrintBitmap draws nothing. Glyph regions must be added after this call,
    // which clears them.
    mode = kTextModeBitmap;
    scaleX = 1;
    scaleY = 1;
    glyphs.clear();
    canvas = STextPicture();
    familyName = familyNarrow = entryName ? entryName : "";
    familyWide = std::wstring(familyNarrow.begin(), familyNarrow.end());
    fontFileNarrow = loadedFontFile = pictureFile ? pictureFile : "";
    fontFileWide = std::wstring(fontFileNarrow.begin(), fontFileNarrow.end());
    std::vector<uint8_t> bytes;
    return ReadTextMediaFile(fontFileNarrow, bytes) && DecodeTextPicture(bytes, fontFileNarrow, canvas);
}

namespace
{
const SBitmapGlyph* FindGlyph(const std::vector<SBitmapGlyph>& glyphs, char32_t character)
{
    // With duplicate entries the first one wins. The pointer leads into the vector and holds only
    // while the vector is unchanged.
    for (const SBitmapGlyph& glyph : glyphs)
        if (glyph.character == character)
            return &glyph;
    return nullptr;
}

// Walks the text with a pen: each glyph's destination box (pixels, before clipping).
template <typename Visit>
void WalkBitmapText(const CText2D& text, const std::u32string& characters, Visit visit)
{
    // A line is as high as its tallest glyph: at scale 1, glyphs 10 and 12 high with a lineSpacing
    // of 2 put the next line at y 14. An empty line adds only lineSpacing.
    float x = 0, y = 0, lineHeight = 0;
    for (char32_t c : characters)
    {
        if (c == U'\n')
        {
            x = 0;
            y += lineHeight + float(text.lineSpacing);
            lineHeight = 0;
            continue;
        }
        const SBitmapGlyph* glyph = FindGlyph(text.glyphs, c);
        // A character without a glyph takes no room, so even a space needs a glyph entry to move
        // the pen.
        if (!glyph)
            continue;
        // A region from left 10 to right 20 at scaleX 1.5 is 15 wide; with a spacing of 1 the pen
        // then moves by 16.
        float width = float(glyph->right - glyph->left) * text.scaleX;
        float height = float(glyph->bottom - glyph->top) * text.scaleY;
        visit(*glyph, x, y, width, height);
        x += width + float(text.spacing);
        lineHeight = std::max(lineHeight, height);
    }
}
} // namespace

void CText2D::MeasureBitmap(const std::u32string& text)
{
    // The edges come from the glyph boxes, so spacing after the last glyph is not counted. If no
    // character has a glyph both stay 0, which PrintBitmap takes as nothing to draw.
    float right = 0, bottom = 0;
    WalkBitmapText(*this, text,
                   [&](const SBitmapGlyph&, float x, float y, float width, float height)
                   {
                       right = std::max(right, x + width);
                       bottom = std::max(bottom, y + height);
                   });
    measuredWidth = int32_t(std::ceil(right));
    measuredHeight = int32_t(std::ceil(bottom));
}

std::optional<STextRect> CText2D::PrintBitmap(IPixelCanvas& target, const std::u32string& text)
{
    MeasureBitmap(text);
    if (measuredWidth <= 0 || measuredHeight <= 0 || canvas.width <= 0 || canvas.height <= 0)
        return std::nullopt;
    int32_t pitch = 0;
    uint32_t* pixels = StartTransparentPicture(target, measuredWidth + 1, measuredHeight + 1, pitch);
    if (!pixels)
        return std::nullopt;
    int32_t width = target.PixelWidth();
    int32_t height = target.PixelHeight();
    // each glyph's region is copied, scaled to the nearest pixel, at the pen
    WalkBitmapText(*this, text,
                   [&](const SBitmapGlyph& glyph, float penX, float penY, float glyphWidth, float glyphHeight)
                   {
                       int32_t destLeft = int32_t(penX), destTop = int32_t(penY);
                       int32_t destWidth = int32_t(std::ceil(glyphWidth)),
                               destHeight = int32_t(std::ceil(glyphHeight));
                       for (int32_t dy = 0; dy < destHeight; dy++)
                       {
                           int32_t ty = destTop + dy;
                           // At scaleY 2, rows 0 and 1 read source row 0, and rows 2 and 3 read
                           // row 1. The test against glyph.bottom keeps a rounded-up height from
                           // reading into whatever lies below the region in the font picture.
                           int32_t sy = glyph.top + int32_t(float(dy) / scaleY);
                           if (ty < 0 || ty >= height || sy < 0 || sy >= canvas.height || sy >= glyph.bottom)
                               continue;
                           for (int32_t dx = 0; dx < destWidth; dx++)
                           {
                               int32_t tx = destLeft + dx;
                               int32_t sx = glyph.left + int32_t(float(dx) / scaleX);
                               if (tx < 0 || tx >= width || sx < 0 || sx >= canvas.width || sx >= glyph.right)
                                   continue;
                               // The pixel is copied with its alpha and not blended, so where
                               // boxes overlap the later glyph replaces the earlier one,
                               // transparent pixels included.
                               pixels[size_t(ty) * size_t(pitch) + size_t(tx)] =
                                   canvas.pixels[size_t(sy) * size_t(canvas.width) + size_t(sx)];
                           }
                       }
                   });
    target.UnlockPixels();
    target.SetHasAlpha(true);
    textRect = {0, 0, measuredWidth, measuredHeight};
    return textRect;
}
