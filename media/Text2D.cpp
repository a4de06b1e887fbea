// Text objects: creation, font choice, measuring, fitting and TrueType printing. The basic text
// drawing and bitmap fonts are in Text2D_other.cpp; file reading and picture decoding in
// Text2D_files.cpp.
#include "media/Text2D.h"

#include "app/EngineCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Names of fonts and files are kept to 319 characters, as their 320-character fields were.
static const size_t kMaxNameLength = 319;

// ---------------------------------------------------------------------------------------------
// Character sets
// ---------------------------------------------------------------------------------------------

std::u32string Windows1252ToUnicode(const std::string& text)
{
    // 0x80..0x9F of code page 1252; the five unassigned bytes map to the same control code
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Each byte gives exactly one character, so the reserved length is final. Bytes outside
    // 0x80..0x9F keep their value, because code page 1252 agrees with Unicode there; 0x93 takes
    // entry 0x13 of the table, 0x201C.
    std::u32string result;
    result.reserve(text.size());
    // The bytes are read as unsigned char because plain char may be signed: 0x80 and above would
    // then be negative and miss the table's range test.
    for (unsigned char byte : text)
        result += (byte >= 0x80 && byte < 0xA0) ? char32_t(high[byte - 0x80]) : char32_t(byte);
    return result;
}

// Every value Windows1252ToUnicode gives lies below 0x10000, so one wchar_t per character is
// enough even where wchar_t has 16 bits.
static std::wstring Widen(const std::string& text)
{
    std::u32string unicode = Windows1252ToUnicode(text);
    return std::wstring(unicode.begin(), unicode.end());
}

