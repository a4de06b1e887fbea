/*
 * Checks the path from a stored archive to a picture region: extracting a member by name, parsing
 * the pack text it holds, and looking up a region through both. Most tests build small archives in
 * a scratch folder with WriteArchive and then read them back by relative name, so the folder
 * object has to be declared before any file is written. One test reads a ready-made archive
 * instead, and another hands text straight to the parser. The last one covers where the archive
 * password comes from, which is the process-wide option store.
 */
#include "app/OptionStore.h"
#include "app/SafeFile.h"
#include "media/ArchiveAccess.h"
#include "platform/unrar/RarWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace
{

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Writes a stored RAR 5 archive of (name, content) pairs.
bool WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& password)
{
    std::vector<SRarWriteMember> members;
    for (const auto& file : files)
    {
        SRarWriteMember member;
        member.name = file.first;
        member.data = Bytes(file.second);
        members.push_back(member);
    }
    std::vector<uint8_t> image;
    // Nothing is written when the build fails. An empty password makes a clear archive.
    return BuildRar5Archive(members, password, image) && WriteFileSafely(path, image);
}

const char* kPassword = "Eighteen-chars-pw!";

} // namespace

TEST(ArchiveAccess, ExtractMemberMatchingRule)
{
    CScratchFolder folder;
    // The order of the members matters. A stored name is compared over its own length, so "card"
    // already answers a request for "card.3ds"; with the first two swapped, that request would get
    // "second card".
    ASSERT_TRUE(WriteArchive("data.qpk",
                             {{"card", "first card"},
                              {"card.3ds", "second card"},
                              {"Seabed.X", "sea bed"},
                              {"coinin.wav", "RIFF...."},
                              {"empty.txt", ""}},
                             kPassword));
    struct SCase
    {
        const char* request;
        EExtractResult result;
        const char* content;
    } cases[] = {
        {"card.3ds", EXTRACT_OK, "first card"}, // "card" runs first and matches over its length
        {"CARD", EXTRACT_OK, "first card"},     {"seabed.x", EXTRACT_OK, "sea bed"}, // case does not matter
        {"COININ.WAV", EXTRACT_OK, "RIFF...."}, {"empty.txt", EXTRACT_OK, ""},
        {"car", EXTRACT_NOT_FOUND, ""}, // shorter than every stored name it starts
        {"missing.png", EXTRACT_NOT_FOUND, ""}, {"", EXTRACT_NOT_FOUND, ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.request);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(ExtractMember("data.qpk", kPassword, c.request, bytes), c.result);
        // Failing cases expect empty content, so this also checks that nothing is left in the
        // output. "empty.txt" gives the same empty bytes with EXTRACT_OK, so only the result tells
        // the two apart.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
    }
    // the text reader's spare byte
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ExtractMember("data.qpk", kPassword, "seabed.x", bytes, 1), EXTRACT_OK);
    // Seven characters of "sea bed" plus the spare one.
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[7], 0);
}

TEST(ArchiveAccess, ExtractMemberFailures)
{
    CScratchFolder folder;
    ASSERT_TRUE(WriteArchive("data.qpk", {{"a.txt", "alpha"}}, kPassword));
    ASSERT_TRUE(WriteArchive("clear.qpk", {{"a.txt", "alpha beta gamma"}}, ""));
    std::vector<uint8_t> clear;
    ASSERT_TRUE(ReadWholeFile("clear.qpk", clear));
    // flip one byte of the member's data (it sits just before the 8-byte end header)
    clear[clear.size() - 8 - 3] ^= 0x20;
    // The changed byte is the third from the end of "alpha beta gamma", so "gamma" becomes "gamMa"
    // and the text no longer fits its checksum. It goes to a new file because the intact clear.qpk
    // is read again at the end.
    ASSERT_TRUE(WriteFileSafely("damaged.qpk", clear));
    WriteTextFile("text.qpk", "not an archive");

    std::vector<uint8_t> bytes;
    // A wrong password, a missing one and damaged data all give the same result, so a caller
    // cannot tell them apart.
    EXPECT_EQ(ExtractMember("data.qpk", "wrong", "a.txt", bytes), EXTRACT_BAD_DATA);
    EXPECT_EQ(ExtractMember("data.qpk", "", "a.txt", bytes), EXTRACT_BAD_DATA);
    EXPECT_EQ(ExtractMember("damaged.qpk", "", "a.txt", bytes), EXTRACT_BAD_DATA);
    EXPECT_TRUE(bytes.empty());
    // An absent file, a file that is not an archive and an empty path also share one result.
    EXPECT_EQ(ExtractMember("absent.qpk", kPassword, "a.txt", bytes), EXTRACT_OPEN_FAILED);
    EXPECT_EQ(ExtractMember("text.qpk", kPassword, "a.txt", bytes), EXTRACT_OPEN_FAILED);
    EXPECT_EQ(ExtractMember("", kPassword, "a.txt", bytes), EXTRACT_OPEN_FAILED);
    // a clear archive reads with or without a password
    EXPECT_EQ(ExtractMember("clear.qpk", kPassword, "A.TXT", bytes), EXTRACT_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "alpha beta gamma");
}

