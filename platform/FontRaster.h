// Text half of the 2D graphics stand-in: private font collections (TrueType/OpenType files or font
// bytes in memory), family lookup with the installed system families, ink-bound layout of a
// (multi-line) text in a layout box, and drawing of laid-out text into 32-bit ARGB pixels with a
// solid, linear-gradient or picture fill.
//
// Built on FreeType; nothing outside platform/ includes FreeType. Called by the text object
// (media/Text2D) on the game thread.
//
// System families are found in a fixed list of Debian font files. "Arial", "Times New Roman" and
// "Courier New" are not on Linux: they map to the metric-compatible Liberation Sans, Liberation Serif
// and Liberation Mono of the package fonts-liberation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Font style bits.
enum : int32_t
{
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleUnderline = 4,
    kFontStyleStrikeOut = 8,
};

// Horizontal alignment of each line inside the layout box.
enum : int32_t
{
    kTextAlignNear = 0,
    kTextAlignCentre = 1,
    kTextAlignFar = 2,
};

struct SFontFace; // one face of a font file; defined in FontRaster.cpp
struct SFontState;

// A private collection of fonts, added from files or from bytes. Families keep the order in which
// their first face was added.
class CFontCollection
{
public:
    CFontCollection();
    ~CFontCollection();

    // Adds every scalable TrueType/OpenType face of the file (or bytes; they are copied). False, and
    // the collection unchanged, when the file cannot be read or holds no usable face.
    bool AddFontFile(const std::string& path);
    bool AddFontMemory(const uint8_t* data, size_t size);

    void Clear();
    int32_t FamilyCount() const { return int32_t(families.size()); }
    // The family's name, or "" when index is out of range.
    std::string FamilyName(int32_t index) const;
    bool HasFamily(const std::string& family) const;

    // Faces whose family names (any of the names the font gives, case ignored) match.
    std::vector<std::shared_ptr<const SFontFace>> FindFamily(const std::string& family) const;

private:
    std::vector<std::shared_ptr<const SFontFace>> faces;
    std::vector<std::string> families;
};

// Ink bounds of a laid-out text, in pixels of the layout box (left and top may be negative).
struct SInkBounds
{
    int32_t left = 0;   // pixels from the layout box's left edge
    int32_t top = 0;    // pixels from the layout box's top edge
    int32_t width = 0;  // 0 when the text leaves no ink
    int32_t height = 0; // 0 when the text leaves no ink
};

// Where laid-out text is drawn: 32-bit ARGB pixels (0xAARRGGBB).
struct SPixelTarget
{
    uint32_t* pixels = nullptr;
    int32_t width = 0;       // pixels
    int32_t height = 0;      // pixels
    int32_t pitchPixels = 0; // distance between rows, in pixels
    // With alpha the text is blended over the pixels' own alpha; without, the pixels count as
    // opaque and every pixel the text touches becomes opaque.
    bool hasAlpha = false;
};

// Direction of a linear gradient across its rectangle.
enum class EGradientDirection
{
    Horizontal,       // left edge "from", right edge "to"
    Vertical,         // top edge "from", bottom edge "to"
    ForwardDiagonal,  // upper-left corner "from", lower-right corner "to"
    BackwardDiagonal, // upper-right corner "from", lower-left corner "to"
};

// The brush text is filled with.
struct STextFill
{
    enum EKind
    {
        Solid,
        Gradient,
        Texture,
    };
    EKind kind = Solid;
    uint32_t colour = 0xFFFFFFFF; // Solid: ARGB

    uint32_t gradientFrom = 0xFF000000; // Gradient: ARGB at the start edge or corner
    uint32_t gradientTo = 0xFF000000;   // Gradient: ARGB at the end edge or corner
    EGradientDirection direction = EGradientDirection::Vertical;
    float rectX = 0, rectY = 0, rectWidth = 0, rectHeight = 0; // Gradient: its rectangle, target pixels

    // Texture: ARGB picture tiled from the target's top-left corner.
    const uint32_t* texturePixels = nullptr;
    int32_t textureWidth = 0;
    int32_t textureHeight = 0;
    int32_t texturePitchPixels = 0;
};

// A text laid out by a font: its coverage mask over the ink bounds, and the extents of its lines.
class CTextLayout
{
public:
    const SInkBounds& Ink() const { return ink; }
    // Widest line's advance and the lines' total height (line count x line spacing), in pixels.
    int32_t CellWidth() const { return cellWidth; }
    int32_t CellHeight() const { return cellHeight; }
    int32_t LineCount() const { return lineCount; }
    // Coverage 0..255 at a pixel of the ink bounds (0 outside them).
    uint8_t CoverageAt(int32_t x, int32_t y) const;

    // Draws the text with the layout box's top-left corner at (originX, originY) of the target,
    // clipped to the target.
    void Draw(const SPixelTarget& target, int32_t originX, int32_t originY, const STextFill& fill) const;

private:
    friend class CFont;
    SInkBounds ink;
    std::vector<uint8_t> coverage; // ink.width x ink.height
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t lineCount = 0;
};

// How a font size is meant.
enum class EFontSizeUnit
{
    Em,   // the em square is this many pixels
    Cell, // ascent plus descent is this many pixels
};

struct STextLayoutOptions
{
    int32_t boxWidth = 2048;  // layout box, pixels
    int32_t boxHeight = 2048; // lines starting below it are dropped
    int32_t alignment = kTextAlignNear;
    bool antiAlias = false; // grey-level glyphs; otherwise one-bit glyphs
    bool wrap = true;       // break a line at spaces (or anywhere) to keep it inside the box width
};

// One font: a face of a family at a size and style.
class CFont
{
public:
    CFont();
    ~CFont();
    CFont(CFont&&) noexcept;
    CFont& operator=(CFont&&) noexcept;

    // Finds the family in the collection (when given) and then among the system families, and picks
    // the face nearest the style; bold and italic the face lacks are synthesised. False when the
    // family is found nowhere or the size is not between 1 and 4096 pixels.
    bool Create(const std::string& family, const CFontCollection* collection, float sizePixels, int32_t style,
                EFontSizeUnit unit = EFontSizeUnit::Em);
    // Changes the size of a created font. False when the size is refused.
    bool SetSize(float sizePixels, EFontSizeUnit unit = EFontSizeUnit::Em);
    void Release();

    bool IsValid() const { return state != nullptr; }
    // The chosen face's family name ("" when not valid).
    std::string FamilyName() const;
    int32_t Style() const;
    // True when the font maps the character to a glyph of its own (not the missing-glyph box).
    bool HasGlyph(char32_t character) const;

    // Lays the text out. '\n', '\r' and "\r\n" break lines. False when the font is not valid.
    bool Layout(const std::u32string& text, const STextLayoutOptions& options, CTextLayout& layout) const;

private:
    std::unique_ptr<SFontState> state;
};

// The font file that stands in for a system family ("Arial" gives Liberation Sans), for the given
// style; "" when none is installed.
std::string FindSystemFontFile(const std::string& family, int32_t style);
