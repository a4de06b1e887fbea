// Checks the built media set against assets/manifest.txt: every picture decodes through the 3D
// engine's image loaders, every model loads through its scene manager and fits the scene's
// layout, every sound is a WAV the game's reader accepts, and the font holds every character
// the game prints. The members are read from the staging folder of the build
// (media/staging/qpk and media/staging/texpack); the tests skip when the media set was not built.
// MediaArchive_test.cpp reads the same set from the packed data.qpk through the game's readers.
#include "tests/support/AudioLevels.h"
#include "tests/support/BuiltMediaSet.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/IrrlichtHeaders.h"

#include <cstdint>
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

struct SManifestEntry
{
    std::string name;  // file name as the game names it
    std::string where; // "qpk" (member of data.qpk) or "texpack" (texture-pack entry)
    std::string kind;  // image, model, sound, font, index
};

std::vector<SManifestEntry> ReadManifest()
{
    std::vector<SManifestEntry> entries;
    std::ifstream in(TIDEWICK_SOURCE_DIR "/assets/manifest.txt");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        SManifestEntry e;
        std::istringstream fields(line);
        std::getline(fields, e.name, '\t');
        std::getline(fields, e.where, '\t');
        std::getline(fields, e.kind, '\t');
        entries.push_back(e);
    }
    return entries;
}

using BuiltMediaSet::ReadBytes;
const fs::path kStage = BuiltMediaSet::Stage();

fs::path StagedPath(const SManifestEntry& e)
{
    return kStage / e.where / e.name;
}

bool IsPowerOfTwo(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The checks of the game's WAV reader, plus what our own set promises: 16-bit PCM at 44100 Hz.
// Returns an empty text when the file is good, else what is wrong; seconds receives the length.
std::string CheckWav(const std::vector<uint8_t>& b, double& seconds)
{
    if (b.size() < 44)
        return "shorter than a WAV header";
    if (std::memcmp(&b[0], "RIFF", 4) != 0 || std::memcmp(&b[8], "WAVE", 4) != 0)
        return "no RIFF/WAVE header";
    if (U32(b, 4) + 8 != b.size())
        return "RIFF size does not match the file";
    if (std::memcmp(&b[12], "fmt ", 4) != 0 || U32(b, 16) != 16)
        return "format chunk is not the plain 16-byte one";
    if (U16(b, 20) != 1)
        return "not PCM";
    const uint16_t channels = U16(b, 22), bits = U16(b, 34), align = U16(b, 32);
    const uint32_t rate = U32(b, 24), bytesPerSecond = U32(b, 28);
    if ((channels != 1 && channels != 2) || bits != 16 || rate != 44100)
        return "not 16-bit mono or stereo at 44100 Hz";
    if (align != channels * 2 || bytesPerSecond != rate * align)
        return "inconsistent block alignment or byte rate";
    if (std::memcmp(&b[36], "data", 4) != 0)
        return "data chunk does not follow the format chunk";
    const uint32_t dataSize = U32(b, 40);
    if (dataSize == 0 || dataSize != b.size() - 44 || dataSize % align != 0)
        return "bad data size";
    seconds = double(dataSize) / bytesPerSecond;
    return "";
}

class MediaSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(TIDEWICK_BINARY_DIR) / "media" / "staging.stamp"))
            GTEST_SKIP() << "media set not built (cmake --build build --target media)";
        entries = ReadManifest();
        ASSERT_FALSE(entries.empty());
    }

    std::vector<SManifestEntry> entries;
};