// Members of archives made by the genuine archiver, compressed and with encrypted headers; folder
// entries never answer a request.
TEST(ArchiveAccess, ExtractFromTheCorpus)
{
    std::string archive = std::string(TIDEWICK_TESTDATA_DIR) + "/rar/Rar.encrypted_filesAndHeader.rar";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ExtractMember(archive.c_str(), "test", "JPG/TEST.JPG", bytes), EXTRACT_OK);
    EXPECT_EQ(bytes.size(), 40372u);
    // Size and checksum together pin the unpacked content without keeping a copy of the picture
    // here.
    EXPECT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), 0x088814e3u);
    EXPECT_EQ(ExtractMember(archive.c_str(), "test", "Empty", bytes), EXTRACT_NOT_FOUND);
    // Even with encrypted headers, a wrong password is reported as bad data, not as a missing
    // member or a failed open.
    EXPECT_EQ(ExtractMember(archive.c_str(), "nope", "jpg/test.jpg", bytes), EXTRACT_BAD_DATA);
}

TEST(ArchiveAccess, PackLines)
{
    // A line holds the entry name, the picture, the left, top, right and bottom edges, four more
    // numbers and the rotation flag. The bad lines each break one rule: too few fields, a word for
    // a number, no width, edges the wrong way round, and 99999999999, which does not fit in an
    // int32_t. The last line shows that 7 counts as rotated just as 1 does, and "bank credit.tga"
    // that a name may contain a separator.
    const char* pack = "bubble_1.tga Texpack.png 0 0 32 32 0 0 1 1 0\r\n"
                       "Timer_Border.tga,Texpack.png,100,0,164,16,0.0,0.0,1.0,1.0,0\r"
                       "Timer.tga\tTexpack.png\t10\t20\t74\t52\t0\t0\t0\t0\t1\n"
                       "short.tga Texpack.png 1 2 3\n"
                       "word.tga Texpack.png 1 2 x 4 0 0 0 0 0\n"
                       "flat.tga Texpack.png 5 5 5 9 0 0 0 0 0\n"
                       "inverted.tga Texpack.png 9 9 4 4 0 0 0 0 0\n"
                       "huge.tga Texpack.png 0 0 99999999999 4 0 0 0 0 0\n"
                       "bank credit.tga Texpack.png 3 4 5 6 0 0 0 0 0\n"
                       "last.tga Texpack2.png 1 2 3 4 0.5 -1 2e3 0 7";
    struct SCase
    {
        const char* entry;
        bool found;
        const char* picture;
        int32_t left, top, right, bottom;
        bool rotated;
    } cases[] = {
        {"Timer.tga", true, "Texpack.png", 10, 20, 74, 52, true},
        {"timer.TGA", true, "Texpack.png", 10, 20, 74, 52, true},
        {"Timer", true, "Texpack.png", 100, 0, 164, 16, false}, // the first line starting with it
        {"bubble_1.tga", true, "Texpack.png", 0, 0, 32, 32, false},
        {"last.tga", true, "Texpack2.png", 1, 2, 3, 4, true},
        {"bank credit.tga", true, "Texpack.png", 3, 4, 5, 6, false}, // no line end after the last line
        {"short.tga", false, "", 0, 0, 0, 0, false},                 // missing fields
        {"word.tga", false, "", 0, 0, 0, 0, false},
        {"flat.tga", false, "", 0, 0, 0, 0, false},
        {"inverted.tga", false, "", 0, 0, 0, 0, false},
        {"huge.tga", false, "", 0, 0, 0, 0, false},
        {"absent.tga", false, "", 0, 0, 0, 0, false},
        {"", false, "", 0, 0, 0, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.entry);
        STexturePackRegion region;
        // strlen leaves out the closing zero, so the last line has to end where the given length
        // ends.
        ASSERT_EQ(FindPackEntry(pack, strlen(pack), c.entry, region), c.found);
        // After a miss the region is not examined; the empty and zero columns of those cases are
        // only fillers.
        if (!c.found)
            continue;
        EXPECT_EQ(region.pictureName, c.picture);
        EXPECT_EQ(region.left, c.left);
        EXPECT_EQ(region.top, c.top);
        EXPECT_EQ(region.right, c.right);
        EXPECT_EQ(region.bottom, c.bottom);
        EXPECT_EQ(region.rotated, c.rotated);
    }
}

