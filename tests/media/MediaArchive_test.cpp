// The built media archive read the way the game reads it: every file the game's media table names
// is a member of data.qpk (or an entry of its texture pack) under the media password, the pictures
// decode, the models load through the 3D engine from the archive together with their textures, the
// sounds load through the sound class and the font prints. Each test runs in an empty scratch
// folder, so nothing can come from a loose copy; the tests skip when the media set was not built.
#include "app/SafeFile.h"
#include "screens/MediaTable.h"
#include "media/ArchiveAccess.h"
#include "media/AudioDevice.h"
#include "media/EngineFileReader.h"
#include "media/MediaLibrary.h"
#include "media/Sound.h"
#include "media/SoundData.h"
#include "media/Text2D.h"
#include "platform/AudioOut.h"
#include "platform/IrrlichtHeaders.h"
#include "tests/support/BuiltMediaSet.h"
#include "tests/media/MemoryCanvas.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using BuiltMediaSet::ReadBytes;
const fs::path kMediaFolder = BuiltMediaSet::Folder();
const std::string kArchive = BuiltMediaSet::Archive().string();
const fs::path kStage = BuiltMediaSet::Stage();
const char* const kPackSeparator = ".tid>>";

// The files the media table names, by what the game makes of them.
struct STableFiles
{
    std::set<std::string> pictures;    // archive members loaded as pictures
    std::set<std::string> models;      // archive members loaded as meshes
    std::set<std::string> sounds;      // archive members loaded as sounds
    std::set<std::string> fonts;       // archive members holding fonts
    std::set<std::string> packEntries; // "Texpack.tid>>entry" names
    std::vector<const SMediaEntry*> soundRows;
};

// The file part of a row the way the library reads it: ".image" names no file, a 3D rectangle
// names its picture (lower-cased, cut at ".rectangle3d"), a font names "file::family".
STableFiles CollectTableFiles()
{
    STableFiles files;
    for (const SMediaEntry* row = gameMediaTable; row->name && row->name[0]; ++row)
    {
        const std::string file = row->file;
        if (file.find(kPackSeparator) != std::string::npos)
        {
            files.packEntries.insert(file);
            continue;
        }
        switch (CMediaLibrary::KindOf(row->file))
        {
            case MEDIA_IMAGE:
                if (file != ".image")
                    files.pictures.insert(file);
                break;
            case MEDIA_RECTANGLE3D:
            {
                std::string picture = file;
                std::transform(picture.begin(), picture.end(), picture.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                files.pictures.insert(picture.substr(0, picture.find(".rectangle3d")));
                break;
            }
            case MEDIA_MODEL:
                files.models.insert(file);
                break;
            case MEDIA_SOUND:
                files.sounds.insert(file);
                files.soundRows.push_back(row);
                break;
            case MEDIA_TEXT:
                files.fonts.insert(file.substr(0, file.find("::")));
                break;
            default:
                ADD_FAILURE() << "row " << row->name << " names " << file << ", which the game cannot load";
        }
    }
    return files;
}

// Picture members of the set: the ones the manifest lists as members of data.qpk.
std::vector<std::string> ManifestPictureMembers()
{
    std::vector<std::string> names;
    std::ifstream in(TIDEWICK_SOURCE_DIR "/assets/manifest.txt");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::string name, where, kind;
        std::istringstream fields(line);
        std::getline(fields, name, '\t');
        std::getline(fields, where, '\t');
        std::getline(fields, kind, '\t');
        if (where == "qpk" && kind == "image")
            names.push_back(name);
    }
    return names;
}

// A 3D engine device with no window: its file system, image loaders and scene manager.
irr::IrrlichtDevice* CreateQuietDevice()
{
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(parameters);
}

irr::video::IImage* DecodePicture(irr::video::IVideoDriver* driver, irr::io::IFileSystem* fileSystem,
                                  std::vector<uint8_t>& bytes, const std::string& name)
{
    irr::io::IReadFile* file =
        fileSystem->createMemoryReadFile(bytes.data(), irr::s32(bytes.size()), name.c_str(), false);
    if (!file)
        return nullptr;
    irr::video::IImage* image = driver->createImageFromFile(file);
    file->drop();
    return image;
}

class MediaSetArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!BuiltMediaSet::Available(password))
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        files = CollectTableFiles();
        // the table is read at all: its well-known names are there
        ASSERT_TRUE(files.models.count("card.3ds"));
        ASSERT_TRUE(files.sounds.count("Drum and Bass.wav"));
        ASSERT_TRUE(files.pictures.count("card glow.tga"));
        ASSERT_TRUE(files.fonts.count("BOINKN.TTF"));
        ASSERT_TRUE(files.packEntries.count("Texpack.tid>>Timer.tga"));
    }

    void TearDown() override
    {
        CReadFile_SetRARArchiveFilenameAndPassword("", "");
        mediaLibrary.SetDefaultArchive("");
        mediaLibrary.SetArchivePassword("");
        mediaLibrary.creators = SMediaCreators();
        SetSoundArchiveLookup(nullptr);
        SetTextFileReader(nullptr);
        audioDevice.Stop();
    }

    // Points the media library at the built archive the way the engine run does.
    void UseArchiveLikeTheGame()
    {
        mediaLibrary.SetDefaultArchive(kArchive.c_str());
        mediaLibrary.SetArchivePassword(password.c_str());
        InstallMediaCreators(mediaLibrary);
    }

    CScratchFolder scratch; // an empty current folder: no loose copies
    std::string password;
    STableFiles files;
};

// Every archive member the table names is there under the password, byte for byte the staged
// file, and the engine file reader opens it by the name the library resolves; without the
// password nothing comes out.
TEST_F(MediaSetArchive, EveryTableFileIsAMemberUnderThePassword)
{
    std::set<std::string> members;
    for (const std::set<std::string>* set : {&files.pictures, &files.models, &files.sounds, &files.fonts})
        members.insert(set->begin(), set->end());
    for (const std::string& member : members)
    {
        SCOPED_TRACE(member);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(ExtractMember(kArchive.c_str(), password.c_str(), member.c_str(), bytes), EXTRACT_OK);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == ReadBytes(kStage / "qpk" / member)) << "differs from the staged file";
    }
    // the library's name resolution for the engine's loaders selects the default archive, and the
    // engine file reader then opens the member
    mediaLibrary.SetDefaultArchive(kArchive.c_str());
    mediaLibrary.SetArchivePassword(password.c_str());
    for (const std::set<std::string>* set : {&files.pictures, &files.models, &files.sounds})
    {
        for (const std::string& member : *set)
        {
            SCOPED_TRACE(member);
            EXPECT_EQ(std::string(mediaLibrary.ResolveForLoad(member.c_str())), member);
            EXPECT_TRUE(EngineFileReader::ArchiveMode());
            EXPECT_EQ(std::string(EngineFileReader::ArchiveName()), kArchive);
            irr::io::IReadFile* file = EngineFileReader::Open(member);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(uintmax_t(file->getSize()), fs::file_size(kStage / "qpk" / member));
            file->drop();
        }
    }
    std::vector<uint8_t> bytes;
    EXPECT_NE(ExtractMember(kArchive.c_str(), "", "card.3ds", bytes), EXTRACT_OK) << "no password needed";
    EXPECT_NE(ExtractMember(kArchive.c_str(), (password + "x").c_str(), "card.3ds", bytes), EXTRACT_OK)
        << "a wrong password is taken";
    EXPECT_TRUE(bytes.empty());
}

