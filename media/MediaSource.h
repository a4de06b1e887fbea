// Where a picture or model comes from once its resource name is resolved: a file name the 3D
// engine's file system opens, optionally with the file's bytes already read (an archive member),
// and for texture-pack entries the region of the picture and whether it is stored turned.
//
// The engine installs the full name resolution (texture-pack lookup included) in `mediaResolver`;
// until it does, names resolve through CMediaLibrary::ResolveForLoad and texture-pack names do not
// resolve. Images and nodes call ResolveMedia for every load.
#pragma once

#include "app/DisplayItem.h"

#include <cstdint>
#include <string>
#include <vector>

struct SMediaSource
{
    std::string fileName;      // the name the 3D engine opens (also its texture-cache name)
    std::vector<uint8_t> data; // the file's bytes when already read; empty = open fileName
    bool isPackRegion = false; // a texture-pack entry: only `region` of the picture is used
    SPixelRect region;         // pack region, picture pixels
    bool turned = false;       // the region is stored a quarter turn clockwise (shown with 270)
};

// Resolves a resource name for loading (archive password as given to the loader). False when
// the name cannot be resolved.
using MediaResolver = bool (*)(const char* name, const char* password, SMediaSource& source);
extern MediaResolver mediaResolver;

// Calls mediaResolver, or without one resolves the name through the media library's
// ResolveForLoad (loose file or archive member; pack names are refused).
bool ResolveMedia(const char* name, const char* password, SMediaSource& source);

// True when `text` contains `part`, compared without regard to case.
bool ContainsNoCase(const char* text, const char* part);
