// Seeded mutation through member extraction (archive images) and the texture-pack parser (index
// text). Inputs that once failed are kept in tests/media/fixtures/ and replayed first: files named
// "*.qpk" through ExtractMemberFromImage, "*.tid" through FindPackEntry.
#include "app/SafeFile.h"
#include "media/ArchiveAccess.h"
#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/RarWriter.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <random>
#include <string>
#include <vector>

namespace
{

// Makes one to six edits in place. The loop also ends once the bytes are empty, because the
// position is taken modulo the size and a zero size would divide by zero; the alphabet must not be
// empty for the same reason.
void MutateBytes(std::vector<uint8_t>& bytes, std::mt19937& random, const std::string& alphabet)
{
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !bytes.empty(); e++)
    {
        size_t at = random() % bytes.size();
        switch (random() % 5)
        {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
                break;
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<size_t>(1 + random() % 8),
                             static_cast<uint8_t>(alphabet[random() % alphabet.size()]));
                break;
            default:
                // Removes one to eight bytes, clamped to the end. With 10 bytes, a position of 8
                // and a draw of 5, the end would be 14 and is brought back to 10, so two bytes go.
                bytes.erase(bytes.begin() + static_cast<long>(at),
                            bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 1 + random() % 8)));
                break;
        }
    }
}

// Returns full paths in whatever order readdir gives them. A folder that cannot be opened yields
// an empty list, and the replay loops then do nothing.
std::vector<std::string> Fixtures(const std::string& suffix)
{
    std::vector<std::string> files;
    std::string folder = std::string(TIDEWICK_SOURCE_DIR) + "/tests/media/fixtures";
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* item = readdir(dir))
        {
            std::string name = item->d_name;
            // The strict size test keeps the subtraction from wrapping and leaves out a file named
            // by the suffix alone.
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    return files;
}

const char* kNames[] = {"a.txt", "A.TXT", "sub/b.bin", "sub", "c", "missing", "Texpack.tid"};

} // namespace

TEST(ArchiveFuzz, MutatedArchivesThroughExtractMember)
{
    // The limit outlives this test unless it is put back. RAR 5 headers carry the log2 of the key
    // derivation rounds, so a mutated header could otherwise make single iterations very slow.
    RarCrypto::LimitKdfLog2(12);
    // A saved image does not record which member was asked for, so each is tried with every name.
    // Results are ignored; the replay only has to come through without crashing.
    for (const std::string& fixture : Fixtures(".qpk"))
    {
        std::vector<uint8_t> image, bytes;
        ASSERT_TRUE(ReadWholeFile(fixture, image));
        for (const char* name : kNames)
            ExtractMemberFromImage(image.data(), image.size(), "password", name, bytes, 1);
    }
    std::vector<SRarWriteMember> members(4);
    members[0].name = "a.txt";
    members[0].data.assign(100, 'a');
    members[1].name = "sub/b.bin";
    members[1].data.assign(5000, 'b');
    members[2].name = "c";
    members[3].name = "Texpack.tid";
    std::string line = "Timer.tga Texpack.png 10 20 74 52 0 0 0 0 1\n";
    members[3].data.assign(line.begin(), line.end());
    std::vector<std::vector<uint8_t>> seeds(2);
    ASSERT_TRUE(BuildRar5Archive(members, "", seeds[0], 4));
    ASSERT_TRUE(BuildRar5Archive(members, "password", seeds[1], 4));
    std::vector<uint8_t> corpus;
    // This seed is optional. Its presence changes the modulo that picks a seed below, so the same
    // generator seed gives different inputs with and without it.
    if (ReadWholeFile(std::string(TIDEWICK_TESTDATA_DIR) + "/rar/test_read_format_rar4_encrypted.rar",
                      corpus))
        seeds.push_back(corpus);

    std::string anyByte;
    for (int b = 0; b < 256; b++)
        anyByte += static_cast<char>(b);
    std::mt19937 random(4242);
    for (int iteration = 0; iteration < 10000; iteration++)
    {
        std::vector<uint8_t> image = seeds[random() % seeds.size()];
        MutateBytes(image, random, anyByte);
        std::vector<uint8_t> bytes;
        const char* name = kNames[random() % (sizeof(kNames) / sizeof(kNames[0]))];
        EExtractResult result =
            ExtractMemberFromImage(image.data(), image.size(), "password", name, bytes, 1);
        if (result == EXTRACT_OK)
        {
            // One spare byte was asked for, so even the empty member "c" has to come back with one
            // byte.
            ASSERT_FALSE(bytes.empty());
            ASSERT_EQ(bytes.back(), 0) << "the spare byte";
        }
        else
        {
            ASSERT_TRUE(bytes.empty());
        }
        if (HasFatalFailure())
        {
            WriteFileSafely("archive-fuzz-crasher.qpk", image);
            return;
        }
    }
    RarCrypto::LimitKdfLog2(RarCrypto::kRar5MaxKdfLog2);
}

TEST(ArchiveFuzz, MutatedPackTextThroughTheParser)
{
    for (const std::string& fixture : Fixtures(".tid"))
    {
        std::vector<uint8_t> text;
        ASSERT_TRUE(ReadWholeFile(fixture, text));
        STexturePackRegion region;
        FindPackEntry(reinterpret_cast<const char*>(text.data()), text.size(), "Timer.tga", region);
    }
    // Each line has its own separator and line end: spaces with CR LF, commas with CR, tabs with
    // LF.
    std::string seed = "bubble_1.tga Texpack.png 0 0 32 32 0 0 1 1 0\r\n"
                       "Timer_Border.tga,Texpack.png,100,0,164,16,0.0,0.0,1.0,1.0,0\r"
                       "Timer.tga\tTexpack.png\t10\t20\t74\t52\t0\t0\t0\t0\t1\n";
    std::string alphabet = " ,\t\r\n0123456789-+.eExTimer.tgaPNG\x00\xFF";
    alphabet += '\0';
    std::mt19937 random(777);
    for (int iteration = 0; iteration < 20000; iteration++)
    {
        std::vector<uint8_t> text(seed.begin(), seed.end());
        MutateBytes(text, random, alphabet);
        // the parser gets exactly the mutated bytes: no terminator to lean on
        std::vector<uint8_t> exact(text);
        STexturePackRegion region;
        const char* entry =
            iteration % 3 == 0 ? "Timer" : (iteration % 3 == 1 ? "Timer.tga" : "bubble_1.tga");
        // A miss is a fine outcome for damaged text. A hit has to carry a rectangle of positive
        // width and height and a picture name, whatever the mutated numbers were.
        if (FindPackEntry(reinterpret_cast<const char*>(exact.data()), exact.size(), entry, region))
        {
            ASSERT_LT(region.left, region.right);
            ASSERT_LT(region.top, region.bottom);
            ASSERT_FALSE(region.pictureName.empty());
        }
    }
}