// Every "Texpack.tid>>" entry of the table is found in the pack inside the archive; its region lies
// inside the atlas picture and holds the entry's own picture (a quarter turn when rotated).
TEST_F(MediaSetArchive, EveryPackEntryIsARegionOfTheAtlasHoldingItsPicture)
{
    irr::IrrlichtDevice* device = CreateQuietDevice();
    ASSERT_NE(device, nullptr);
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    std::map<std::string, irr::video::IImage*> atlases;
    for (const std::string& name : files.packEntries)
    {
        SCOPED_TRACE(name);
        STexturePackRegion region;
        ASSERT_TRUE(FindPackRegion(name.c_str(), kArchive.c_str(), password.c_str(), region));
        const std::string entry = name.substr(name.find(kPackSeparator) + std::strlen(kPackSeparator));
        EXPECT_EQ(region.entryName, entry);
        const std::string prefix = kArchive + "::";
        ASSERT_EQ(region.pictureName.compare(0, prefix.size(), prefix), 0) << region.pictureName;
        const std::string atlasMember = region.pictureName.substr(prefix.size());
        if (!atlases.count(atlasMember))
        {
            std::vector<uint8_t> bytes;
            ASSERT_EQ(ExtractMember(kArchive.c_str(), password.c_str(), atlasMember.c_str(), bytes),
                      EXTRACT_OK)
                << atlasMember;
            atlases[atlasMember] = DecodePicture(driver, device->getFileSystem(), bytes, atlasMember);
            ASSERT_NE(atlases[atlasMember], nullptr) << atlasMember << " does not decode";
        }
        irr::video::IImage* atlas = atlases[atlasMember];
        const irr::core::dimension2du atlasSize = atlas->getDimension();
        ASSERT_TRUE(region.left >= 0 && region.top >= 0 && region.left < region.right &&
                    region.top < region.bottom && uint32_t(region.right) <= atlasSize.Width &&
                    uint32_t(region.bottom) <= atlasSize.Height)
            << region.left << "," << region.top << "," << region.right << "," << region.bottom << " outside "
            << atlasSize.Width << "x" << atlasSize.Height;

        // the staged picture of the entry, compared pixel by pixel with the region
        irr::video::IImage* picture = driver->createImageFromFile((kStage / "texpack" / entry).c_str());
        ASSERT_NE(picture, nullptr);
        const irr::core::dimension2du size = picture->getDimension();
        const uint32_t width = uint32_t(region.right - region.left),
                       height = uint32_t(region.bottom - region.top);
        if (region.rotated)
        {
            ASSERT_EQ(irr::core::dimension2du(height, width), size);
        }
        else
        {
            ASSERT_EQ(irr::core::dimension2du(width, height), size);
        }
        // a rotated region may be turned either way; one of the two must hold the picture
        bool straight = !region.rotated, clockwise = region.rotated, anticlockwise = region.rotated;
        for (uint32_t y = 0; y < size.Height; ++y)
        {
            for (uint32_t x = 0; x < size.Width; ++x)
            {
                const irr::u32 want = picture->getPixel(x, y).color;
                if (straight)
                    straight =
                        atlas->getPixel(uint32_t(region.left) + x, uint32_t(region.top) + y).color == want;
                if (clockwise)
                    clockwise =
                        atlas->getPixel(uint32_t(region.left) + size.Height - 1 - y, uint32_t(region.top) + x)
                            .color == want;
                if (anticlockwise)
                    anticlockwise =
                        atlas->getPixel(uint32_t(region.left) + y, uint32_t(region.top) + size.Width - 1 - x)
                            .color == want;
            }
        }
        EXPECT_TRUE(straight || clockwise || anticlockwise)
            << "the region does not hold the picture of " << entry;
        picture->drop();
    }
    for (auto& atlas : atlases)
        atlas.second->drop();
    device->drop();
}

// Every picture member of the set decodes from its archive bytes with the engine's image loaders:
// the table's own pictures and the textures the models name.
TEST_F(MediaSetArchive, EveryPictureMemberDecodes)
{
    irr::IrrlichtDevice* device = CreateQuietDevice();
    ASSERT_NE(device, nullptr);
    std::set<std::string> pictures = files.pictures;
    for (const std::string& name : ManifestPictureMembers())
        pictures.insert(name);
    ASSERT_GT(pictures.size(), files.pictures.size());
    for (const std::string& name : pictures)
    {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(ExtractMember(kArchive.c_str(), password.c_str(), name.c_str(), bytes), EXTRACT_OK);
        irr::video::IImage* image =
            DecodePicture(device->getVideoDriver(), device->getFileSystem(), bytes, name);
        ASSERT_NE(image, nullptr) << "does not decode";
        EXPECT_GT(image->getDimension().Width, 0u);
        EXPECT_GT(image->getDimension().Height, 0u);
        image->drop();
    }
    device->drop();
}