// The manifest itself: well-formed lines, no name twice, and the names the game's table
// looks for by their exact spelling.
TEST_F(MediaSet, ManifestIsWellFormedAndStagedExactly)
{
    std::set<std::string> seen;
    std::set<fs::path> expected;
    for (const SManifestEntry& e : entries)
    {
        EXPECT_TRUE(e.where == "qpk" || e.where == "texpack") << e.name;
        EXPECT_TRUE(std::set<std::string>({"image", "model", "sound", "font", "index"}).count(e.kind))
            << e.name;
        EXPECT_TRUE(seen.insert(e.name).second) << "named twice: " << e.name;
        if (e.kind != "index")
        {
            EXPECT_TRUE(fs::is_regular_file(StagedPath(e))) << "missing " << StagedPath(e);
            expected.insert(StagedPath(e));
        }
    }
    for (const char* name : {"Card-1.png", "Card-52.png", "Card-b_testicle.png", "3_E.jpg", "card glow.tga",
                             "Drum and Bass.wav", "Duck Call 05.wav", "BOINKN.TTF", "Texpack.tid",
                             "Pellmark Logo - 800x600.png", "octopus testicle.tga"})
        EXPECT_TRUE(seen.count(name)) << name;
    // nothing else lies in the staging folder (no leftovers of the generators get packed)
    for (const fs::directory_entry& f : fs::recursive_directory_iterator(kStage))
    {
        if (f.is_regular_file())
        {
            EXPECT_TRUE(expected.count(f.path())) << "not in the manifest: " << f.path();
        }
    }
}

TEST_F(MediaSet, EveryPictureDecodesAtItsSize)
{
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    irr::video::IVideoDriver* driver = device->getVideoDriver();
    // sizes fixed by their use: the loading picture fills the 800 x 600 design screen, card
    // faces and backs share one texture size
    const std::map<std::string, std::pair<uint32_t, uint32_t>> exact = {
        {"Pellmark Logo - 800x600.png", {800, 600}}, {"Card-b.png", {256, 512}}, {"Card-1.png", {256, 512}}};
    for (const SManifestEntry& e : entries)
    {
        if (e.kind != "image")
            continue;
        SCOPED_TRACE(e.name);
        irr::video::IImage* image = driver->createImageFromFile(StagedPath(e).c_str());
        ASSERT_NE(image, nullptr) << "does not decode";
        const irr::core::dimension2du size = image->getDimension();
        if (e.where == "qpk")
        {
            // textures of the 3D scene: power-of-two sides, at most 1024
            EXPECT_TRUE(IsPowerOfTwo(size.Width) && IsPowerOfTwo(size.Height))
                << size.Width << "x" << size.Height;
            EXPECT_LE(size.Width, 1024u);
            EXPECT_LE(size.Height, 1024u);
        }
        else
        {
            // texture-pack pictures are drawn 1:1 on the 800 x 600 design screen
            EXPECT_LE(size.Width, 800u);
            EXPECT_LE(size.Height, 600u);
        }
        if (e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".tga") == 0)
        {
            EXPECT_EQ(image->getColorFormat(), irr::video::ECF_A8R8G8B8) << "a .tga picture must carry alpha";
            // the engine's TGA reader turns pictures stored bottom row first upside down
            const std::vector<uint8_t> header = ReadBytes(StagedPath(e));
            ASSERT_GE(header.size(), 18u);
            EXPECT_TRUE(header[17] & 0x20) << "stored bottom-up";
        }
        if (e.name.rfind("Card-", 0) == 0)
        {
            EXPECT_EQ(size, irr::core::dimension2du(256, 512));
        }
        auto it = exact.find(e.name);
        if (it != exact.end())
        {
            EXPECT_EQ(size, irr::core::dimension2du(it->second.first, it->second.second));
        }
        image->drop();
    }
    device->drop();
}

// Texture names of a mesh's materials, as the engine loaded them.
std::vector<std::string> TextureNames(irr::scene::IMesh* mesh)
{
    std::vector<std::string> names;
    for (irr::u32 i = 0; i < mesh->getMeshBufferCount(); ++i)
    {
        irr::video::ITexture* tex = mesh->getMeshBuffer(i)->getMaterial().getTexture(0);
        names.push_back(tex ? fs::path(tex->getName().getPath().c_str()).filename().string() : "");
    }
    return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}

