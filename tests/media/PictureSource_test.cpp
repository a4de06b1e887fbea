// The 2D drivers' picture source over a password RAR archive, zip archives and loose files.
#include "app/SafeFile.h"
#include "media/PictureSource.h"
#include "platform/ZipReader.h"
#include "platform/unrar/RarWriter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const char* kPassword = "Eighteen-chars-pw!";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

SZipWriteItem ZipFile(const std::string& name, const std::string& content)
{
    SZipWriteItem item;
    item.name = name;
    item.data = Bytes(content);
    return item;
}

SZipWriteItem ZipFolder(const std::string& name)
{
    SZipWriteItem item;
    item.name = name;
    item.isFolder = true;
    return item;
}

bool WriteZip(const std::string& path, const std::vector<SZipWriteItem>& items, EZipEncryption encryption)
{
    std::vector<uint8_t> image;
    return BuildZipArchive(items, kPassword, encryption, image) && WriteFileSafely(path, image);
}

// The picture set every case reads from: the same items in a plain zip, a password zip and the
// password RAR archive, a loose picture, and damaged or unknown archives.
void WriteFixtures()
{
    std::vector<SZipWriteItem> items = {ZipFolder("cards/"), ZipFile("Card-1.png", "card one"),
                                        ZipFile("card-2.png", "card two"), ZipFile("Back.png", "back")};
    ASSERT_TRUE(WriteZip("pictures.zip", items, ZIP_NO_ENCRYPTION));
    ASSERT_TRUE(WriteZip("LOCKED.ZIP", items, ZIP_AES256));
    ASSERT_TRUE(WriteZip("crypt.zip", items, ZIP_ZIPCRYPTO));

    std::vector<uint8_t> zip;
    ASSERT_TRUE(ReadWholeFile("pictures.zip", zip));
    ASSERT_TRUE(WriteFileSafely("pictures.tar", zip));
    ASSERT_TRUE(WriteFileSafely("cut.zip", std::vector<uint8_t>(zip.begin(), zip.begin() + zip.size() / 2)));

    std::vector<SRarWriteMember> members(2);
    members[0].name = "Card-1.png";
    members[0].data = Bytes("rar card one");
    members[1].name = "Back.png";
    members[1].data = Bytes("rar back");
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildRar5Archive(members, kPassword, image));
    ASSERT_TRUE(WriteFileSafely("data.qpk", image));
    ASSERT_TRUE(WriteFileSafely("UPPER.QPK", image));

    ASSERT_TRUE(WriteTextFile("loose.png", "loose picture"));
}

} // namespace

TEST(PictureSource, ReadsArchiveMembersAndLooseFiles)
{
    CScratchFolder folder;
    WriteFixtures();
    struct SCase
    {
        const char* name;
        const char* password;
        const char* content; // null: the read fails
    } cases[] = {
        // zip: the first item by index whose name begins with the request, case aside; folders
        // are passed over
        {"pictures.zip::card", kPassword, "card one"},
        {"pictures.zip::CARD-2", kPassword, "card two"},
        {"pictures.zip::back.PNG", "", "back"},
        {"pictures.zip::Card-1.png.bak", kPassword, nullptr}, // longer than every item name
        {"pictures.zip::missing.png", kPassword, nullptr},
        {"LOCKED.ZIP::card-2", kPassword, "card two"},
        {"LOCKED.ZIP::card-2", "wrong password", nullptr},
        {"LOCKED.ZIP::card-2", "", nullptr},
        {"crypt.zip::back", kPassword, "back"},
        {"crypt.zip::back", "eighteen-chars-pw!", nullptr},
        {"cut.zip::back", kPassword, nullptr},
        {"absent.zip::card", kPassword, nullptr},
        // qpk: a stored name matches when the request begins with it
        {"data.qpk::CARD-1.PNG", kPassword, "rar card one"},
        {"data.qpk::back.png", kPassword, "rar back"},
        {"UPPER.QPK::Back.png", kPassword, "rar back"},
        {"data.qpk::card", kPassword, nullptr}, // shorter than the stored "Card-1.png"
        {"data.qpk::Back.png", "wrong password", nullptr},
        // any other archive suffix fails, even for a zip file under that name
        {"pictures.tar::card", kPassword, nullptr},
        {"pictures::card", kPassword, nullptr},
        // loose files
        {"loose.png", kPassword, "loose picture"},
        {"missing.png", kPassword, nullptr},
        {"", kPassword, nullptr},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.name) + " / " + test.password);
        std::vector<uint8_t> bytes{9};
        EXPECT_EQ(ReadPictureBytes(test.name, test.password, bytes), test.content != nullptr);
        EXPECT_EQ(bytes, test.content ? Bytes(test.content) : std::vector<uint8_t>());
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadPictureBytes(nullptr, kPassword, bytes));
    EXPECT_TRUE(ReadPictureBytes("pictures.zip::back", nullptr, bytes));
}