// UTF-8 for the font lookup.
static std::string Utf8(const std::wstring& text)
{
    std::string result;
    for (wchar_t wide : text)
    {
        // Where wchar_t is signed, a negative value becomes a huge unsigned one here, and the
        // range test below turns it into the replacement character 0xFFFD.
        uint32_t c = uint32_t(wide);
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80)
            result += char(c);
        else if (c < 0x800)
        {
            // Two bytes carry 5 and 6 bits: 0xE9 becomes 0xC3 0xA9.
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes 0xE2 0x82 0xAC.
            result += char(0xE0 | (c >> 12));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
        else
        {
            result += char(0xF0 | (c >> 18));
            result += char(0x80 | ((c >> 12) & 0x3F));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// Formats in two passes: the first only counts the characters, the second writes them into a
// string of that length, so no fixed buffer limits the text.
static std::string FormatText(const char* format, va_list args)
{
    if (!format)
        return std::string();
    va_list copy;
    // The counting pass uses up the list it is given, so it gets a copy and `args` stays fresh for
    // the writing pass.
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length is a formatting error; it gives an empty text, just as a format that
    // yields no characters does.
    if (length <= 0)
        return std::string();
    std::string text(size_t(length), '\0');
    // The size passed includes the terminating zero, which lands on the string's own terminator.
    // Without the + 1 the last character would be cut off.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

CText2D::CText2D() = default;
CText2D::~CText2D() = default;

// "file.ttf::Family" gives the file (lower-cased) and the family (case kept); any other name is a
// system family; no name is "Arial".
void CText2D::SetFontName(const char* fontName)
{
    std::string name = fontName ? fontName : "";
    std::string lower = name;
    // Only A to Z are lowered, byte for byte, so a position found in `lower` is valid in `name`
    // too.
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    std::string family;
    std::string file;
    size_t marker = lower.find(".ttf::");
    if (marker != std::string::npos)
    {
        // With "My.TTF::My Face" the marker is at 2: the file is the first 6 characters, "my.ttf",
        // and the family starts at 8, "My Face".
        file = lower.substr(0, marker + 4);
        family = name.substr(marker + 6);
    }
    else
        family = name.empty() ? std::string("Arial") : name;
    // The min makes resize cut only; a larger count would pad the name with zero characters.
    family.resize(std::min(family.size(), kMaxNameLength));
    file.resize(std::min(file.size(), kMaxNameLength));
    familyName = family;
    familyNarrow = family;
    familyWide = Widen(family);
    fontFileNarrow = file;
    fontFileWide = Widen(file);
}

// Fills the private collection from the font file (its bytes when given, else read by name).
void CText2D::LoadFontFile(const uint8_t* fontBytes, size_t byteCount, bool haveBytes)
{
    // The font is dropped together with the collection, so PrepareFont can't go on using one made
    // from the previous file.
    collection.Clear();
    font.Release();
    // The name is noted before the file is tried. A file that fails therefore counts as loaded,
    // and PrepareFont doesn't read it again at each measure.
    loadedFontFile = fontFileNarrow;
    fontFileFailed = false;
    if (fontFileNarrow.empty())
        return;
    bool added = false;
    if (haveBytes)
        added = collection.AddFontMemory(fontBytes, byteCount);
    else
    {
        std::vector<uint8_t> bytes;
        added =
            ReadTextMediaFile(fontFileNarrow, bytes) && collection.AddFontMemory(bytes.data(), bytes.size());
    }
    if (!added)
    {
        fontFileFailed = true;
        engineCore.LogError("CText2D", "font file \"%s\" is missing or holds no font",
                            fontFileNarrow.c_str());
    }
}

bool CText2D::Create(const char* fontName, int32_t fontSize)
{
    // The name must be set first, since LoadFontFile reads the file name it leaves. Colours go
    // back to their defaults here, but style, alignment and the shadow, outline, gradient and
    // texture switches keep their values.
    SetFontName(fontName);
    size = fontSize;
    mode = kTextModeTrueType;
    fillColour = 0xFFFFFFFF;
    shadowColour = outlineColour = gradientFrom = gradientTo = 0xFF000000;
    LoadFontFile(nullptr, 0, false);
    return !fontFileFailed;
}

bool CText2D::CreateFromBytes(const char* fontName, const uint8_t* fontBytes, size_t byteCount,
                              int32_t fontSize)
{
    SetFontName(fontName);
    size = fontSize;
    mode = kTextModeTrueType;
    fillColour = 0xFFFFFFFF;
    shadowColour = outlineColour = gradientFrom = gradientTo = 0xFF000000;
    // LoadFontFile also notes the file name for these bytes, so PrepareFont finds it unchanged and
    // doesn't read the file by name.
    LoadFontFile(fontBytes, byteCount, true);
    return !fontFileFailed;
}

// Makes the font for a measure: the family (in the font file, then the system), else the font
// file's first family, else "Arial" regular. An unchanged request only changes the size.
bool CText2D::PrepareFont(float sizePixels, EFontSizeUnit unit, int32_t wantedStyle)
{
    // fontFileNarrow is a public field and may have been changed since the last load; comparing
    // the names picks up the new file at the next measure.
    if (fontFileNarrow != loadedFontFile)
        LoadFontFile(nullptr, 0, false);
    if (font.IsValid() && fontFamily == familyWide && fontStyle == wantedStyle && fontUnit == unit)
        return font.SetSize(sizePixels, unit);
    font.Release();
    // Written as a negated range so that a NaN is refused too. A refused size leaves the measured
    // size at 0, and a TrueType print then draws nothing.
    if (!(sizePixels >= 1.0f && sizePixels <= 4096.0f))
        return false;
    std::string family = Utf8(familyWide);
    bool made = font.Create(family, &collection, sizePixels, wantedStyle, unit);
    // This covers a name whose family part doesn't match what the font file holds.
    if (!made && collection.FamilyCount() > 0)
        made = font.Create(collection.FamilyName(0), &collection, sizePixels, wantedStyle, unit);
    if (!made)
        made = font.Create("Arial", nullptr, sizePixels, 0, unit);
    if (!made)
    {
        if (!fontLogged)
            engineCore.LogError("CText2D", "no font for the family \"%s\", nor \"Arial\"", family.c_str());
        // The flag limits the message to one per object, however often the text is measured or
        // printed.
        fontLogged = true;
        return false;
    }
    // What is noted is the family and style asked for, not the fallback that was made. The same
    // request then matches next time and reuses the fallback instead of searching again.
    fontFamily = familyWide;
    fontStyle = wantedStyle;
    fontUnit = unit;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------------------------

void CText2D::MeasureText(const std::u32string& text)
{
    // The results are cleared first, so each early return below leaves a size of 0 and an empty
    // layout rather than those of the previous text.
    measuredWidth = 0;
    measuredHeight = 0;
    layout = CTextLayout();
    if (mode == kTextModeBitmap)
    {
        MeasureBitmap(text);
        return;
    }
    if (text.empty())
        return;
    STextLayoutOptions options;
    options.antiAlias = antiAlias;
    if (mode == kTextModeTrueType)
    {
        options.alignment = alignment;
        if (!PrepareFont(float(size), EFontSizeUnit::Em, style) || !font.Layout(text, options, layout))
            return;
        // The size is that of the ink, not of the character cells; PrintTrueType relies on this
        // when it shifts the layout so that the ink fills its box.
        measuredWidth = layout.Ink().width;
        measuredHeight = layout.Ink().height;
        return;
    }
    // basic drawing measures the cells of its lines in the same box
    options.alignment = centreHorizontally ? kTextAlignCentre : kTextAlignNear;
    // The size here is a cell height, not an em. Only a style of exactly bold is kept; any other
    // value, including bold combined with another flag, is measured as regular.
    if (!PrepareFont(float(size), EFontSizeUnit::Cell, style == kFontStyleBold ? kFontStyleBold : 0) ||
        !font.Layout(text, options, layout))
        return;
    measuredWidth = layout.CellWidth();
    measuredHeight = layout.CellHeight();
}

void CText2D::Measure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MeasureV(format, args);
    va_end(args);
}

void CText2D::MeasureV(const char* format, va_list args)
{
    MeasureText(Windows1252ToUnicode(FormatText(format, args)));
}

// ---------------------------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------------------------

std::optional<STextRect> CText2D::Print(IPixelCanvas& target, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The result is held in a local so that va_end runs before the return.
    std::optional<STextRect> result = PrintV(target, format, args);
    va_end(args);
    return result;
}

std::optional<STextRect> CText2D::PrintV(IPixelCanvas& target, const char* format, va_list args)
{
    return PrintText(target, Windows1252ToUnicode(FormatText(format, args)));
}

std::optional<STextRect> CText2D::PrintFit(IPixelCanvas& target, int32_t maxWidth, int32_t maxHeight,
                                           const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::optional<STextRect> result = PrintFitV(target, maxWidth, maxHeight, format, args);
    va_end(args);
    return result;
}

std::optional<STextRect> CText2D::PrintAtSize(IPixelCanvas& target, int32_t atSize, const char* text)
{
    int32_t ownSize = size;
    size = atSize;
    // The text goes in as an argument of "%s", so a percent sign in it is printed as it stands.
    std::optional<STextRect> result = Print(target, "%s", text);
    size = ownSize;
    return result;
}

std::optional<STextRect> CText2D::PrintFitV(IPixelCanvas& target, int32_t maxWidth, int32_t maxHeight,
                                            const char* format, va_list args)
{
    // The text is formatted once, before the loop, because the argument list can be read only once
    // while the text is measured many times.
    std::u32string text = Windows1252ToUnicode(FormatText(format, args));
    // a negative limit is no limit
    bool widthFree = maxWidth < 0;
    bool heightFree = maxHeight < 0;
    // With no limit there is nothing to grow towards, so the text is printed at the object's own
    // size.
    if (widthFree && heightFree)
        return PrintText(target, text);
    if (text.empty())
        return std::nullopt;

    // grow in steps of 2 until a limit is reached, then step back if the last size overshot it
    int32_t savedSize = size;
    // The search ignores the object's own size: the first size measured is 2, and the cap ends the
    // loop at 256.
    size = 0;
    do
    {
        size += 2;
        MeasureText(text);
    } while ((widthFree || measuredWidth < maxWidth) && (heightFree || measuredHeight < maxHeight) &&
             size < 256);
    // With maxWidth 100 and widths of 97 at size 22 and 104 at size 24, the loop stops at 24 and
    // this goes back to 22. A width of exactly 100 at 24 would keep 24.
    if ((!widthFree && measuredWidth > maxWidth) || (!heightFree && measuredHeight > maxHeight))
        size -= 2;
    // The layout may still be that of the overshooting size; in TrueType mode PrintText measures
    // again, so what is drawn matches the final size.
    std::optional<STextRect> result = PrintText(target, text);
    // Only the size is restored; measuredWidth and measuredHeight keep describing the text as it
    // was fitted.
    size = savedSize;
    return result;
}

std::optional<STextRect> CText2D::PrintText(IPixelCanvas& target, const std::u32string& text)
{
    if (text.empty())
        return std::nullopt;
    // Counted before any drawing, so a print that fails later is counted too; an empty text is
    // not.
    ++textsPrinted;
    if (mode == kTextModeBitmap)
        return PrintBitmap(target, text);
    if (mode != kTextModeTrueType)
        return PrintBasic(target, text);
    // PrintTrueType takes no text: it draws the layout and uses the measured size that this call
    // leaves, so the two must stay together.
    MeasureText(text);
    return PrintTrueType(target);
}

// The brush of the fill: the picture, the gradient across the text's box, or the solid colour.
// False when the picture cannot be had: the fill then draws nothing.
bool CText2D::FillFor(STextFill& fill, STextPicture& picture, const STextRect& box)
{
    // A picture fill wins over a gradient, and a gradient over the solid colour. The picture is
    // read and decoded anew at each print.
    if (textured && !textureFile.empty())
    {
        std::vector<uint8_t> bytes;
        if (!ReadTextMediaFile(textureFile, bytes) || !DecodeTextPicture(bytes, textureFile, picture))
            return false;
        fill.kind = STextFill::Texture;
        // The fill only points into the picture's pixels, so the caller's `picture` must stay
        // alive and unchanged until the text is drawn.
        fill.texturePixels = picture.pixels.data();
        fill.textureWidth = picture.width;
        fill.textureHeight = picture.height;
        fill.texturePitchPixels = picture.width;
        return true;
    }
    if (gradient)
    {
        fill.kind = STextFill::Gradient;
        fill.gradientFrom = gradientFrom;
        fill.gradientTo = gradientTo;
        fill.direction = gradientMode == 3   ? EGradientDirection::Horizontal
                         : gradientMode == 5 ? EGradientDirection::ForwardDiagonal
                         : gradientMode == 6 ? EGradientDirection::BackwardDiagonal
                                             : EGradientDirection::Vertical;
        // The gradient spans the text's box in picture coordinates, so it runs its full range over
        // the ink and not over the whole picture.
        fill.rectX = float(box.left);
        fill.rectY = float(box.top);
        fill.rectWidth = float(box.right - box.left);
        fill.rectHeight = float(box.bottom - box.top);
        return true;
    }
    fill.kind = STextFill::Solid;
    fill.colour = fillColour;
    return true;
}

std::optional<STextRect> CText2D::PrintTrueType(IPixelCanvas& target)
{
    // Covers a failed measure as well as a text without ink. The target hasn't been touched yet,
    // so it keeps its picture.
    if (measuredWidth <= 0 || measuredHeight <= 0)
        return std::nullopt;
    int32_t pitch = 0;
    uint32_t* pixels = StartTransparentPicture(target, measuredWidth + 1, measuredHeight + 1, pitch);
    if (!pixels)
        return std::nullopt;
    // The stored size is read back after the picture is made, since it need not equal the size
    // asked for. From here to UnlockPixels nothing may return early, or the pixels would stay
    // locked.
    int32_t storedWidth = target.PixelWidth();
    int32_t storedHeight = target.PixelHeight();

    // the text box is centred in the picture as the picture is shown (turned pictures swap sides)
    bool turned = target.IsPackRotated();
    int32_t imageWidth = turned ? storedHeight : storedWidth;
    int32_t imageHeight = turned ? storedWidth : storedHeight;
    STextRect box;
    // The extra pixel is taken off before halving. For a text 50 wide, a picture of 51 gives left
    // 0, and one of 64 gives (64 - 51) / 2 = 6, so the box runs from 6 to 56.
    box.left = (imageWidth - measuredWidth - 1) / 2;
    box.top = (imageHeight - measuredHeight - 1) / 2;
    box.right = box.left + measuredWidth;
    box.bottom = box.top + measuredHeight;

    SPixelTarget surface;
    surface.pixels = pixels;
    surface.width = storedWidth;
    surface.height = storedHeight;
    surface.pitchPixels = pitch;
    surface.hasAlpha = alphaSurface;
    // where the layout box lies so that the ink's corner lands on the box's
    int32_t originX = box.left - layout.Ink().left;
    // If the ink starts 3 pixels below the layout's top and the box is at 0, the origin is -3 and
    // the ink begins at row 0.
    int32_t originY = box.top - layout.Ink().top;

    // The drawing order matters: shadow, then outline, then fill, each painting over the one
    // before.
    if (shadow)
    {
        STextFill shadowFill;
        shadowFill.colour = shadowColour;
        layout.Draw(surface, originX + shadowDX, originY + shadowDY, shadowFill);
    }
    if (outline)
    {
        // The cap is written back to the fields, so a thickness of 5 reads as 2 after the first
        // outlined print.
        outlineDX = std::min(outlineDX, 2);
        outlineDY = std::min(outlineDY, 2);
        int32_t dx = std::abs(outlineDX);
        int32_t dy = std::abs(outlineDY);
        static const int32_t directions[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                                 {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        STextFill outlineFill;
        outlineFill.colour = outlineColour;
        // The outline is the whole text drawn eight times, shifted to the sides and corners; the
        // fill drawn afterwards covers the middle and leaves the rim.
        for (const auto& direction : directions)
            layout.Draw(surface, originX + direction[0] * dx, originY + direction[1] * dy, outlineFill);
    }
    STextFill fill;
    STextPicture picture;
    // When the fill picture can't be had, the shadow and outline already drawn stay, and the print
    // still counts as done and returns its box.
    if (FillFor(fill, picture, box))
        layout.Draw(surface, originX, originY, fill);

    target.UnlockPixels();
    target.SetHasAlpha(true);
    // Set only by a print that got this far; after a failed one textRect still holds the previous
    // text's place.
    textRect = box;
    return box;
}