// Texture names of a mesh's materials, file part only; empty for an untextured buffer.
std::vector<std::string> TextureNames(irr::scene::IMesh* mesh)
{
    std::vector<std::string> names;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
    {
        irr::video::ITexture* texture = mesh->getMeshBuffer(i)->getMaterial().getTexture(0);
        names.push_back(texture ? fs::path(texture->getName().getPath().c_str()).filename().string() : "");
    }
    return names;
}

// A file system that records the archives added to it and, unlike the engine's own (which takes
// over the caller's reference), keeps one reference of its own, so that the count of an added
// archive shows whether its creator left it a reference.
class CRecordingFileSystem final : public irr::io::IFileSystem
{
public:
    explicit CRecordingFileSystem(irr::io::IFileSystem* real) : real(real) {}
    ~CRecordingFileSystem() override
    {
        for (irr::io::IFileArchive* archive : added)
            archive->drop();
    }

    bool addFileArchive(irr::io::IFileArchive* archive) override
    {
        archive->grab();
        added.push_back(archive);
        return true;
    }
    irr::io::IFileList* createEmptyFileList(const irr::io::path& path, bool ignoreCase,
                                            bool ignorePaths) override
    {
        return real->createEmptyFileList(path, ignoreCase, ignorePaths);
    }

    // nothing else is needed by an attach
    irr::io::IReadFile* createAndOpenFile(const irr::io::path&) override { return nullptr; }
    irr::io::IReadFile* createMemoryReadFile(void*, irr::s32, const irr::io::path&, bool) override
    {
        return nullptr;
    }
    irr::io::IReadFile* createLimitReadFile(const irr::io::path&, irr::io::IReadFile*, long, long) override
    {
        return nullptr;
    }
    irr::io::IWriteFile* createMemoryWriteFile(void*, irr::s32, const irr::io::path&, bool) override
    {
        return nullptr;
    }
    irr::io::IWriteFile* createAndWriteFile(const irr::io::path&, bool) override { return nullptr; }
    bool addFileArchive(const irr::io::path&, bool, bool, irr::io::E_FILE_ARCHIVE_TYPE,
                        const irr::core::stringc&, irr::io::IFileArchive**) override
    {
        return false;
    }
    bool addFileArchive(irr::io::IReadFile*, bool, bool, irr::io::E_FILE_ARCHIVE_TYPE,
                        const irr::core::stringc&, irr::io::IFileArchive**) override
    {
        return false;
    }
    irr::u32 getFileArchiveCount() const override { return irr::u32(added.size()); }
    bool removeFileArchive(irr::u32) override { return false; }
    bool removeFileArchive(const irr::io::path&) override { return false; }
    bool removeFileArchive(const irr::io::IFileArchive*) override { return false; }
    bool moveFileArchive(irr::u32, irr::s32) override { return false; }
    irr::io::IFileArchive* getFileArchive(irr::u32 index) override { return added[index]; }
    void addArchiveLoader(irr::io::IArchiveLoader*) override {}
    irr::u32 getArchiveLoaderCount() const override { return 0; }
    irr::io::IArchiveLoader* getArchiveLoader(irr::u32) const override { return nullptr; }
    const irr::io::path& getWorkingDirectory() override { return noPath; }
    bool changeWorkingDirectoryTo(const irr::io::path&) override { return false; }
    irr::io::path getAbsolutePath(const irr::io::path& filename) const override { return filename; }
    irr::io::path getFileDir(const irr::io::path& filename) const override { return filename; }
    irr::io::path getFileBasename(const irr::io::path& filename, bool) const override { return filename; }
    irr::io::path& flattenFilename(irr::io::path& directory, const irr::io::path&) const override
    {
        return directory;
    }
    irr::io::path getRelativeFilename(const irr::io::path& filename, const irr::io::path&) const override
    {
        return filename;
    }
    irr::io::IFileList* createFileList() override { return nullptr; }
    irr::io::EFileSystemType setFileListSystem(irr::io::EFileSystemType type) override { return type; }
    bool existFile(const irr::io::path&) const override { return false; }
    irr::io::IXMLReader* createXMLReader(const irr::io::path&) override { return nullptr; }
    irr::io::IXMLReader* createXMLReader(irr::io::IReadFile*) override { return nullptr; }
    irr::io::IXMLReaderUTF8* createXMLReaderUTF8(const irr::io::path&) override { return nullptr; }
    irr::io::IXMLReaderUTF8* createXMLReaderUTF8(irr::io::IReadFile*) override { return nullptr; }
    irr::io::IXMLWriter* createXMLWriter(const irr::io::path&) override { return nullptr; }
    irr::io::IXMLWriter* createXMLWriter(irr::io::IWriteFile*) override { return nullptr; }
    irr::io::IAttributes* createEmptyAttributes(irr::video::IVideoDriver*) override { return nullptr; }

