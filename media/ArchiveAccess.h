// Archive access: reading one member of the password-protected media archive ("data.qpk") whole into
// memory through the RAR extraction library, looking up picture regions in texture packs (".tid"
// index files, loose or inside an archive), and the media archive password, which is cabinet option
// "12" rather than anything built into the program.
//
// Called by the media library's name resolution and loaders (pictures, meshes, sounds) and by the
// presentation's image loader. Free of images and nodes; one lookup at a time per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum EExtractResult : int32_t
{
    EXTRACT_OK = 0,          // the member was found and its bytes checked out
    EXTRACT_NOT_FOUND = 1,   // no member of that name (the archive read cleanly)
    EXTRACT_OPEN_FAILED = 2, // the archive cannot be opened (missing, not RAR)
    EXTRACT_BAD_DATA = 3,    // damaged headers, a wrong password, or a member failing its CRC
    EXTRACT_NO_MEMORY = 4,   // the member is too large to hold in memory
};

// Reads the first member whose stored name equals `memberName` over the stored name's length,
// compared without regard to ASCII case (so the member "card" answers a request for "card.3ds"),
// into `bytes`, followed by `spareZeroBytes` zero bytes (a text reader asks for one). Folder entries
// never match. `password` may be empty. On any result but EXTRACT_OK `bytes` is left empty.
EExtractResult ExtractMember(const char* archiveName, const char* password, const char* memberName,
                             std::vector<uint8_t>& bytes, size_t spareZeroBytes = 0);

// The names of the archive's members (folders left out), in archive order. False when the archive
// cannot be opened or its headers cannot be read (a wrong password for encrypted headers).
bool ListMembers(const char* archiveName, const char* password, std::vector<std::string>& names);

// The same over an archive image in memory.
EExtractResult ExtractMemberFromImage(const uint8_t* image, size_t imageSize, const char* password,
                                      const char* memberName, std::vector<uint8_t>& bytes,
                                      size_t spareZeroBytes = 0);

// One entry of a texture pack: the region of a picture holding one image.
struct STexturePackRegion
{
    std::string packName;    // the pack file as named, ".tid" included (at most 259 characters)
    std::string entryName;   // the entry asked for
    std::string pictureName; // the picture to load: "<default archive>::<picture>" when the pack came
                             // from an archive, else the picture file name alone
    int32_t left = 0;        // pixels
    int32_t top = 0;         // pixels
    int32_t right = 0;       // pixels, exclusive (width = right - left)
    int32_t bottom = 0;      // pixels, exclusive (height = bottom - top)
    bool rotated = false;    // the region is stored turned: show it rotated by 270 degrees
};

// Finds the line of `entryName` in a pack's text (the first line beginning with the entry name,
// compared without regard to ASCII case over the entry name's length) and parses its fields:
// entry, picture file, left, top, right, bottom, four unused numbers, rotated flag, separated by
// runs of spaces, commas and tabs. The entry field spans the entry name, spaces included, and runs
// on to the next separator. pictureName receives the picture file name as written. False
// when no line matches or the matching line is malformed (missing or non-numeric fields, an empty
// or inverted region).
bool FindPackEntry(const char* text, size_t textSize, const char* entryName, STexturePackRegion& region);

// Looks up "<pack>.tid>><entry>" (separator ".tid>>" or ".TID>>"). The pack is read as a loose file
// when one exists; otherwise from an archive: "<archive>.qpk::<member>.tid" names it, else it is a
// member of `defaultArchive`, read with `password`. False when the name has no separator, the pack
// cannot be read or holds no such entry. The last index read from an archive is kept and used again
// while that archive file stays the same (same file, size and modification time).
bool FindPackRegion(const char* resourceName, const char* defaultArchive, const char* password,
                    STexturePackRegion& region);

// The media archive password: the text of cabinet option "12" (up to its first zero byte, at most
// 519 characters); empty when the option is absent.
std::string MediaArchivePassword();
