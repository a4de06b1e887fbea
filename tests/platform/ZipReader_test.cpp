// The zip reader over archives written to measure: listing, unpacking, passwords, damage, the size
// cap, and a seeded mutation run in which no item may ever unpack to bytes other than its own.
#include "platform/ZipReader.h"
#include "tests/support/Mutator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Incompressible bytes, so that an item spans many reads and deflate cannot hide damage.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

SZipWriteItem FileItem(const std::string& name, const std::vector<uint8_t>& data, bool stored)
{
    SZipWriteItem item;
    item.name = name;
    item.data = data;
    item.stored = stored;
    return item;
}

SZipWriteItem FolderItem(const std::string& name)
{
    SZipWriteItem item;
    item.name = name;
    item.isFolder = true;
    return item;
}

// Names that differ in several bytes, so that no single mutation turns one into another.
std::vector<SZipWriteItem> SampleItems()
{
    return {FileItem("alpha.png", Bytes(std::string(3000, 'A') + "end of alpha"), true), FolderItem("kilo/"),
            FileItem("kilo/zulu.bin", NoiseBytes(70000, 7), false),
            FileItem("mike.txt", Bytes(std::string(5000, 'm')), false), FileItem("void.dat", {}, true)};
}

size_t FindBytes(const std::vector<uint8_t>& haystack, const std::string& needle)
{
    auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return at == haystack.end() ? std::string::npos : static_cast<size_t>(at - haystack.begin());
}

void Put32(std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

TEST(ZipReader, ListsAndUnpacksItemsInArchiveOrder)
{
    CScratchFolder folder;
    std::vector<SZipWriteItem> items = SampleItems();
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildZipArchive(items, "", ZIP_NO_ENCRYPTION, image));
    ASSERT_TRUE(WriteBytes("sample.zip", image));

    CZipReader zip;
    ASSERT_TRUE(zip.Open("sample.zip", nullptr));
    ASSERT_EQ(zip.ItemCount(), static_cast<int32_t>(items.size()));
    for (int32_t i = 0; i < zip.ItemCount(); i++)
    {
        const SZipItem* item = zip.Item(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name, items[i].name);
        EXPECT_EQ(item->isFolder, items[i].isFolder);
        EXPECT_TRUE(item->sizeKnown);
        EXPECT_EQ(item->unpackedSize, items[i].data.size());
        std::vector<uint8_t> bytes{1, 2, 3};
        EXPECT_EQ(zip.UnpackItem(i, bytes), !items[i].isFolder) << item->name;
        EXPECT_EQ(bytes, items[i].data) << item->name;
    }
    // out of order and repeated unpacking reads the same bytes
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(zip.UnpackItem(2, bytes));
    EXPECT_EQ(bytes, items[2].data);
    ASSERT_TRUE(zip.UnpackItem(0, bytes));
    EXPECT_EQ(bytes, items[0].data);

    EXPECT_EQ(zip.Item(-1), nullptr);
    EXPECT_EQ(zip.Item(zip.ItemCount()), nullptr);
    EXPECT_FALSE(zip.UnpackItem(zip.ItemCount(), bytes));
    EXPECT_TRUE(bytes.empty());
    // an item larger than the caller allows is refused, whatever its bytes
    EXPECT_FALSE(zip.UnpackItem(3, bytes, 4999));
    EXPECT_TRUE(zip.UnpackItem(3, bytes, 5000));

    zip.Close();
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_EQ(zip.ItemCount(), 0);
    EXPECT_FALSE(zip.UnpackItem(0, bytes));
}

TEST(ZipReader, PasswordsForZipCryptoAndAes)
{
    CScratchFolder folder;
    std::vector<SZipWriteItem> items = SampleItems();
    struct SCase
    {
        EZipEncryption encryption;
        const char* password;
        bool unpacks;
    } cases[] = {
        {ZIP_ZIPCRYPTO, "Eighteen-chars-pw!", true},
        {ZIP_ZIPCRYPTO, "eighteen-chars-pw!", false},
        {ZIP_ZIPCRYPTO, "", false},
        {ZIP_ZIPCRYPTO, nullptr, false},
        {ZIP_AES256, "Eighteen-chars-pw!", true},
        {ZIP_AES256, "wrong", false},
        {ZIP_AES256, "", false},
        {ZIP_NO_ENCRYPTION, "unneeded", true},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.encryption) + " " + (test.password ? test.password : "(null)"));
        std::vector<uint8_t> image;
        ASSERT_TRUE(BuildZipArchive(items, "Eighteen-chars-pw!", test.encryption, image));
        ASSERT_TRUE(WriteBytes("locked.zip", image));
        CZipReader zip;
        // the item headers are in clear text: the archive opens with any password
        ASSERT_TRUE(zip.Open("locked.zip", test.password));
        ASSERT_EQ(zip.ItemCount(), static_cast<int32_t>(items.size()));
        for (int32_t i : {0, 2, 3})
        {
            std::vector<uint8_t> bytes;
            EXPECT_EQ(zip.UnpackItem(i, bytes), test.unpacks) << items[i].name;
            EXPECT_EQ(bytes, test.unpacks ? items[i].data : std::vector<uint8_t>()) << items[i].name;
        }
    }
}

// ZipCrypto checks a password against one byte only: about one wrong password in 256 passes that
// check, and then the CRC must catch the garbage.
TEST(ZipReader, WrongZipCryptoPasswordsNeverGiveBytes)
{
    CScratchFolder folder;
    std::vector<SZipWriteItem> items = {FileItem("alpha.png", Bytes(std::string(400, 'A')), true)};
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildZipArchive(items, "right", ZIP_ZIPCRYPTO, image));
    ASSERT_TRUE(WriteBytes("locked.zip", image));
    for (int i = 0; i < 1000; i++)
    {
        std::string password = "wrong" + std::to_string(i);
        CZipReader zip;
        ASSERT_TRUE(zip.Open("locked.zip", password.c_str()));
        std::vector<uint8_t> bytes;
        ASSERT_FALSE(zip.UnpackItem(0, bytes)) << password;
        ASSERT_TRUE(bytes.empty());
    }
}