    std::vector<irr::io::IFileArchive*> added;

private:
    irr::io::IFileSystem* real;
    irr::io::path noPath;
};

// True when EngineFileReader::Attach leaves the file system a reference of the archive it adds:
// the engine's addFileArchive does not grab, it drops the archive when the file system goes.
bool AttachLeavesItsArchiveAReference(irr::io::IFileSystem* real)
{
    CRecordingFileSystem* recorder = new CRecordingFileSystem(real);
    EngineFileReader::Attach(recorder);
    const bool kept = recorder->added.size() == 1 && recorder->added[0]->getReferenceCount() == 2;
    if (kept)
        recorder->added[0]->drop(); // the reference Attach handed over
    recorder->drop();
    return kept;
}

// The engine file reader's archive as the test's own, correctly owned archive object: it lets the
// model check run while Attach is at fault (see AttachLeavesItsArchiveAReference).
class CReaderArchive final : public irr::io::IFileArchive
{
public:
    explicit CReaderArchive(irr::io::IFileSystem* fileSystem)
        : fileList(fileSystem->createEmptyFileList("", true, true))
    {
    }
    ~CReaderArchive() override { fileList->drop(); }
    irr::io::IReadFile* createAndOpenFile(const irr::io::path& filename) override
    {
        return EngineFileReader::Open(filename.c_str());
    }
    irr::io::IReadFile* createAndOpenFile(irr::u32) override { return nullptr; }
    const irr::io::IFileList* getFileList() const override { return fileList; }

private:
    irr::io::IFileList* fileList;
};

// Every model loads through the engine's scene manager from the archive selected for its file
// reader, and the textures its materials name come from the same archive without another call:
// each buffer carries the texture it carries when the engine reads the staged files from disk.
TEST_F(MediaSetArchive, EveryModelLoadsFromTheArchiveWithItsTextures)
{
    irr::IrrlichtDevice* device = CreateQuietDevice();
    ASSERT_NE(device, nullptr);
    irr::scene::ISceneManager* scene = device->getSceneManager();
    // the file system must keep the attached archive: an attach that drops its only reference
    // leaves the engine a freed archive to open every file through
    const bool attachSound = AttachLeavesItsArchiveAReference(device->getFileSystem());
    EXPECT_TRUE(attachSound) << "EngineFileReader::Attach drops the only reference of its archive";
    if (attachSound)
        EngineFileReader::Attach(device->getFileSystem());
    else
        device->getFileSystem()->addFileArchive(new CReaderArchive(device->getFileSystem()));

    // nothing on disk: with archive mode off no model loads
    CReadFile_SetRARArchiveFilenameAndPassword("", "");
    EXPECT_EQ(scene->getMesh("card.3ds"), nullptr) << "card.3ds found outside the archive";

    // what each model's buffers carry when the engine reads the staged files from disk
    std::map<std::string, std::vector<std::string>> onDisk;
    irr::IrrlichtDevice* diskDevice = CreateQuietDevice();
    ASSERT_NE(diskDevice, nullptr);
    for (const std::string& model : files.models)
    {
        irr::scene::IAnimatedMesh* mesh =
            diskDevice->getSceneManager()->getMesh((kStage / "qpk" / model).c_str());
        ASSERT_NE(mesh, nullptr) << model;
        onDisk[model] = TextureNames(mesh->getMesh(0));
    }
    diskDevice->drop();

    CReadFile_SetRARArchiveFilenameAndPassword(kArchive.c_str(), password.c_str());
    for (const std::string& model : files.models)
    {
        SCOPED_TRACE(model);
        irr::scene::IAnimatedMesh* mesh = scene->getMesh(model.c_str());
        ASSERT_NE(mesh, nullptr) << "does not load from the archive";
        EXPECT_TRUE(EngineFileReader::ArchiveMode()) << "archive mode went off";
        const std::vector<std::string> textures = TextureNames(mesh->getMesh(0));
        ASSERT_EQ(textures.size(), onDisk[model].size());
        for (size_t i = 0; i < textures.size(); ++i)
        {
            EXPECT_EQ(textures[i], onDisk[model][i]) << "buffer " << i << " lacks its texture";
            if (textures[i].empty())
                continue;
            EXPECT_FALSE(fs::exists(scratch.File(textures[i]))) << textures[i] << " lies on disk";
            std::vector<uint8_t> bytes;
            EXPECT_EQ(ExtractMember(kArchive.c_str(), password.c_str(), textures[i].c_str(), bytes),
                      EXTRACT_OK)
                << textures[i] << " is not a member";
        }
    }
    // the textures the scene relies on are among them
    auto holds = [&](const std::string& model, const std::string& texture)
    { return std::count(onDisk[model].begin(), onDisk[model].end(), texture) > 0; };
    EXPECT_TRUE(holds("card.3ds", "Card-1.png") && holds("card.3ds", "Card-b.png"));
    EXPECT_TRUE(holds("PokerTable.3ds", "3_A.jpg"));
    EXPECT_TRUE(holds("seabed.x", "seabed.jpg"));
    EXPECT_TRUE(holds("pirateChest.x", "chest.jpg"));
    EXPECT_TRUE(holds("anchor.x", "anchor.jpg"));
    device->drop();
}

