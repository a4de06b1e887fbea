// Font collections, system families and font creation on FreeType. Layout and drawing are in
// FontRaster_layout.cpp.
#include "platform/FontRaster_state.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <cstdio>
#include <map>

// Turns font files into face records, groups the records into families that can be searched by
// name, and opens a sized FreeType face for a font. Bytes from a file or from memory go through
// OpenFaces, which notes names and style flags and closes the FreeType face again; CFont::Create
// later picks one record and reopens its face from the same bytes. When a collection gives no
// match, a fixed table of installed files is searched, and their bytes are cached. Faces are
// opened and closed under the one library's mutex, which is not recursive, so it must not be held
// when OpenFaces is called.
SFreeTypeLibrary::~SFreeTypeLibrary()
{
    if (library)
        FT_Done_FreeType(library);
}

// The static is built once, on the first call, even when several threads arrive together. A failed
// start still yields an object, with library null: callers can take its mutex, OpenFaces returns
// no faces, and the start is not tried again.
std::shared_ptr<SFreeTypeLibrary> SharedFreeType()
{
    static std::shared_ptr<SFreeTypeLibrary> instance = []
    {
        auto created = std::make_shared<SFreeTypeLibrary>();
        if (FT_Init_FreeType(&created->library) != 0)
            created->library = nullptr;
        return created;
    }();
    return instance;
}

// Only A to Z are folded, so "ARIAL" equals "arial", while the bytes of accented UTF-8 letters
// must match exactly. The length check lets one index run over both strings.
bool SameFamilyName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
    {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Font files
// ---------------------------------------------------------------------------------------------

// Font files larger than this are refused: no real font comes near it.
static const size_t kMaxFontFileBytes = size_t(64) << 20;
// Faces read from one collection file at most.
static const long kMaxFacesPerFile = 64;

static bool ReadFontFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(file) : -1;
    // A failed ftell gives -1 and falls out at length > 0. The size is checked before the buffer
    // is resized, so an oversized file costs no allocation, and the seek back is needed because
    // the length was measured at the end.
    ok = ok && length > 0 && size_t(length) <= kMaxFontFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(size_t(length));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok)
        bytes.clear();
    return ok;
}

// UTF-8 from the name table's UTF-16BE (Unicode and Microsoft platforms) or single-byte (Macintosh)
// strings; characters outside the basic plane are kept as their surrogate halves' replacement.
static std::string DecodeSfntName(const FT_SfntName& name)
{
    std::string text;
    auto append = [&text](uint32_t c)
    {
        if (c < 0x80)
            text += char(c);
        else if (c < 0x800)
        {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
        else
        {
            // Three bytes are the longest form needed, as both callers pass at most 16 bits:
            // U+20AC becomes 0xE2 0x82 0xAC.
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    };
    if (name.platform_id == TT_PLATFORM_APPLE_UNICODE || name.platform_id == TT_PLATFORM_MICROSOFT)
    {
        // The string has no terminating zero, so string_len bounds the loop; an odd last byte has
        // no partner and is ignored.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
        {
            uint32_t c = (uint32_t(name.string[i]) << 8) | name.string[i + 1];
            // Surrogate codes are not valid in UTF-8, so each half becomes U+FFFD and a character
            // outside the basic plane yields two of them.
            append(c >= 0xD800 && c < 0xE000 ? 0xFFFD : c);
        }
    }
    else
    {
        for (FT_UInt i = 0; i < name.string_len; i++)
            append(name.string[i]);
    }
    return text;
}

// Family names of an open face: the Windows English family name first (what a Windows program
// calls the family), then every other family and typographic-family name, then FreeType's own.
static void ReadFamilyNames(FT_Face face, SFontFace& out)
{
    std::string windowsEnglish;
    FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count && i < 1024; i++)
    {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0)
            continue;
        if (name.name_id != TT_NAME_ID_FONT_FAMILY && name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY)
            continue;
        std::string text = DecodeSfntName(name);
        if (text.empty())
            continue;
        // Kept apart from names because records arrive in table order and another language may
        // come first. The first match wins.
        if (name.name_id == TT_NAME_ID_FONT_FAMILY && name.platform_id == TT_PLATFORM_MICROSOFT &&
            name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES && windowsEnglish.empty())
            windowsEnglish = text;
        bool known = false;
        for (const std::string& existing : out.names)
            known = known || SameFamilyName(existing, text);
        if (!known)
            out.names.push_back(text);
    }
    if (face->family_name && face->family_name[0])
    {
        std::string text = face->family_name;
        bool known = false;
        for (const std::string& existing : out.names)
            known = known || SameFamilyName(existing, text);
        if (!known)
            out.names.push_back(text);
    }
    // family is empty only when names is. Otherwise it matches an entry of names, case ignored, so
    // FindFamily can find a face by its own family name.
    out.family =
        !windowsEnglish.empty() ? windowsEnglish : (out.names.empty() ? std::string() : out.names[0]);
}

