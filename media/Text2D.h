// Text objects: a font plus rendering effects (solid, gradient or picture fill, drop shadow, outline,
// anti-aliasing). Printing formats a text, measures its ink, optionally grows the font until the
// text fills a box, re-creates the target picture at the text's size plus one pixel and draws the
// text into it.
//
// The media library creates one per "#Font" row (a font file with a family, at size 32); the scene
// set-up gives each its size and effects; the game prints through them into 2D images. Game thread
// only. Glyphs come from the FontRaster stand-in (platform/).
#pragma once

#include "media/PixelCanvas.h"
#include "platform/FontRaster.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where a text was drawn inside its target picture, in pixels (right and bottom exclusive).
struct STextRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// A decoded picture: ARGB pixels (0xAARRGGBB), rows packed.
struct STextPicture
{
    std::vector<uint32_t> pixels;
    int32_t width = 0;  // pixels
    int32_t height = 0; // pixels
};

// One character of a bitmap font and its region in the font picture.
struct SBitmapGlyph
{
    char32_t character = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // font picture pixels, right and bottom exclusive
};

// Reads a named media file (a font file, a fill picture) into bytes: a loose file, matching the
// name's case loosely, else through the reader the media library installs for its archive.
using TextFileReader = std::function<bool(const std::string& fileName, std::vector<uint8_t>& bytes)>;
void SetTextFileReader(TextFileReader reader);
bool ReadTextMediaFile(const std::string& fileName, std::vector<uint8_t>& bytes);

// Decodes a PNG, JPG, TGA or BMP picture held in memory; the name's suffix tells the format.
bool DecodeTextPicture(const std::vector<uint8_t>& bytes, const std::string& name, STextPicture& picture);

// A Windows-1252 (8-bit ANSI) text as Unicode characters.
std::u32string Windows1252ToUnicode(const std::string& text);

// Text rendering modes.
enum : int32_t
{
    kTextModeBasic = 0, // any value but the two below: the system's basic text drawing
    kTextModeTrueType = 1,
    kTextModeBitmap = 2,
};

class CText2D
{
public:
    CText2D();
    ~CText2D();
    CText2D(const CText2D&) = delete;
    CText2D& operator=(const CText2D&) = delete;

    // A TrueType text object. fontName is "file.ttf::Family" (the file is read through the text file
    // reader), a system family, or empty for "Arial". False, with one error-log line, when a named
    // font file cannot be read or holds no font; the object still prints, through the fallbacks.
    bool Create(const char* fontName, int32_t fontSize);
    // The same with the font file's bytes already at hand (an archive member): fontName still gives
    // the file name and the family.
    bool CreateFromBytes(const char* fontName, const uint8_t* fontBytes, size_t byteCount, int32_t fontSize);
    // A bitmap-font text object: the font picture and its entry name. Its glyph list starts empty;
    // the caller fills `glyphs`. False when the picture cannot be read.
    bool CreateBitmapFont(const char* pictureFile, const char* entryName);

