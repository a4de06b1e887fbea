// The whole game media table loaded the way the scene set-up loads it, with the engine's services
// connected, on a headless software-rendered 3D device and the silent audio output: once from the
// built password archive data.qpk, once from a folder of loose copies of the same files. Every row
// must give its objects: pictures of the right size (texture-pack regions with their size and
// turn, checked against the staged source pictures), model and rectangle nodes, sounds, and text
// objects that really use the game's font. The tests skip when the media set was not built.
#include "game/Engine.h"
#include "app/VideoDevice.h"
#include "screens/MediaTable.h"
#include "media/ArchiveAccess.h"
#include "media/AudioDevice.h"
#include "media/EngineFileReader.h"
#include "media/Image2D.h"
#include "media/MediaLibrary.h"
#include "media/MediaSource.h"
#include "media/Node3D.h"
#include "media/Sound.h"
#include "media/SoundData.h"
#include "media/Text2D.h"
#include "platform/AudioOut.h"
#include "tests/support/BuiltMediaSet.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

using BuiltMediaSet::ReadBytes;
const fs::path kMediaFolder = BuiltMediaSet::Folder();
const fs::path kArchive = BuiltMediaSet::Archive();
const fs::path kStage = BuiltMediaSet::Stage();

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Width and height of a staged TGA picture from its header; false when it is not one.
bool TgaSize(const fs::path& path, int32_t& width, int32_t& height)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    if (bytes.size() < 18)
        return false;
    width = bytes[12] | bytes[13] << 8;
    height = bytes[14] | bytes[15] << 8;
    return width > 0 && height > 0;
}

std::vector<int32_t> progress; // percentages the load reported, in order

class MediaTableLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!BuiltMediaSet::Available(password))
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";

        ConnectEngineServices();
        AudioOut::SelectOutput(AUDIO_OUTPUT_SILENT);
        ASSERT_TRUE(audioDevice.Create(AUDIO_DEVICE_DIRECTSOUND));
        videoDevice.SetBackend(BACKEND_BURNINGS);
        ASSERT_TRUE(videoDevice.CreateSimple(4, 800, 600, 32, false, 0));
        ASSERT_TRUE(videoDevice.Is3D());
    }

    void TearDown() override
    {
        mediaLibrary.SetProgressCallback(nullptr);
        mediaLibrary.Clear();
        mediaLibrary.SetDefaultArchive("");
        mediaLibrary.SetArchivePassword("");
        CReadFile_SetRARArchiveFilenameAndPassword("", "");
        videoDevice.Shutdown();
        videoDevice.SetBackend(BACKEND_FROM_ENVIRONMENT);
        videoDevice.SetOnDeviceCreated(nullptr);
        mediaLibrary.creators = SMediaCreators();
        mediaResolver = nullptr;
        SetSoundArchiveLookup(nullptr);
        SetTextFileReader(nullptr);
        audioDevice.Stop();
    }

    // The width a text object made straight from the staged font file measures for a money
    // amount: a text object that fell back to another font measures differently.
    int32_t FontReferenceWidth()
    {
        std::vector<uint8_t> font = ReadBytes(kStage / "qpk" / "BOINKN.TTF");
        CText2D direct;
        EXPECT_TRUE(direct.CreateFromBytes("BOINKN.TTF::Boink LET", font.data(), font.size(), 32));
        direct.Measure("\xA3%d.%02d", 1234, 50);
        return direct.measuredWidth;
    }

    // Loads the whole table and checks every instance of every row, then the lookup edges.
    void LoadAndCheckWholeTable()
    {
        int32_t total = 0;
        for (const SMediaEntry* row = gameMediaTable; row->name && row->name[0]; ++row)
            total += std::max(row->count, 1);
        ASSERT_EQ(gameMediaTableRows, 102);

        progress.clear();
        mediaLibrary.SetProgressCallback([](int32_t percent) { progress.push_back(percent); });
        const int32_t created = mediaLibrary.Load(gameMediaTable, false);
        EXPECT_EQ(created, total) << "every instance is counted, and no model failed";
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        ASSERT_EQ(int32_t(mediaLibrary.Instances().size()), total);

        const int32_t fontWidth = FontReferenceWidth();
        ASSERT_GT(fontWidth, 0);

        std::map<std::string, int32_t> nextIndex; // per row name, across rows of the same name
        size_t record = 0;
        for (const SMediaEntry* row = gameMediaTable; row->name && row->name[0]; ++row)
        {
            const std::string file = row->file;
            const int32_t kind = CMediaLibrary::KindOf(row->file);
            STexturePackRegion region;
            const bool packed = file.find(".tid>>") != std::string::npos;
            if (packed)
            {
                ASSERT_TRUE(
                    FindPackRegion(row->file, mediaLibrary.DefaultArchive(), password.c_str(), region))
                    << file;
            }
            for (int32_t i = 0; i < std::max(row->count, 1); ++i, ++record)
            {
                SCOPED_TRACE(std::string(row->name) + " #" + std::to_string(i) + " " + file);
                const SMediaInstance& instance = mediaLibrary.Instances()[record];
                EXPECT_EQ(instance.rowName, row->name);
                EXPECT_EQ(instance.count, std::max(row->count, 1));
                const SMediaObject object = mediaLibrary.Get(row->name, nextIndex[row->name]++);
                EXPECT_TRUE(object.image == instance.object.image && object.node == instance.object.node &&
                            object.sound == instance.object.sound && object.text == instance.object.text)
                    << "Get answers another instance";
                switch (kind)
                {
                    case MEDIA_IMAGE:
                        CheckImage(*row, object.image, packed ? &region : nullptr);
                        break;
                    case MEDIA_MODEL:
                    case MEDIA_RECTANGLE3D:
                        EXPECT_EQ(instance.kind, kind);
                        EXPECT_NE(object.node, nullptr) << "no node";
                        break;
                    case MEDIA_SOUND:
                        ASSERT_NE(object.sound, nullptr) << "no sound";
                        EXPECT_TRUE(object.sound->buffer.IsCreated());
                        break;
                    case MEDIA_TEXT:
                        ASSERT_NE(object.text, nullptr) << "no text object";
                        object.text->Measure("\xA3%d.%02d", 1234, 50);
                        EXPECT_EQ(object.text->measuredWidth, fontWidth)
                            << "not printing with the game's font";
                        break;
                    default:
                        ADD_FAILURE() << "the table holds a row of kind " << kind;
                }
            }
        }

        // lookup edges
        EXPECT_EQ(mediaLibrary.Count("Card"), 52);
        EXPECT_NE(mediaLibrary.GetNode("Card", 51), nullptr);
        EXPECT_TRUE(mediaLibrary.Get("Card", 52).Empty());
        EXPECT_EQ(mediaLibrary.Count("Bubble#Sounds"), 1);
        std::set<CSound*> bubbles;
        for (int32_t i = 0; i < 4; ++i)
            bubbles.insert(mediaLibrary.GetSound("Bubble#Sounds", i));
        bubbles.erase(nullptr);
        EXPECT_EQ(bubbles.size(), 4u) << "the four bubble sounds are four objects";
        EXPECT_TRUE(mediaLibrary.Get("Bubble#Sounds", 4).Empty());
        EXPECT_NE(mediaLibrary.GetImage("Bubbles", 63), nullptr);
        EXPECT_EQ(mediaLibrary.Count("card"), 0);
        EXPECT_TRUE(mediaLibrary.Get("card", 0).Empty());
    }

    // An image row's instance: hidden, placed, registered, and with its picture.
    void CheckImage(const SMediaEntry& row, CImage2D* image, const STexturePackRegion* region)
    {
        ASSERT_NE(image, nullptr) << "no image object";
        EXPECT_FALSE(image->IsVisible());
        EXPECT_EQ(image->X(), row.x);
        EXPECT_EQ(image->Y(), row.y);
        if (row.layer > 0)
        {
            EXPECT_GE(videoDevice.Layer(row.layer).Find(image), 0) << "not in layer " << row.layer;
        }
        ASSERT_TRUE(image->HasPicture()) << "no picture";
        EXPECT_GT(image->Width(), 0);
        EXPECT_GT(image->Height(), 0);
        if (EndsWith(row.file, ".image"))
        {
            EXPECT_EQ(image->Width(), 8);
            EXPECT_EQ(image->Height(), 8);
        }
        if (!region)
            return;
        EXPECT_EQ(image->PixelWidth(), region->right - region->left);
        EXPECT_EQ(image->PixelHeight(), region->bottom - region->top);
        EXPECT_EQ(image->IsPackRotated(), region->rotated);
        // shown the way the staged source picture is drawn, whether or not the pack turned it
        int32_t width = 0, height = 0;
        if (TgaSize(kStage / "texpack" / region->entryName, width, height))
        {
            EXPECT_EQ(image->Width(), width);
            EXPECT_EQ(image->Height(), height);
        }
        else
            ADD_FAILURE() << region->entryName << " is not a staged TGA picture";
    }

    CScratchFolder scratch; // the current folder: empty unless a test copies files in
    std::string password;
};

} // namespace

// From the password archive alone: the current folder holds nothing.
TEST_F(MediaTableLoad, WholeTableFromThePasswordArchive)
{
    mediaLibrary.SetDefaultArchive(kArchive.c_str());
    mediaLibrary.SetArchivePassword(password.c_str());
    LoadAndCheckWholeTable();
}

// From loose copies of the same files (the staged members plus the texture pack and its atlas as
// packed), with no archive set: nothing can come from data.qpk.
TEST_F(MediaTableLoad, WholeTableFromLooseFiles)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(kStage / "qpk"))
        fs::copy_file(entry.path(), scratch.File(entry.path().filename().string()));
    std::vector<std::string> members;
    ASSERT_TRUE(ListMembers(kArchive.c_str(), password.c_str(), members));
    size_t packFiles = 0;
    for (const std::string& member : members)
    {
        if (fs::exists(scratch.File(member)))
            continue;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(ExtractMember(kArchive.c_str(), password.c_str(), member.c_str(), bytes), EXTRACT_OK)
            << member;
        std::ofstream out(scratch.File(member), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good()) << member;
        ++packFiles;
    }
    ASSERT_TRUE(fs::exists(scratch.File("Texpack.tid")));
    EXPECT_EQ(packFiles, 2u) << "the archive holds more than the staged files, the pack and its atlas";
    mediaLibrary.SetDefaultArchive("");
    mediaLibrary.SetArchivePassword("");
    LoadAndCheckWholeTable();
}
