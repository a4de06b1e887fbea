// tidewick-pack as a child process: archives it builds read back through it and through
// independent RAR readers (unar, bsdtar, when installed), extraction stays inside its folder and
// writes nothing when a member fails, and texture packs place every picture where the index says.
#include "app/SafeFile.h"
#include "media/ArchiveAccess.h"
#include "platform/unrar/RarWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{

const std::string kPack = std::string(TIDEWICK_BINARY_DIR) + "/tools/pack/tidewick-pack";

// The shell's own "command -v" exits with 0 when it finds the program, so nothing has to be
// started to find out.
bool HaveProgram(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line; the exit code, with stdout and stderr in the given strings.
int RunCommand(const std::string& command, std::string* out = nullptr, std::string* err = nullptr)
{
    // The output goes to two fixed files in the current folder, which the next command overwrites.
    // A caller that needs the text must therefore ask for it in this call.
    int status = std::system((command + " >run.out 2>run.err").c_str());
    if (out)
        *out = ReadTextFile("run.out");
    if (err)
        *err = ReadTextFile("run.err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Only the program path is quoted here. Arguments reach the shell as written, so a path that may
// hold spaces needs quotes from the caller.
int Pack(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr)
{
    return RunCommand("'" + kPack + "' " + arguments, out, err);
}

// The parent folders are made first, so callers pass a path with a folder in it, such as one from
// folder.File. A failed ASSERT leaves this helper but not the test that called it.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(WriteFileSafely(path, bytes));
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

// A media folder: nested, binary, empty and non-ASCII members.
void MakeMediaFolder(const std::string& folder)
{
    // The 70000 bytes are more than a 16-bit length can hold. The shifted term changes the pattern
    // every 128 bytes, so misplaced blocks show up: byte 0 is 0, while byte 256 is 2.
    std::vector<uint8_t> binary;
    for (int i = 0; i < 70000; i++)
        binary.push_back(static_cast<uint8_t>((i * 131) ^ (i >> 7)));
    WriteBytes(folder + "/card.3ds", binary);
    WriteBytes(folder + "/sounds/coinin.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    WriteBytes(folder + "/empty.txt", {});
    // The name is spelled as UTF-8 bytes, which keeps it independent of the encoding of the
    // source.
    WriteBytes(folder + "/\xC3\xA9t\xC3\xA9.txt", {'s', 'u', 'm', 'm', 'e', 'r'});
}

// diff exits with 0 only when both trees hold the same names and the same contents, so a missing
// or an extra file fails as well.
bool SameFolders(const std::string& a, const std::string& b)
{
    return RunCommand("diff -r '" + a + "' '" + b + "'") == 0;
}

// Uncompressed 32-bit TGA, bottom-up rows (the format's default).
std::vector<uint8_t> MakeTga(int width, int height, uint32_t (*colour)(int x, int y))
{
    // The header is 18 bytes, and what is not set below stays zero, including the length of the
    // optional ID field.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2;
    // Sizes are stored low byte first: a width of 300 becomes 44 and then 1.
    tga[12] = static_cast<uint8_t>(width), tga[13] = static_cast<uint8_t>(width >> 8);
    tga[14] = static_cast<uint8_t>(height), tga[15] = static_cast<uint8_t>(height >> 8);
    tga[16] = 32;
    // Eight alpha bits, with the top-down bit 0x20 left clear. That is why the loop below starts
    // at the last row.
    tga[17] = 8;
    for (int y = height - 1; y >= 0; y--)
        for (int x = 0; x < width; x++)
        {
            uint32_t argb = colour(x, y);
            // A pixel is stored as blue, green, red, alpha, so 0xFF070A40 is written as 40 0A 07
            // FF.
            tga.push_back(static_cast<uint8_t>(argb));
            tga.push_back(static_cast<uint8_t>(argb >> 8));
            tga.push_back(static_cast<uint8_t>(argb >> 16));
            tga.push_back(static_cast<uint8_t>(argb >> 24));
        }
    return tga;
}

// Reads an uncompressed 24- or 32-bit TGA into ARGB pixels, top row first.
bool ReadTga(const std::vector<uint8_t>& tga, int& width, int& height, std::vector<uint32_t>& pixels)
{
    // The size is tested first, because the other conditions read inside the header.
    if (tga.size() < 18 || tga[2] != 2 || (tga[16] != 32 && tga[16] != 24))
        return false;
    width = tga[12] | (tga[13] << 8);
    height = tga[14] | (tga[15] << 8);
    int bytes = tga[16] / 8;
    // Byte 0 is the length of an ID field that may stand between the header and the pixels.
    size_t start = 18 + tga[0];
    // This check keeps every pixel read in the loop below inside the buffer.
    if (tga.size() < start + size_t(width) * height * bytes)
        return false;
    bool topDown = (tga[17] & 0x20) != 0;
    pixels.assign(size_t(width) * height, 0);
    for (int row = 0; row < height; row++)
        for (int x = 0; x < width; x++)
        {
            const uint8_t* p = &tga[start + (size_t(row) * width + x) * bytes];
            // A 24-bit picture has no alpha byte, so its pixels are taken as opaque.
            uint32_t argb = (bytes == 4 ? uint32_t(p[3]) << 24 : 0xFF000000u) | (uint32_t(p[2]) << 16) |
                            (uint32_t(p[1]) << 8) | p[0];
            // In a bottom-up file of 20 rows, stored row 0 is picture row 19. Both orders thus end
            // up top row first.
            int y = topDown ? row : height - 1 - row;
            pixels[size_t(y) * width + x] = argb;
        }
    return true;
}

// Neighbouring pixels differ in both directions, so a shift by a single pixel is noticed: (1, 2)
// gives 0xFF070A40 and (2, 2) gives 0xFF0E0A40.
uint32_t Gradient(int x, int y)
{
    return 0xFF000000u | (uint32_t(x * 7 & 0xFF) << 16) | (uint32_t(y * 5 & 0xFF) << 8) | 0x40;
}
// Blocks three pixels wide and two high, one colour of which is half transparent, so the alpha
// channel has to survive packing too.
uint32_t Checker(int x, int y)
{
    return ((x / 3 + y / 2) % 2) ? 0xFFFF0000u : 0x800000FFu;
}
// In the 12 by 90 picture drawn with this, no two pixels share a colour, since y fills the green
// byte and x * 40 does not repeat within 12 columns. A wrong turn or a mirrored copy cannot match
// by chance.
uint32_t Stripes(int x, int y)
{
    return 0xFF000000u | (uint32_t(y & 0xFF) << 8) | uint32_t(x * 40 & 0xFF);
}

} // namespace

// The scratch folder is a member, so it is made before SetUp and lasts for the whole test. The
// tests mix bare relative names with folder.File paths and rely on both meaning the same place.
class PackTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so a build without the tool reports
        // a skip instead of a row of failures.
        if (access(kPack.c_str(), X_OK) != 0)
            GTEST_SKIP() << "tidewick-pack is not built at " << kPack;
    }
    CScratchFolder folder;
};

TEST_F(PackTool, BuildListExtractRoundTrip)
{
    MakeMediaFolder("media");
    WriteTextFile("pw.txt", "Eighteen-chars-pw!\n");
    ASSERT_EQ(Pack("build data.qpk media --password-file pw.txt"), 0);

    std::string out, err;
    ASSERT_EQ(Pack("list data.qpk --password-file pw.txt", &out), 0);
    std::vector<uint8_t> card = ReadBytes("media/card.3ds");
    char cardLine[64];
    // A listing line is the size in ten columns, the CRC-32 in eight hex digits and the name. The
    // checksum is computed here from the source file with zlib, independently of the tool.
    std::snprintf(cardLine, sizeof(cardLine), "     70000 %08lx card.3ds\n",
                  crc32(0, card.data(), static_cast<uInt>(card.size())));
    EXPECT_NE(out.find(cardLine), std::string::npos) << out;
    // The CRC-32 of no data is 0, so the empty member lists as eight zeros.
    EXPECT_NE(out.find("         0 00000000 empty.txt\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" sounds/coinin.wav\n"), std::string::npos) << out;

    ASSERT_EQ(Pack("extract data.qpk out --password-file pw.txt"), 0);
    EXPECT_TRUE(SameFolders("media", "out"));

    // the game's reader finds members in it with the same password
    std::vector<uint8_t> bytes;
    // The name is given in capitals although the member is stored in lower case, so the lookup
    // must ignore case. The password is passed without the line end of the password file, which
    // shows that the tool strips it.
    EXPECT_EQ(ExtractMember("data.qpk", "Eighteen-chars-pw!", "SOUNDS/COININ.WAV", bytes), EXTRACT_OK);
    EXPECT_EQ(bytes.size(), 7u);

    // the headers are encrypted: neither names nor contents show, and no password means no listing
    std::string image(ReadTextFile("data.qpk"));
    EXPECT_EQ(image.find("coinin"), std::string::npos);
    EXPECT_EQ(Pack("list data.qpk", nullptr, &err), 1);
    EXPECT_NE(err.find("password"), std::string::npos) << err;
    WriteTextFile("wrong.txt", "not the password\n");
    EXPECT_EQ(Pack("extract data.qpk out2 --password-file wrong.txt"), 1);
    // A wrong password has to be noticed before the output folder is made.
    EXPECT_FALSE(FileExists("out2"));

    // one random salt per archive: two builds of the same folder differ
    ASSERT_EQ(Pack("build data2.qpk media --password-file pw.txt"), 0);
    EXPECT_NE(ReadBytes("data.qpk"), ReadBytes("data2.qpk"));
}

TEST_F(PackTool, IndependentReadersOpenItsArchives)
{
    MakeMediaFolder("media");
    // The password file ends in a carriage return and a line feed here. Opening the archive with
    // the bare password proves that neither became part of it.
    WriteTextFile("pw.txt", "Eighteen-chars-pw!\r\n");
    ASSERT_EQ(Pack("build data.qpk media --password-file pw.txt"), 0);
    ASSERT_EQ(Pack("build clear.qpk media"), 0);
    bool checked = false;
    if (HaveProgram("unar"))
    {
        checked = true;
        ASSERT_EQ(RunCommand("unar -q -p 'Eighteen-chars-pw!' -o unar-out data.qpk"), 0);
        // unar is expected to put the members in a folder named after the archive, hence the extra
        // "data".
        EXPECT_TRUE(SameFolders("media", "unar-out/data"));
        EXPECT_NE(RunCommand("unar -q -p 'wrong' -o unar-wrong data.qpk"), 0);
        EXPECT_FALSE(FileExists("unar-wrong/data/card.3ds"));
    }
    if (HaveProgram("bsdtar"))
    {
        checked = true;
        fs::create_directories("bsdtar-out");
        // bsdtar gets the archive built without a password, so the two readers cover the encrypted
        // and the plain form.
        ASSERT_EQ(RunCommand("bsdtar -xf clear.qpk -C bsdtar-out"), 0);
        EXPECT_TRUE(SameFolders("media", "bsdtar-out"));
    }
    // One installed reader is enough for the test to count. It is skipped only when nothing could
    // be compared.
    if (!checked)
        GTEST_SKIP() << "neither unar nor bsdtar is installed";
}

TEST_F(PackTool, ExtractStaysInsideItsFolderAndWritesNothingOnFailure)
{
    // The first case puts a harmless member before the bad one. The output folder must still be
    // empty afterwards, so the names have to be checked before anything is written.
    struct SCase
    {
        const char* what;
        std::vector<std::string> names;
    } cases[] = {
        {"parent folder", {"ok.txt", "../x"}},
        {"absolute path", {"/tmp/tidewick-pack-escape-test"}},
        {"parent inside a path", {"a/../../x"}},
        {"dot part", {"a/./b"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<SRarWriteMember> members;
        for (const std::string& name : c.names)
        {
            SRarWriteMember member;
            member.name = name;
            member.data = {'x'};
            members.push_back(member);
        }
        std::vector<uint8_t> image;
        // The archive is built through the library because a real folder cannot hold names such as
        // "../x" for the tool to pack.
        ASSERT_TRUE(BuildRar5Archive(members, "", image));
        WriteBytes(folder.File("bad.qpk"), image);
        // Extraction goes two levels down, so an escape would still land inside the scratch
        // folder: "../x" and "a/../../x" both lead from deep/out to deep/x.
        fs::create_directories("deep/out");
        std::string err;
        EXPECT_EQ(Pack("extract bad.qpk deep/out", nullptr, &err), 1);
        EXPECT_NE(err.find("refusing"), std::string::npos) << err;
        EXPECT_TRUE(fs::is_empty("deep/out"));
        EXPECT_FALSE(FileExists("deep/x"));
        EXPECT_FALSE(FileExists("x"));
        EXPECT_FALSE(FileExists("/tmp/tidewick-pack-escape-test"));
    }

    // a member whose data fails its CRC: nothing at all is written
    std::vector<SRarWriteMember> members(2);
    members[0].name = "first.txt";
    members[0].data = {'f', 'i', 'r', 's', 't'};
    members[1].name = "second.txt";
    members[1].data = {'s', 'e', 'c', 'o', 'n', 'd'};
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildRar5Archive(members, "", image));
    // The archive closes with an 8-byte end record, and the data of the last member lies just
    // before it. Ten bytes from the end is therefore the "n" of "second", and flipping one bit
    // breaks the checksum but leaves the headers intact.
    image[image.size() - 8 - 2] ^= 0x01; // inside "second"
    WriteBytes(folder.File("damaged.qpk"), image);
    std::string err;
    EXPECT_EQ(Pack("extract damaged.qpk dout", nullptr, &err), 1);
    EXPECT_NE(err.find("second.txt"), std::string::npos) << err;
    // first.txt is intact and comes first, yet not even the folder may appear, so the members must
    // be verified before the first write.
    EXPECT_FALSE(FileExists("dout"));

    // a link planted in the output folder is not followed
    fs::create_directories("lout");
    fs::create_directories("elsewhere");
    // The link target is made absolute, since a relative one would be resolved from inside lout.
    fs::create_directory_symlink(fs::absolute("elsewhere"), "lout/sub");
    // The intact first member is used again under a name that passes through the link, so the link
    // is the only thing left to object to.
    members.resize(1);
    members[0].name = "sub/inside.txt";
    ASSERT_TRUE(BuildRar5Archive(members, "", image));
    WriteBytes(folder.File("link.qpk"), image);
    EXPECT_EQ(Pack("extract link.qpk lout"), 1);
    EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST_F(PackTool, UsageErrors)
{
    MakeMediaFolder("media");
    WriteTextFile("empty-pw.txt", "\n");
    // Code 2 means the command line itself is wrong and 1 that the work failed. Passwords on the
    // command line are refused in both spellings, and an index name must end in .tid. The "list"
    // case with an extra argument gives 2 although its file does not exist, so arguments are
    // judged before files are opened.
    struct SCase
    {
        std::string arguments;
        int exitCode;
    } cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"build out.qpk", 2},
        {"build out.qpk media --password secret", 2},
        {"build out.qpk media --password=secret", 2},
        {"build out.qpk media --password-file", 2},
        {"build out.qpk media --password-file missing.txt", 1},
        {"build out.qpk media --password-file empty-pw.txt", 1},
        {"build out.qpk nowhere", 1},
        {"list missing.qpk", 1},
        {"list pw-less.qpk extra", 2},
        {"texpack out.txt media", 2},
        {"texpack out.tid nowhere", 1},
        {"texpack out.tid media", 1}, // no pictures in it
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.arguments);
        std::string err;
        EXPECT_EQ(Pack(c.arguments, nullptr, &err), c.exitCode);
        EXPECT_FALSE(err.empty());
        // No failed command may leave a partial archive or index behind. The check also keeps the
        // cases independent, since they share the same output names.
        EXPECT_FALSE(FileExists("out.qpk"));
        EXPECT_FALSE(FileExists("out.tid"));
    }
    std::string out;
    EXPECT_EQ(Pack("--help", &out), 0);
    EXPECT_NE(out.find("texpack OUT.tid DIR"), std::string::npos);
    EXPECT_EQ(Pack("list --help", &out), 0);
    // a not-RAR file and a truncated archive
    WriteTextFile("text.qpk", "hello");
    EXPECT_EQ(Pack("list text.qpk"), 1);
    ASSERT_EQ(Pack("build whole.qpk media"), 0);
    std::vector<uint8_t> whole = ReadBytes("whole.qpk");
    // Half of the archive still starts with a valid signature, so the cut has to be found from the
    // missing data. Listing must fail on it just as extraction does.
    whole.resize(whole.size() / 2);
    WriteBytes(folder.File("half.qpk"), whole);
    EXPECT_EQ(Pack("list half.qpk"), 1);
    EXPECT_EQ(Pack("extract half.qpk hout"), 1);
    EXPECT_FALSE(FileExists("hout"));
}

TEST_F(PackTool, TexturePackPlacesEveryPicture)
{
    // The sizes and drawing functions are kept in the table so that the expected pixels can be
    // computed again when the atlas is checked.
    struct SPicture
    {
        const char* name;
        int width, height;
        uint32_t (*colour)(int, int);
    } pictures[] = {
        {"Timer.tga", 64, 32, Gradient},
        {"Timer_Border.tga", 70, 20, Checker},
        {"tall pole.tga", 12, 90, Stripes}, // taller than wide: stored turned
        {"bubble_1.tga", 32, 32, Gradient},
    };
    for (const SPicture& p : pictures)
        WriteBytes(folder.File(std::string("pics/") + p.name), MakeTga(p.width, p.height, p.colour));
    std::string out, err;
    ASSERT_EQ(Pack("texpack Texpack.tid pics --picture Atlas.tga", &out, &err), 0) << err;

    std::string index = ReadTextFile("Texpack.tid");
    int atlasWidth, atlasHeight;
    std::vector<uint32_t> atlas;
    ASSERT_TRUE(ReadTga(ReadBytes("Atlas.tga"), atlasWidth, atlasHeight, atlas));
    // A power of two has a single bit set, so n & (n - 1) is 0: 128 & 127 gives 0, but 96 & 95
    // gives 64.
    EXPECT_EQ(atlasWidth & (atlasWidth - 1), 0);
    EXPECT_EQ(atlasHeight & (atlasHeight - 1), 0);

    std::vector<STexturePackRegion> placed;
    for (const SPicture& p : pictures)
    {
        SCOPED_TRACE(p.name);
        STexturePackRegion region;
        ASSERT_TRUE(FindPackEntry(index.data(), index.size(), p.name, region)) << index;
        EXPECT_EQ(region.pictureName, "Atlas.tga");
        // Only a picture taller than wide is turned: 12 by 90 is stored as 90 by 12, while the
        // square one stays as it is.
        EXPECT_EQ(region.rotated, p.height > p.width);
        int storedWidth = region.rotated ? p.height : p.width;
        int storedHeight = region.rotated ? p.width : p.height;
        ASSERT_EQ(region.right - region.left, storedWidth);
        ASSERT_EQ(region.bottom - region.top, storedHeight);
        // These limits must hold before the pixel loop, which indexes the atlas without further
        // checks.
        ASSERT_LE(region.right, atlasWidth);
        ASSERT_LE(region.bottom, atlasHeight);
        // Wrong pixels are counted and reported once per picture, instead of one failure for each
        // pixel.
        int wrong = 0;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
            {
                // turned a quarter clockwise: the picture's top row is the region's right column
                int ax = region.rotated ? region.left + (p.height - 1 - y) : region.left + x;
                // For the 12 by 90 picture, pixel (0, 0) is found at left + 89, top + 0, and pixel
                // (11, 89) at left + 0, top + 11.
                int ay = region.rotated ? region.top + x : region.top + y;
                if (atlas[size_t(ay) * atlasWidth + ax] != p.colour(x, y))
                    wrong++;
            }
        EXPECT_EQ(wrong, 0);
        // Comparing with the pictures already placed covers each pair once.
        for (const STexturePackRegion& other : placed)
        {
            // Right and bottom lie one past the last pixel, so regions that merely touch, such as
            // one ending at 64 and the next starting at 64, count as apart.
            bool apart = region.right <= other.left || other.right <= region.left ||
                         region.bottom <= other.top || other.bottom <= region.top;
            EXPECT_TRUE(apart) << "overlaps " << other.entryName;
        }
        placed.push_back(region);
    }
    // the exact entry is found before the longer names it begins
    STexturePackRegion timer;
    ASSERT_TRUE(FindPackEntry(index.data(), index.size(), "timer.tga", timer));
    // The width tells the entries apart: Timer.tga is 64 wide and Timer_Border.tga 70. The
    // lower-case name also shows that case is ignored.
    EXPECT_EQ(timer.right - timer.left, 64);

    // a default picture name beside the index, in PNG
    ASSERT_EQ(Pack("texpack packs/Second.tid pics"), 1) << "the index folder must exist";
    fs::create_directories("packs");
    ASSERT_EQ(Pack("texpack packs/Second.tid pics"), 0);
    EXPECT_TRUE(FileExists("packs/Second.png"));
    std::vector<uint8_t> png = ReadBytes("packs/Second.png");
    // The length must be known before byte 1 is read. In a PNG signature that byte is the letter
    // P.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

// Archives of the genuine archiver list and extract too: compressed members, encrypted headers,
// and a name in the Unicode field of RAR 4.
TEST_F(PackTool, ReadsArchivesOfTheGenuineArchiver)
{
    std::string archive = std::string(TIDEWICK_TESTDATA_DIR) + "/rar/Rar.encrypted_filesAndHeader.rar";
    WriteTextFile("pw.txt", "test\n");
    std::string out;
    ASSERT_EQ(Pack("list '" + archive + "' --password-file pw.txt", &out), 0);
    EXPECT_NE(out.find("     40372 088814e3 jpg/test.jpg\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     15498 9bd160fa \xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(" exe/\n"), std::string::npos) << out;
    ASSERT_EQ(Pack("extract '" + archive + "' out --password-file pw.txt"), 0);
    std::vector<uint8_t> exe = ReadBytes("out/exe/test.exe");
    // The extracted program is compared with a known CRC-32, because there is no source folder
    // here to run diff against.
    EXPECT_EQ(crc32(0, exe.data(), static_cast<uInt>(exe.size())), 0xcfb109c8u);
    // A folder without files has its own entry in the archive and must be created as well.
    EXPECT_TRUE(fs::is_directory("out/Empty"));

    // keyed checksums are listed as the plain CRC of the data
    archive = std::string(TIDEWICK_TESTDATA_DIR) + "/rar/rar5-psw.rar";
    WriteTextFile("pw.txt", "password\n");
    ASSERT_EQ(Pack("list '" + archive + "' --password-file pw.txt", &out), 0);
    // The whole listing is compared, so extra lines would fail. Both members show the same
    // checksum because they hold the same data.
    EXPECT_EQ(out, "      2048 c5b7e6a2 stest1.txt\n      2048 c5b7e6a2 stest2.txt\n");

    // a solid RAR 4 archive is refused with a clear reason, and nothing is extracted
    archive = std::string(TIDEWICK_TESTDATA_DIR) + "/rar/test_read_format_rar4_solid_encrypted.rar";
    std::string err;
    EXPECT_EQ(Pack("extract '" + archive + "' solid --password-file pw.txt", nullptr, &err), 1);
    // The message must name the kind of archive, so that the refusal is not mistaken for a wrong
    // password.
    EXPECT_NE(err.find("solid RAR 4"), std::string::npos) << err;
    EXPECT_FALSE(FileExists("solid"));
}
