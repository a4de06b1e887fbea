// Seeded mutation of real and written archives through the header walk and member testing. Half of
// the mutants get their header CRCs repaired, so that damage reaches the parsers behind the CRC
// check. Any crash or out-of-bounds read (sanitizer build) fails the run; inputs that once failed
// are kept in tests/platform/fixtures/ and replayed first.
#include "app/SafeFile.h"
#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/RarFormat.h"
#include "platform/unrar/RarWriter.h"
#include "platform/unrar/Unrar.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace RarFormat;

// The userData value is the pointer given to RARSetCallback, here WalkImage's byte counter. Every
// password request gets the same answer, so a seed made with another password runs through the
// wrong-password handling.
int FuzzCallback(uint32_t message, intptr_t userData, intptr_t param1, intptr_t param2)
{
    size_t* delivered = reinterpret_cast<size_t*>(userData);
    if (message == RAR_MESSAGE_DATA)
    {
        // touch every byte handed out, so that a bad pointer shows
        const volatile uint8_t* data = reinterpret_cast<const uint8_t*>(param1);
        // Probes one byte in 97 from the start: a block of 200 bytes is read at 0, 97 and 194. The
        // volatile pointer keeps the compiler from dropping reads whose values go unused.
        for (intptr_t i = 0; i < param2; i += 97)
            (void)data[i];
        *delivered += static_cast<size_t>(param2);
    }
    else if (message == RAR_MESSAGE_NEED_PASSWORD)
        std::snprintf(reinterpret_cast<char*>(param1), static_cast<size_t>(param2), "password");
    return 0;
}

// Walks an image, testing every other member; the walk must end within a bounded number of headers.
void WalkImage(const std::vector<uint8_t>& image)
{
    SRarOpenRequest request;
    request.archiveData = image.data();
    request.archiveDataSize = image.size();
    void* handle = RAROpenArchiveEx(&request);
    if (!handle)
        return;
    size_t delivered = 0;
    RARSetCallback(handle, FuzzCallback, reinterpret_cast<intptr_t>(&delivered));
    SRarHeader header;
    int headers = 0;
    while (RARReadHeader(handle, &header) == RAR_SUCCESS)
    {
        // A failed ASSERT_LT returns from this function alone, so the caller has to look at
        // HasFatalFailure. The count is raised before use, which makes the first member number 1
        // and therefore a tested one.
        ASSERT_LT(++headers, 100000) << "the walk does not end";
        delivered = 0;
        int32_t result = RARProcessFile(handle, headers % 2 ? RAR_TEST : RAR_SKIP, nullptr, nullptr);
        if (result == RAR_SUCCESS && headers % 2)
        {
            // An error result is acceptable for damaged data, but success is not taken on trust:
            // the callback must have received exactly the size the header declares, or nothing for
            // a directory.
            ASSERT_EQ(delivered, header.flags & RAR_HEADER_DIRECTORY ? 0u : size_t(header.unpackedSize));
        }
    }
    RARCloseArchive(handle);
}

// Recomputes the CRC of every header of a clear RAR 5 or RAR 4 image that still parses.
void RepairCrcs(std::vector<uint8_t>& image)
{
    if (image.size() > 8 && std::equal(kRar5Signature, kRar5Signature + 8, image.begin()))
    {
        size_t position = 8;
        while (position + 6 < image.size())
        {
            CCursor cursor(&image[position + 4], image.size() - position - 4);
            uint64_t size, type, flags, extra = 0, data = 0;
            // Bounding size by the image length first keeps the sum below from wrapping when a
            // mutated vint holds a huge number.
            if (!cursor.Vint(size) || size > image.size())
                return;
            // The declared size counts the bytes after the size vint: a size of 80 in a one-byte
            // vint gives 4 + 1 + 80 = 85 bytes.
            size_t headerLength = 4 + cursor.Position() + static_cast<size_t>(size);
            if (headerLength > image.size() - position)
                return;
            // The CRC covers the size vint and the body but not its own four bytes, and is stored
            // low byte first. It is written before the fields are parsed, so a header with
            // unreadable fields still gets a matching CRC.
            uint32_t crc = Crc32(&image[position + 4], headerLength - 4);
            for (int i = 0; i < 4; i++)
                image[position + i] = static_cast<uint8_t>(crc >> (8 * i));
            if (!cursor.Vint(type) || !cursor.Vint(flags) || ((flags & 1) && !cursor.Vint(extra)) ||
                ((flags & 2) && !cursor.Vint(data)))
                return;
            position += headerLength;
            // Comparing with what is left, instead of adding first, keeps position inside the
            // image.
            if (data > image.size() - position)
                return;
            position += static_cast<size_t>(data);
        }
    }
    else if (image.size() > 7 && std::equal(kRar4Signature, kRar4Signature + 7, image.begin()))
    {
        size_t position = 7;
        while (position + 7 <= image.size())
        {
            size_t size = image[position + 5] | (image[position + 6] << 8);
            // A RAR 4 size counts the whole header including its CRC, so 7 is the least possible;
            // a size of 0 would keep this loop in place forever.
            if (size < 7 || size > image.size() - position)
                return;
            uint16_t crc = static_cast<uint16_t>(Crc32(&image[position + 2], size - 2));
            image[position] = static_cast<uint8_t>(crc);
            image[position + 1] = static_cast<uint8_t>(crc >> 8);
            uint16_t flags = static_cast<uint16_t>(image[position + 3] | (image[position + 4] << 8));
            size_t data = 0;
            // The data size sits in bytes 7 to 10, hence the minimum of 11. The top byte is
            // widened before its shift, since a set top bit would make an int negative and the
            // size_t enormous.
            if (((flags & 0x8000) || image[position + 2] == 0x74) && size >= 11)
                data = image[position + 7] | (image[position + 8] << 8) | (image[position + 9] << 16) |
                       (size_t(image[position + 10]) << 24);
            position += size;
            if (data > image.size() - position)
                return;
            position += data;
        }
    }
}