TEST_F(MediaSet, EveryModelLoadsWithItsTexturesAndFitsTheScene)
{
    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    device->getLogger()->setLogLevel(irr::ELL_NONE);
    irr::scene::ISceneManager* smgr = device->getSceneManager();
    std::map<std::string, irr::scene::IMesh*> meshes;
    for (const SManifestEntry& e : entries)
    {
        if (e.kind != "model")
            continue;
        irr::scene::IAnimatedMesh* mesh = smgr->getMesh(StagedPath(e).c_str());
        ASSERT_NE(mesh, nullptr) << e.name << " does not load";
        ASSERT_GT(mesh->getMesh(0)->getMeshBufferCount(), 0u) << e.name;
        for (const std::string& tex : TextureNames(mesh->getMesh(0)))
        {
            if (!tex.empty())
            {
                EXPECT_TRUE(fs::exists(kStage / "qpk" / tex))
                    << e.name << " names a texture not in the set: " << tex;
            }
        }
        meshes[e.name] = mesh->getMesh(0);
    }
    ASSERT_EQ(meshes.size(), 5u);

    // the card's face and back are found by their textures' names
    const std::vector<std::string> card = TextureNames(meshes["card.3ds"]);
    EXPECT_TRUE(Holds(card, "Card-1.png"));
    EXPECT_TRUE(Holds(card, "Card-b.png"));
    // a card of 5 : 7, which at the scene's scale 2.6 fits the 11.3 spacing of the board
    const irr::core::aabbox3df cardBox = meshes["card.3ds"]->getBoundingBox();
    EXPECT_NEAR(cardBox.getExtent().X, 3.9f, 0.01f);
    EXPECT_NEAR(cardBox.getExtent().Y, 5.46f, 0.01f);
    EXPECT_LT(cardBox.getExtent().Z, 0.05f);

    // the table's cloth carries the first cloth; turned and moved down by 35, its top is at 0
    // and its foot 35 below, so the sea bed placed at minus its height meets the foot
    EXPECT_TRUE(Holds(TextureNames(meshes["PokerTable.3ds"]), "3_A.jpg"));
    const irr::core::aabbox3df tableBox = meshes["PokerTable.3ds"]->getBoundingBox();
    EXPECT_NEAR(tableBox.MinEdge.Y, 0.f, 0.01f);
    EXPECT_NEAR(tableBox.MaxEdge.Y, 35.f, 0.01f);
    // the cloth holds the deck row, the board, both hands and the burn pile (x -60..60, y -30..30)
    EXPECT_GT(tableBox.getExtent().X, 120.f);
    EXPECT_GT(tableBox.getExtent().Z, 60.f);

    EXPECT_TRUE(Holds(TextureNames(meshes["seabed.x"]), "seabed.jpg"));
    EXPECT_TRUE(Holds(TextureNames(meshes["pirateChest.x"]), "chest.jpg"));
    EXPECT_TRUE(Holds(TextureNames(meshes["anchor.x"]), "anchor.jpg"));
    // the anchors stand at scene z -17, half a unit above the sea bed: at their scale of 0.044
    // the crown reaches down to the sand and no further
    const float anchorFoot = meshes["anchor.x"]->getBoundingBox().MinEdge.Y * 0.044f;
    EXPECT_LE(anchorFoot, 0.f);
    EXPECT_GE(anchorFoot, -0.5f);
    device->drop();
}

TEST_F(MediaSet, EverySoundIsAPlainPcmWav)
{
    for (const SManifestEntry& e : entries)
    {
        if (e.kind != "sound")
            continue;
        double seconds = 0;
        const std::string fault = CheckWav(ReadBytes(StagedPath(e)), seconds);
        EXPECT_EQ(fault, "") << e.name;
        EXPECT_GT(seconds, 0.03) << e.name;
        if (e.name == "Drum and Bass.wav")
        {
            EXPECT_GE(seconds, 30.0) << "the music loop is shorter than 30 seconds";
        }
        else
        {
            EXPECT_LE(seconds, 4.0) << e.name << " is long for an effect";
        }
    }
}

