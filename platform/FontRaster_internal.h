// FreeType details shared by the FontRaster sources; included only inside platform/.
#pragma once

#include "platform/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The process's FreeType library. Faces hold a reference so that the library outlives them whatever
// the order of destruction at exit. FreeType wants face creation and release serialised per library.
struct SFreeTypeLibrary
{
    FT_Library library = nullptr;
    std::mutex mutex;
    ~SFreeTypeLibrary();
};
std::shared_ptr<SFreeTypeLibrary> SharedFreeType();

// One face of a font file as found when it was added.
struct SFontFace
{
    std::shared_ptr<const std::vector<uint8_t>> bytes; // the whole font file
    long faceIndex = 0;                                // face inside a collection file
    std::string family;                                // primary family name
    std::vector<std::string> names;                    // every family name the font gives
    bool bold = false;
    bool italic = false;
};

// Case-insensitive (ASCII) comparison of family names.
bool SameFamilyName(const std::string& a, const std::string& b);