// Applies one to four edits in place, each at a position drawn from the current length, because
// cuts and insertions change it. An emptied image ends the loop before the modulo by a size of
// zero.
void Mutate(std::vector<uint8_t>& image, std::mt19937& random)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x10, 0x20, 0xE0};
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !image.empty(); e++)
    {
        size_t at = random() % image.size();
        switch (random() % 6)
        {
            case 0:
                image[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                image[at] = interesting[random() % sizeof(interesting)];
                break;
            case 2:
                image.resize(at);
                break;
            case 3:
                image.insert(image.begin() + static_cast<long>(at), static_cast<size_t>(1 + random() % 12),
                             static_cast<uint8_t>(random()));
                break;
            case 4:
                image.erase(image.begin() + static_cast<long>(at),
                            image.begin() +
                                static_cast<long>(std::min(image.size(), at + 1 + random() % 16)));
                break;
            default:
                // Bytes with the top bit set read as a vint that goes on and on, and as very large
                // sizes in fixed-width fields.
                for (size_t i = at; i < image.size() && i < at + 10; i++)
                    image[i] = 0xFF;
                break;
        }
    }
}

// A missing folder gives an empty list, so the replay then does nothing. Skipping names with a
// leading dot also drops the "." and ".." entries.
std::vector<std::string> FixtureFiles()
{
    std::vector<std::string> files;
    std::string folder = std::string(TIDEWICK_SOURCE_DIR) + "/tests/platform/fixtures";
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* item = readdir(dir))
            if (item->d_name[0] != '.')
                files.push_back(folder + "/" + item->d_name);
        closedir(dir);
    }
    return files;
}

} // namespace

TEST(UnrarFuzz, MutatedArchivesNeverCrash)
{
    // A mutated salt or iteration count costs a fresh key derivation: the counts are held low (the
    // written seeds use 2^4 rounds; the corpus's 2^15 ones stop at the derivation).
    RarCrypto::LimitKdfLog2(12);
    for (const std::string& fixture : FixtureFiles())
    {
        SCOPED_TRACE(fixture);
        std::vector<uint8_t> image;
        ASSERT_TRUE(ReadWholeFile(fixture, image));
        WalkImage(image);
    }

    std::vector<std::vector<uint8_t>> seeds;
    std::string folder = std::string(TIDEWICK_TESTDATA_DIR) + "/rar/";
    for (const char* name : {"test_read_format_rar.rar", "test_read_format_rar5_stored.rar",
                             "test_read_format_rar4_encrypted.rar", "test_read_format_rar5_encrypted.rar",
                             "test_read_format_rar5_solid_encrypted.rar", "rar5-hpsw.rar",
                             "test_read_format_rar_encryption_header.rar"})
    {
        std::vector<uint8_t> image;
        // An unreadable corpus file is passed over. The two written archives count as well, so the
        // check for five seeds below demands at least three of these seven.
        if (ReadWholeFile(folder + name, image))
            seeds.push_back(image);
    }
    std::vector<SRarWriteMember> members(3);
    members[0].name = "a.txt";
    members[0].data.assign(40, 'a');
    members[1].name = "sub/b.bin";
    members[1].data.assign(3000, 'b');
    members[2].name = "c";
    std::vector<uint8_t> written;
    ASSERT_TRUE(BuildRar5Archive(members, "", written, 4));
    seeds.push_back(written);
    ASSERT_TRUE(BuildRar5Archive(members, "password", written, 4));
    seeds.push_back(written);
    ASSERT_GE(seeds.size(), 5u);

    // The fixed seed repeats the same mutants on each run. A new seed archive or an extra draw in
    // Mutate shifts the sequence, and an iteration number then stands for another mutant.
    std::mt19937 random(20261213);
    const int kIterations = 4000;
    for (int iteration = 0; iteration < kIterations; iteration++)
    {
        std::vector<uint8_t> image = seeds[random() % seeds.size()];
        Mutate(image, random);
        if (random() % 2)
            RepairCrcs(image);
        WalkImage(image);
        // WalkImage's assertions end that call but not this loop, so the failure is picked up
        // here, while the mutant that caused it is still at hand to be saved.
        if (HasFatalFailure())
        {
            WriteFileSafely("unrar-fuzz-crasher.rar", image);
            FAIL() << "iteration " << iteration << " kept as unrar-fuzz-crasher.rar";
        }
    }
    // The limit is not tied to an archive handle, so it is raised again for tests that run later
    // in the same process.
    RarCrypto::LimitKdfLog2(RarCrypto::kRar5MaxKdfLog2);
}