// Opens every usable face of a font file held in memory.
static std::vector<std::shared_ptr<const SFontFace>>
OpenFaces(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    std::vector<std::shared_ptr<const SFontFace>> result;
    std::shared_ptr<SFreeTypeLibrary> freeType = SharedFreeType();
    if (!freeType->library || bytes->empty())
        return result;
    std::lock_guard<std::mutex> lock(freeType->mutex);
    // One pass is assumed until the first open face reports num_faces: a plain font stays at 1, a
    // collection file of 4 faces raises it to 4.
    long faceCount = 1;
    for (long index = 0; index < faceCount && index < kMaxFacesPerFile; index++)
    {
        FT_Face face = nullptr;
        // A face that fails to open ends the scan, but those already found are kept.
        if (FT_New_Memory_Face(freeType->library, bytes->data(), FT_Long(bytes->size()), index, &face) != 0)
            break;
        faceCount = face->num_faces;
        if (FT_IS_SFNT(face) && FT_IS_SCALABLE(face))
        {
            auto entry = std::make_shared<SFontFace>();
            // Faces of one file share this buffer. FT_New_Memory_Face reads from it without
            // copying, so it must outlive any FreeType face opened on it.
            entry->bytes = bytes;
            entry->faceIndex = index;
            entry->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            entry->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            ReadFamilyNames(face, *entry);
            if (!entry->family.empty())
                result.push_back(entry);
        }
        FT_Done_Face(face);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Collections
// ---------------------------------------------------------------------------------------------

CFontCollection::CFontCollection() = default;
CFontCollection::~CFontCollection() = default;

bool CFontCollection::AddFontFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!ReadFontFile(path, bytes))
        return false;
    return AddFontMemory(bytes.data(), bytes.size());
}

// Both lists are touched only after OpenFaces has found a usable face, so a refusal leaves them as
// they were. Adding the same font twice repeats its faces but not its family name.
bool CFontCollection::AddFontMemory(const uint8_t* data, size_t size)
{
    if (!data || size == 0 || size > kMaxFontFileBytes)
        return false;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::vector<std::shared_ptr<const SFontFace>> added = OpenFaces(bytes);
    if (added.empty())
        return false;
    for (const auto& face : added)
    {
        faces.push_back(face);
        bool known = false;
        // A regular and a bold file of one family give two entries in faces but one in families,
        // so an index into one list does not fit the other.
        for (const std::string& family : families)
            known = known || SameFamilyName(family, face->family);
        if (!known)
            families.push_back(face->family);
    }
    return true;
}

// Fonts already created keep working, since each holds its own shared reference to its face record
// and through it to the file's bytes.
void CFontCollection::Clear()
{
    faces.clear();
    families.clear();
}

std::string CFontCollection::FamilyName(int32_t index) const
{
    if (index < 0 || size_t(index) >= families.size())
        return std::string();
    return families[size_t(index)];
}

// Checks all the names of each face, so it can be true for a name that FamilyName gives for no
// index.
bool CFontCollection::HasFamily(const std::string& family) const
{
    return !FindFamily(family).empty();
}

