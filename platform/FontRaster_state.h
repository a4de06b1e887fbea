// The state behind a CFont; included only by the FontRaster sources.
#pragma once

#include "platform/FontRaster_internal.h"

struct SFontState
{
    std::shared_ptr<SFreeTypeLibrary> freeType; // keeps the library alive while the face lives
    std::shared_ptr<const SFontFace> source;    // keeps the font bytes alive
    FT_Face face = nullptr;
    float sizePixels = 0; // as requested
    int32_t style = 0;    // style bits asked for
    bool synthesiseBold = false;
    bool synthesiseItalic = false;
    bool underline = false;
    bool strikeOut = false;
    ~SFontState();
};