TEST(ArchiveAccess, FindPackRegionLooseAndInArchives)
{
    CScratchFolder folder;
    const std::string line = "Timer.tga Texpack.png 10 20 74 52 0 0 0 0 1\r\n";
    ASSERT_TRUE(WriteArchive("data.qpk", {{"Texpack.tid", line}, {"Texpack.png", "png"}}, kPassword));
    ASSERT_TRUE(
        WriteArchive("Other.QPK", {{"Extra.tid", "Clam.tga Shells.png 1 2 3 4 0 0 0 0 0\n"}}, kPassword));

    STexturePackRegion region;
    // This lookup has to come before the loose Texpack.tid is written below, since it expects the
    // copy in the archive.
    ASSERT_TRUE(FindPackRegion("Texpack.tid>>Timer.tga", "data.qpk", kPassword, region));
    EXPECT_EQ(region.pictureName, "data.qpk::Texpack.png");
    EXPECT_EQ(region.packName, "Texpack.tid");
    EXPECT_EQ(region.entryName, "Timer.tga");
    // The right and bottom edges are exclusive: 74 - 10 is 64 wide and 52 - 20 is 32 high.
    EXPECT_EQ(region.right - region.left, 64);
    EXPECT_EQ(region.bottom - region.top, 32);
    EXPECT_TRUE(region.rotated);

    // a pack named inside another archive still names its pictures in the default archive
    ASSERT_TRUE(FindPackRegion("Other.QPK::Extra.TID>>clam.tga", "data.qpk", kPassword, region));
    EXPECT_EQ(region.pictureName, "data.qpk::Shells.png");

    // a loose pack is preferred and names loose pictures
    WriteTextFile("Texpack.tid", "Timer.tga Loose.png 1 1 2 2 0 0 0 0 0\n");
    ASSERT_TRUE(FindPackRegion("Texpack.tid>>Timer.tga", "data.qpk", kPassword, region));
    // The archive still holds its own Texpack.tid, already read above, so this name shows that the
    // loose file wins over it.
    EXPECT_EQ(region.pictureName, "Loose.png");
    EXPECT_FALSE(region.rotated);

    EXPECT_FALSE(FindPackRegion("Texpack.tid>>Missing.tga", "data.qpk", kPassword, region));
    // Only the spelling of the extension differs from the request that succeeded above; ".tid" and
    // ".TID" are accepted, ".Tid" is not.
    EXPECT_FALSE(FindPackRegion("Texpack.Tid>>Timer.tga", "data.qpk", kPassword, region)); // no separator
    EXPECT_FALSE(FindPackRegion("Gone.tid>>Timer.tga", "data.qpk", kPassword, region));
    EXPECT_FALSE(FindPackRegion("Extra.tid>>Clam.tga", "data.qpk", "wrong", region));
}

// The index read from an archive is kept between lookups; it must answer only for the same
// archive file and password.
TEST(ArchiveAccess, FindPackRegionFollowsTheArchive)
{
    CScratchFolder folder;
    // No loose pack exists in this folder, so each lookup depends on the archive. The left edge,
    // 10 here and 11 later, shows which version of the index answered.
    ASSERT_TRUE(WriteArchive("data.qpk", {{"Texpack.tid", "Timer.tga Texpack.png 10 20 74 52 0 0 0 0 1\n"}},
                             kPassword));
    STexturePackRegion region;
    ASSERT_TRUE(FindPackRegion("Texpack.tid>>Timer.tga", "data.qpk", kPassword, region));
    EXPECT_EQ(region.left, 10);
    // The index was just read with the right password, and that must not let a wrong one through.
    EXPECT_FALSE(FindPackRegion("Texpack.tid>>Timer.tga", "data.qpk", "wrong", region));

    // a new archive of the same size under the same name
    ASSERT_TRUE(WriteArchive("data.qpk", {{"Texpack.tid", "Timer.tga Texpack.png 11 20 74 52 0 0 0 0 1\n"}},
                             kPassword));
    ASSERT_TRUE(FindPackRegion("Texpack.tid>>Timer.tga", "data.qpk", kPassword, region));
    EXPECT_EQ(region.left, 11);
    std::remove("data.qpk");
    // The kept index must not answer once its archive is gone.
    EXPECT_FALSE(FindPackRegion("Texpack.tid>>Timer.tga", "data.qpk", kPassword, region));
}

TEST(ArchiveAccess, MediaPasswordIsCabinetOptionTwelve)
{
    CScratchFolder folder;
    EXPECT_EQ(MediaArchivePassword(), "");
    const std::string one = "3";
    // Entry "1" is a decoy: its name is the start of "12", and its value must not be taken for the
    // password.
    optionStore.Append(OPTION_CABINET, "1", reinterpret_cast<const uint8_t*>(one.data()), one.size());
    const std::string password = "Eighteen-chars-pw!";
    optionStore.Append(OPTION_CABINET, "12", reinterpret_cast<const uint8_t*>(password.data()),
                       password.size());
    EXPECT_EQ(MediaArchivePassword(), password);
}