// The levels the sounds are mastered to (assets/gen/sounds.py): the music at -20 LUFS, effects and
// voices at -16 LUFS, every true peak at most -3 dBTP. Loudness is as the game plays a sound (a mono
// one on both speakers).
TEST_F(MediaSet, EverySoundIsMasteredWithHeadroom)
{
    const double kMusicLufs = -20.0, kEffectLufs = -16.0, kCeilingDbtp = -3.0;
    for (const SManifestEntry& e : entries)
    {
        if (e.kind != "sound")
            continue;
        AudioTest::SStereo sound;
        ASSERT_TRUE(AudioTest::ReadWav(StagedPath(e).string(), sound)) << e.name;
        const double peak = AudioLevels::TruePeakDb(sound);
        const double loudness = AudioLevels::Loudness(sound);
        EXPECT_LE(peak, kCeilingDbtp) << e.name;
        EXPECT_EQ(0u, AudioLevels::FullScaleSamples(sound)) << e.name;
        EXPECT_LE(AudioLevels::LongestRunAtPeak(sound), 2u) << e.name << " has a clipped top";
        if (e.name == "Drum and Bass.wav")
        {
            EXPECT_NEAR(kMusicLufs, loudness, 0.5) << e.name;
            continue;
        }
        // at its loudness, or as loud as its ceiling lets a short or spiky sound be (the mastering
        // aims 0.2 dB under the ceiling by sox's measure, which reads up to about 0.1 dB either
        // side of ours)
        EXPECT_LE(loudness, kEffectLufs + 0.5) << e.name;
        EXPECT_TRUE(loudness >= kEffectLufs - 0.5 || peak >= kCeilingDbtp - 0.4)
            << e.name << ": " << loudness << " LUFS with its true peak at " << peak << " dBTP";
        EXPECT_GT(loudness, kMusicLufs - 6.0) << e.name << " would drown in the music";
    }
}

// The reader itself must reject what the game's reader rejects.
TEST(MediaSetWavCheck, RejectsBrokenHeaders)
{
    std::vector<uint8_t> good(44 + 8, 0);
    auto put = [&](size_t at, const char* text) { std::memcpy(&good[at], text, 4); };
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            good[at + i] = uint8_t(v >> (8 * i));
    };
    put(0, "RIFF");
    put32(4, uint32_t(good.size() - 8));
    put(8, "WAVE");
    put(12, "fmt ");
    put32(16, 16);
    good[20] = 1; // PCM
    good[22] = 1; // mono
    put32(24, 44100);
    put32(28, 88200);
    good[32] = 2;
    good[34] = 16;
    put(36, "data");
    put32(40, 8);
    double seconds = 0;
    ASSERT_EQ(CheckWav(good, seconds), "");

    struct SCase
    {
        size_t at;
        uint8_t value;
        const char* what;
    } cases[] = {{0, 'X', "RIFF"}, {16, 18, "extended format chunk"}, {20, 3, "float samples"},
                 {34, 8, "8-bit"}, {36, 'L', "a chunk before data"},  {40, 7, "odd data size"}};
    for (const SCase& c : cases)
    {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        EXPECT_NE(CheckWav(bad, seconds), "") << c.what;
    }
    std::vector<uint8_t> shortFile(good.begin(), good.begin() + 40);
    EXPECT_NE(CheckWav(shortFile, seconds), "");

    // any bytes at all: mutated and cut headers never read past the end (the sanitizers watch)
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 5000; ++round)
    {
        std::vector<uint8_t> fuzzed = good;
        for (int flips = int(next() % 6); flips >= 0; --flips)
            fuzzed[next() % fuzzed.size()] = uint8_t(next() >> 16);
        fuzzed.resize(next() % (fuzzed.size() + 1));
        CheckWav(fuzzed, seconds);
    }
}

TEST_F(MediaSet, FontHoldsEveryCharacterTheGamePrints)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    const fs::path font = kStage / "qpk" / "BOINKN.TTF";
    ASSERT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0) << "not a font FreeType reads";
    EXPECT_TRUE(FT_IS_SFNT(face) && FT_IS_SCALABLE(face));
    EXPECT_NE(face->family_name, nullptr);
    // printable ASCII (names, amounts, messages) and the pound sign of the money texts
    for (FT_ULong c = 0x21; c <= 0x7E; ++c)
        EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << "no glyph for '" << char(c) << "'";
    EXPECT_NE(FT_Get_Char_Index(face, 0xA3), 0u) << "no pound sign";
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

} // namespace
