// The media library's object creation: the calls into the sound, text, image and node classes
// behind SMediaCreators, and the archive readers those classes use, all resolving names the same
// way: a loose file first, else a member of the named or the default archive.
#include "media/ArchiveAccess.h"
#include "media/MediaLibrary.h"
#include "media/Sound.h"
#include "media/SoundData.h"
#include "media/Text2D.h"

#include <cstring>

namespace
{

// Sounds: `archive` is empty when the name did not say which archive.
ESoundBytes SoundMemberLookup(const std::string& archive, const std::string& member, const char* password,
                              std::vector<uint8_t>& bytes)
{
    std::string archiveName = archive.empty() ? std::string(mediaLibrary.DefaultArchive()) : archive;
    if (archiveName.empty())
        return SOUND_BYTES_NOT_FOUND;
    switch (ExtractMember(mediaLibrary.UnderBaseFolder(archiveName.c_str()).c_str(), password ? password : "",
                          member.c_str(), bytes))
    {
        case EXTRACT_OK:
            return SOUND_BYTES_MEMBER;
        case EXTRACT_BAD_DATA:
            return SOUND_BYTES_BAD_DATA;
        default:
            return SOUND_BYTES_NOT_FOUND;
    }
}

// Font files and fill pictures of text objects that are not loose files: members of the default
// archive.
bool TextMediaLookup(const std::string& fileName, std::vector<uint8_t>& bytes)
{
    const char* archive = mediaLibrary.DefaultArchive();
    if (!archive[0])
        return false;
    return ExtractMember(mediaLibrary.UnderBaseFolder(archive).c_str(), mediaLibrary.ArchivePassword(),
                         fileName.c_str(), bytes) == EXTRACT_OK;
}

CSound* CreateSound(const char* resourceName)
{
    CSound* sound = new CSound;
    if (!sound->Load(resourceName, mediaLibrary.ArchivePassword()))
    {
        delete sound;
        return nullptr;
    }
    return sound;
}

CText2D* CreateText(const char* resourceName, int32_t size)
{
    CText2D* text = new CText2D;
    // a font that cannot be read still gives a text object, printing through the fallbacks
    text->Create(resourceName, size);
    return text;
}

void Destroy(SMediaObject& object)
{
    delete object.sound;
    delete object.text;
    object = SMediaObject();
}

} // namespace

void InstallMediaCreators(CMediaLibrary& library)
{
    SetSoundArchiveLookup(SoundMemberLookup);
    SetTextFileReader(TextMediaLookup);
    library.creators.createSound = CreateSound;
    library.creators.createText = CreateText;
    library.creators.destroy = Destroy;
}