TEST(ZipReader, DamagedArchivesFailCleanly)
{
    CScratchFolder folder;
    std::vector<SZipWriteItem> items = SampleItems();
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildZipArchive(items, "", ZIP_NO_ENCRYPTION, image));
    std::vector<uint8_t> bytes;

    // one changed byte in a stored item: its CRC fails, the other items still unpack
    std::vector<uint8_t> damaged = image;
    size_t at = FindBytes(damaged, "end of alpha");
    ASSERT_NE(at, std::string::npos);
    damaged[at] ^= 0x20;
    ASSERT_TRUE(WriteBytes("flipped.zip", damaged));
    CZipReader zip;
    ASSERT_TRUE(zip.Open("flipped.zip", nullptr));
    EXPECT_FALSE(zip.UnpackItem(0, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(zip.UnpackItem(3, bytes));
    EXPECT_EQ(bytes, items[3].data);

    // an item claiming 4 GB in every header is refused before anything is held for it; one
    // claiming less than it holds does not hand out a short or long block
    for (uint32_t claimed : {0xFFFFFFF0u, 100u})
    {
        SCOPED_TRACE(claimed);
        damaged = image;
        for (size_t header = 0; header + 30 < damaged.size(); header++)
        {
            bool local = damaged[header] == 'P' && damaged[header + 1] == 'K' && damaged[header + 2] == 3 &&
                         damaged[header + 3] == 4;
            bool central = damaged[header] == 'P' && damaged[header + 1] == 'K' && damaged[header + 2] == 1 &&
                           damaged[header + 3] == 2;
            // only the headers of "mike.txt"
            size_t nameAt = header + (local ? 30 : 46);
            if ((local || central) && nameAt + 8 <= damaged.size() &&
                std::equal(damaged.begin() + nameAt, damaged.begin() + nameAt + 8, "mike.txt"))
                Put32(damaged, header + (local ? 22 : 24), claimed);
        }
        ASSERT_TRUE(WriteBytes("claims.zip", damaged));
        if (zip.Open("claims.zip", nullptr))
        {
            EXPECT_FALSE(zip.UnpackItem(3, bytes));
            EXPECT_TRUE(bytes.empty());
        }
    }

    // cut short anywhere: either the archive does not open or no item gives wrong bytes; cut
    // inside the first item, that item never unpacks
    for (size_t length : {size_t(0), size_t(20), size_t(1500), image.size() / 2, image.size() - 10})
    {
        SCOPED_TRACE(length);
        ASSERT_TRUE(WriteBytes("cut.zip", std::vector<uint8_t>(image.begin(), image.begin() + length)));
        if (!zip.Open("cut.zip", nullptr))
            continue;
        for (int32_t i = 0; i < zip.ItemCount(); i++)
        {
            if (zip.UnpackItem(i, bytes))
            {
                EXPECT_EQ(bytes, items[i].data);
            }
        }
        if (length == 1500)
        {
            EXPECT_FALSE(zip.ItemCount() > 0 && zip.UnpackItem(0, bytes));
        }
    }

    ASSERT_TRUE(WriteTextFile("text.zip", "this is no zip archive at all"));
    EXPECT_FALSE(zip.Open("text.zip", nullptr));
    EXPECT_FALSE(zip.Open("missing.zip", nullptr));
    EXPECT_FALSE(zip.Open(folder.Path().c_str(), nullptr));
    EXPECT_FALSE(zip.Open("", nullptr));
    EXPECT_FALSE(zip.IsOpen());
}

// Mutants of plain, ZipCrypto and AES archives: nothing crashes or reads out of bounds (sanitizer
// build), and an item that unpacks under one of the original names holds exactly that item's bytes.
TEST(ZipReader, MutatedArchivesNeverGiveWrongBytes)
{
    CScratchFolder folder;
    std::vector<SZipWriteItem> items = SampleItems();
    items[2].data.resize(6000); // smaller images keep the run short
    std::map<std::string, std::vector<uint8_t>> contents;
    for (const SZipWriteItem& item : items)
        contents[item.name] = item.data;

    CMutator mutator(20261213);
    int opened = 0, unpacked = 0;
    for (EZipEncryption encryption : {ZIP_NO_ENCRYPTION, ZIP_ZIPCRYPTO, ZIP_AES256})
    {
        std::vector<uint8_t> image;
        ASSERT_TRUE(BuildZipArchive(items, "pw", encryption, image));
        for (int round = 0; round < 300; round++)
        {
            ASSERT_TRUE(WriteBytes("mutant.zip", mutator.Mutate(image)));
            CZipReader zip;
            if (!zip.Open("mutant.zip", "pw"))
                continue;
            opened++;
            for (int32_t i = 0; i < zip.ItemCount(); i++)
            {
                std::vector<uint8_t> bytes;
                if (!zip.UnpackItem(i, bytes, 1 << 20))
                {
                    ASSERT_TRUE(bytes.empty());
                    continue;
                }
                unpacked++;
                auto original = contents.find(zip.Item(i)->name);
                if (original != contents.end())
                {
                    ASSERT_EQ(bytes, original->second) << "round " << round << " item " << i;
                }
            }
        }
    }
    // the run reached the unpacking, not only the header checks
    EXPECT_GT(opened, 100);
    EXPECT_GT(unpacked, 100);
}