// Every sound row loads through the sound class from the media library's default archive.
TEST_F(MediaSetArchive, EverySoundRowLoadsFromTheDefaultArchive)
{
    AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
    ASSERT_TRUE(audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND));
    UseArchiveLikeTheGame();
    for (const SMediaEntry* row : files.soundRows)
    {
        SCOPED_TRACE(std::string(row->name) + " " + row->file);
        CSound sound;
        ASSERT_TRUE(sound.Load(row->file, mediaLibrary.ArchivePassword()));
        EXPECT_EQ(sound.kind, SOUND_WAV);
        EXPECT_TRUE(sound.buffer.IsCreated());
        EXPECT_EQ(sound.format.samplesPerSecond, 44100u);
        EXPECT_EQ(sound.format.bitsPerSample, 16u);
    }
    // the library's own creation path reads the archive as well
    CSound* made = mediaLibrary.creators.createSound("Drum and Bass.wav");
    ASSERT_NE(made, nullptr);
    SMediaObject object;
    object.sound = made;
    mediaLibrary.creators.destroy(object);
    // a sound missing from the archive does not load
    CSound missing;
    EXPECT_FALSE(missing.Load("no such sound.wav", mediaLibrary.ArchivePassword()));
}

// The font member makes a text object that prints a money amount with the pound sign.
TEST_F(MediaSetArchive, FontMemberPrintsAMoneyAmount)
{
    UseArchiveLikeTheGame();
    CText2D text;
    ASSERT_TRUE(text.Create("BOINKN.TTF::Boink LET", 32)) << "the font was not read from the archive";
    CMemoryCanvas canvas;
    ASSERT_TRUE(text.Print(canvas, "\xA3%d.%02d", 12, 50).has_value());
    EXPECT_GT(canvas.Ink(), 100u);
    const int32_t withPound = text.measuredWidth;
    text.Measure("12.50");
    EXPECT_GT(withPound, text.measuredWidth) << "the pound sign takes no room";

    // the same pixels as a text object made from the staged font file: the archive's font was used
    std::vector<uint8_t> fontBytes = ReadBytes(kStage / "qpk" / "BOINKN.TTF");
    CText2D direct;
    ASSERT_TRUE(direct.CreateFromBytes("BOINKN.TTF::Boink LET", fontBytes.data(), fontBytes.size(), 32));
    CMemoryCanvas directCanvas;
    ASSERT_TRUE(direct.Print(directCanvas, "\xA3%d.%02d", 12, 50).has_value());
    EXPECT_EQ(canvas.width, directCanvas.width);
    EXPECT_EQ(canvas.height, directCanvas.height);
    EXPECT_TRUE(canvas.pixels == directCanvas.pixels);
}

} // namespace