    // Formats the text and sets measuredWidth and measuredHeight (0 and 0 for an empty text).
    void Measure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Renders the text at the current size into the target. The text rectangle, or none when the
    // text is empty or the target cannot be prepared (the target then keeps its picture).
    std::optional<STextRect> Print(IPixelCanvas& target, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // As Print, but first grows the size in steps of 2 until the text reaches the box (-1 = no
    // limit); the object's size is restored afterwards.
    std::optional<STextRect> PrintFit(IPixelCanvas& target, int32_t maxWidth, int32_t maxHeight,
                                      const char* format, ...) __attribute__((format(printf, 5, 6)));

    // Prints a plain text (no format) at the given size; the object's size is restored afterwards.
    std::optional<STextRect> PrintAtSize(IPixelCanvas& target, int32_t atSize, const char* text);

    void MeasureV(const char* format, va_list args);
    std::optional<STextRect> PrintV(IPixelCanvas& target, const char* format, va_list args);
    std::optional<STextRect> PrintFitV(IPixelCanvas& target, int32_t maxWidth, int32_t maxHeight,
                                       const char* format, va_list args);

    // Fields in their order; defaults are those of a new object.
    int32_t spacing = 0;                  // bitmap fonts: extra pixels after each character
    float scaleX = 0, scaleY = 0;         // bitmap fonts: glyph scale
    int32_t size = 0;                     // font size in pixels (em)
    uint32_t fillColour = 0xFFFFFFFF;     // ARGB of the solid fill
    std::string familyName;               // narrow copy of the family name
    int32_t style = 0;                    // kFontStyleBold | kFontStyleItalic | kFontStyleUnderline | ...
    bool shadow = false;                  // draw a drop shadow
    uint32_t shadowColour = 0xFF000000;   // ARGB
    int32_t shadowDX = 0, shadowDY = 0;   // shadow offset, pixels
    int32_t alignment = kTextAlignNear;   // 0 near (left), 1 centre, 2 far (right) in the layout box
    bool alphaSurface = false;            // blend into the target's alpha (else the target counts as opaque)
    bool outline = false;                 // draw an outline
    uint32_t outlineColour = 0xFF000000;  // ARGB
    int32_t outlineDX = 0, outlineDY = 0; // outline thickness, pixels; above 2 lowered to 2 when drawn
    bool centreVertically = false;        // basic text drawing: centre the block in its box
    bool centreHorizontally = false;      // basic text drawing: centre each line
    bool gradient = false;                // fill with a linear gradient
    uint32_t gradientFrom = 0xFF000000;   // ARGB
    uint32_t gradientTo = 0xFF000000;     // ARGB
    int32_t gradientMode = 0;         // 3 horizontal, 5 forward diagonal, 6 backward diagonal, else vertical
    bool textured = false;            // fill with a picture
    std::string textureFile;          // picture of the textured fill
    bool antiAlias = false;           // grey-level, grid-fitted glyphs
    STextPicture canvas;              // bitmap fonts: the font picture
    std::vector<SBitmapGlyph> glyphs; // bitmap fonts: one entry per character
    std::wstring familyWide;          // family name, case kept (what fonts are made from)
    std::wstring fontFileWide;        // font file name, lower-cased; empty without a file
    std::string familyNarrow;         // 8-bit copy of familyWide
    std::string fontFileNarrow;       // 8-bit copy of fontFileWide (what the file is read by)
    int32_t mode = kTextModeTrueType; // kTextModeTrueType, kTextModeBitmap, anything else basic
    int32_t measuredWidth = 0;        // last measured text, pixels
    int32_t measuredHeight = 0;       // last measured text, pixels
    STextRect textRect;               // where the last text was drawn in its target
    int32_t lineSpacing = 0;          // bitmap fonts: extra pixels between lines

    // Texts printed into pictures by all text objects since the program started (benchmarks check
    // that a frame in which nothing changed prints none).
    inline static int64_t textsPrinted = 0;

private:
    void SetFontName(const char* fontName);
    void LoadFontFile(const uint8_t* fontBytes, size_t byteCount, bool haveBytes);
    bool PrepareFont(float sizePixels, EFontSizeUnit unit, int32_t fontStyle);
    void MeasureText(const std::u32string& text);
    std::optional<STextRect> PrintText(IPixelCanvas& target, const std::u32string& text);
    std::optional<STextRect> PrintTrueType(IPixelCanvas& target);
    std::optional<STextRect> PrintBasic(IPixelCanvas& target, const std::u32string& text);
    void MeasureBitmap(const std::u32string& text);
    std::optional<STextRect> PrintBitmap(IPixelCanvas& target, const std::u32string& text);
    bool FillFor(STextFill& fill, STextPicture& picture, const STextRect& box);

    CFontCollection collection;  // the font file's faces
    std::string loadedFontFile;  // the file the collection was read from
    bool fontFileFailed = false; // the file was tried and could not be used
    CFont font;                  // the font last made
    std::wstring fontFamily;     // what it was made from
    int32_t fontStyle = 0;
    EFontSizeUnit fontUnit = EFontSizeUnit::Em;
    bool fontLogged = false; // a missing font has been logged once
    CTextLayout layout;      // the last measured text (TrueType)
};