std::vector<std::shared_ptr<const SFontFace>> CFontCollection::FindFamily(const std::string& family) const
{
    std::vector<std::shared_ptr<const SFontFace>> found;
    for (const auto& face : faces)
    {
        for (const std::string& name : face->names)
        {
            if (SameFamilyName(name, family))
            {
                found.push_back(face);
                // One matching name is enough; going on could add the same face twice.
                break;
            }
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// System families
// ---------------------------------------------------------------------------------------------

namespace
{
// A system family and its files for regular, bold, italic and bold italic ("" when absent).
struct SSystemFamily
{
    const char* family;
    // The index adds 1 for bold and 2 for italic, so 3 is bold italic.
    const char* files[4];
};

const SSystemFamily systemFamilies[] = {
    // Windows families by their metric-compatible stand-ins
    {"Arial",
     {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
      "LiberationSans-BoldItalic.ttf"}},
    {"Times New Roman",
     {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
      "LiberationSerif-BoldItalic.ttf"}},
    {"Courier New",
     {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf",
      "LiberationMono-BoldItalic.ttf"}},
    // the installed families under their own names
    {"Liberation Sans",
     {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
      "LiberationSans-BoldItalic.ttf"}},
    {"Liberation Serif",
     {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf",
      "LiberationSerif-BoldItalic.ttf"}},
    {"Liberation Mono",
     {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf",
      "LiberationMono-BoldItalic.ttf"}},
    {"DejaVu Sans",
     {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"}},
    {"DejaVu Serif",
     {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"}},
    {"DejaVu Sans Mono",
     {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf",
      "DejaVuSansMono-BoldOblique.ttf"}},
};

// Tried in this order, the first readable file winning. Each entry needs its closing slash because
// the file name is appended directly.
const char* const systemFontFolders[] = {
    "/usr/share/fonts/truetype/liberation/",
    "/usr/share/fonts/truetype/liberation2/",
    "/usr/share/fonts/truetype/dejavu/",
};

bool FileReadable(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

std::string FindInstalledFile(const char* name)
{
    for (const char* folder : systemFontFolders)
    {
        std::string path = std::string(folder) + name;
        if (FileReadable(path))
            return path;
    }
    return std::string();
}

// System font files are read once and kept.
std::shared_ptr<const std::vector<uint8_t>> SystemFontBytes(const std::string& path)
{
    static std::mutex cacheMutex;
    static std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> cache;
    // Held during the file read too, so two threads asking for one path do not both load it.
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = cache.find(path);
    if (found != cache.end())
        return found->second;
    std::vector<uint8_t> bytes;
    // A failure is not cached, so a later call tries the file again.
    if (!ReadFontFile(path, bytes))
        return nullptr;
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    cache[path] = shared;
    return shared;
}
} // namespace

std::string FindSystemFontFile(const std::string& family, int32_t style)
{
    // Style 7 (bold, italic, underline) gives 1 + 2 = 3; underline and strike-out have no say in
    // the file.
    int32_t wanted = ((style & kFontStyleBold) ? 1 : 0) + ((style & kFontStyleItalic) ? 2 : 0);
    for (const SSystemFamily& entry : systemFamilies)
    {
        if (!SameFamilyName(entry.family, family))
            continue;
        // the exact style first, then regular (the rest is synthesised)
        std::string path = FindInstalledFile(entry.files[wanted]);
        if (path.empty() && wanted != 0)
            path = FindInstalledFile(entry.files[0]);
        // A matching family ends the search even when neither file was found; the empty path then
        // reports it as not installed.
        return path;
    }
    return std::string();
}

// ---------------------------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------------------------

SFontState::~SFontState()
{
    // The face has to go before the library reference and the font bytes it reads. Members are
    // destroyed after this body, so both still exist here.
    if (face)
    {
        std::lock_guard<std::mutex> lock(freeType->mutex);
        FT_Done_Face(face);
    }
}

CFont::CFont() = default;
// Defined here, where SFontState is complete, because unique_ptr needs the full type to delete it.
CFont::~CFont() = default;
CFont::CFont(CFont&&) noexcept = default;
CFont& CFont::operator=(CFont&&) noexcept = default;

void CFont::Release()
{
    state.reset();
}

// The face of the family nearest the wanted style: exact, then the same slant, then any.
static std::shared_ptr<const SFontFace>
NearestStyle(const std::vector<std::shared_ptr<const SFontFace>>& faces, bool bold, bool italic)
{
    for (const auto& face : faces)
        if (face->bold == bold && face->italic == italic)
            return face;
    // Prefers a face that lacks weight, since bold can be synthesised. A bold italic request with
    // only Regular, Bold and Italic present gets Italic here.
    for (const auto& face : faces)
        if (face->italic == italic && !face->bold)
            return face;
    for (const auto& face : faces)
        if (!face->bold && !face->italic)
            return face;
    return faces.empty() ? nullptr : faces[0];
}

// The old state is dropped before anything is checked, so any failure leaves the font invalid.
// System families are searched only when the collection is null or has no face for the name.
bool CFont::Create(const std::string& family, const CFontCollection* collection, float sizePixels,
                   int32_t style, EFontSizeUnit unit)
{
    state.reset();
    if (family.empty())
        return false;
    bool bold = (style & kFontStyleBold) != 0;
    bool italic = (style & kFontStyleItalic) != 0;

    std::shared_ptr<const SFontFace> chosen;
    if (collection)
        chosen = NearestStyle(collection->FindFamily(family), bold, italic);
    if (!chosen)
    {
        std::string path = FindSystemFontFile(family, style);
        std::shared_ptr<const std::vector<uint8_t>> bytes = path.empty() ? nullptr : SystemFontBytes(path);
        if (bytes)
        {
            std::vector<std::shared_ptr<const SFontFace>> faces = OpenFaces(bytes);
            if (!faces.empty())
                chosen = faces[0];
        }
    }
    if (!chosen)
        return false;

    auto created = std::make_unique<SFontState>();
    created->freeType = SharedFreeType();
    // Keeps the font bytes alive for the face opened below, even after the collection is cleared
    // or destroyed.
    created->source = chosen;
    {
        std::lock_guard<std::mutex> lock(created->freeType->mutex);
        // Each font opens its own face because the size is set on the face; fonts sharing one
        // would resize each other.
        if (FT_New_Memory_Face(created->freeType->library, chosen->bytes->data(),
                               FT_Long(chosen->bytes->size()), chosen->faceIndex, &created->face) != 0)
        {
            created->face = nullptr;
            return false;
        }
    }
    created->style = style;
    // Only what the chosen face lacks is imitated, so a real bold face is not thickened a second
    // time.
    created->synthesiseBold = bold && !chosen->bold;
    created->synthesiseItalic = italic && !chosen->italic;
    created->underline = (style & kFontStyleUnderline) != 0;
    created->strikeOut = (style & kFontStyleStrikeOut) != 0;
    FT_Select_Charmap(created->face, FT_ENCODING_UNICODE);
    // SetSize works on state, so the new state must be in place first; a refused size drops it
    // again.
    state = std::move(created);
    if (!SetSize(sizePixels, unit))
    {
        state.reset();
        return false;
    }
    return true;
}

bool CFont::SetSize(float sizePixels, EFontSizeUnit unit)
{
    // The negated range also refuses NaN, for which both comparisons are false.
    if (!state || !(sizePixels >= 1.0f && sizePixels <= 4096.0f))
        return false;
    FT_Size_RequestRec request = {};
    request.type = unit == EFontSizeUnit::Cell ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
    // FreeType counts in 64ths of a pixel: 12.3 pixels become 787 after rounding. A width of 0
    // means the same as the height.
    request.height = FT_Long(sizePixels * 64.0f + 0.5f);
    request.width = 0;
    if (FT_Request_Size(state->face, &request) != 0)
        return false;
    // Recorded only after FreeType accepts the size, so a refusal keeps the earlier value.
    state->sizePixels = sizePixels;
    return true;
}

std::string CFont::FamilyName() const
{
    return state ? state->source->family : std::string();
}

int32_t CFont::Style() const
{
    // The style as requested, including bits that are synthesised rather than present in the face.
    return state ? state->style : 0;
}

bool CFont::HasGlyph(char32_t character) const
{
    // FreeType answers glyph index 0 for a character the font does not map.
    return state && FT_Get_Char_Index(state->face, FT_ULong(character)) != 0;
}
