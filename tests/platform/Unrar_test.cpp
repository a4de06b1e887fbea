/*
 * Checks the reading of RAR 4 and RAR 5 archives against real files with known contents, archives
 * made by BuildRar5Archive and images damaged on purpose. Nearly all cases go through Walk, which
 * opens a file or a memory image, then alternates RARReadHeader and RARProcessFile until a header
 * read returns something other than success. Unpacked bytes reach SessionCallback, collect in an
 * SSession and are copied into one SSeenMember per header, so the tests compare plain values after
 * the archive is closed. The result that ended the walk and the result of each member are
 * separate: a member can fail while the walk goes on.
 */
#include "app/SafeFile.h"
#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/RarFormat.h"
#include "platform/unrar/RarWriter.h"
#include "platform/unrar/Unrar.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{

const std::string kRarFolder = std::string(TIDEWICK_TESTDATA_DIR) + "/rar/";

// A snapshot of one member, taken because Walk reuses its header and its byte buffer for the next
// one. The result is that of testing the member, not of reading its header.
struct SSeenMember
{
    std::string name;
    SRarHeader header;
    int32_t processResult;
    std::vector<uint8_t> bytes;
};

// What the callback needs while one archive is open. The password and the request count last for
// the whole walk, whereas Walk empties the bytes before each member.
struct SSession
{
    std::string password;
    std::vector<uint8_t> bytes;
    int passwordRequests = 0;
};

// For data, param1 is the address and param2 the length; for a password, param1 is the buffer to
// fill and param2 its capacity. An empty session password is still answered, with an empty string,
// and that is how the tests express a missing password.
int SessionCallback(uint32_t message, intptr_t userData, intptr_t param1, intptr_t param2)
{
    SSession* session = reinterpret_cast<SSession*>(userData);
    if (message == RAR_MESSAGE_DATA)
    {
        const uint8_t* data = reinterpret_cast<const uint8_t*>(param1);
        // Appends, because a member may arrive in several pieces.
        session->bytes.insert(session->bytes.end(), data, data + param2);
    }
    else if (message == RAR_MESSAGE_NEED_PASSWORD)
    {
        session->passwordRequests++;
        // Passing the password through "%s" keeps a percent sign in it from being read as a
        // format, and snprintf cuts and terminates it within the buffer.
        std::snprintf(reinterpret_cast<char*>(param1), static_cast<size_t>(param2), "%s",
                      session->password.c_str());
    }
    return 0;
}

// Opens an archive (a file, or an image when image is given), tests every member, and returns what
// was seen and the result that ended the header walk.
int32_t Walk(const std::string& path, const std::vector<uint8_t>* image, const std::string& password,
             std::vector<SSeenMember>& seen, SSession* sessionOut = nullptr)
{
    // Cleared before the open, so a caller can reuse one vector, and a failed open leaves it empty
    // instead of holding the previous walk's members.
    seen.clear();
    SRarOpenRequest request;
    request.archiveName = path.c_str();
    if (image)
    {
        request.archiveData = image->data();
        request.archiveDataSize = image->size();
    }
    void* handle = RAROpenArchiveEx(&request);
    if (!handle)
        return static_cast<int32_t>(request.openResult);
    SSession session;
    session.password = password;
    // The handle keeps the address of this local session, which therefore has to live until
    // RARCloseArchive below.
    RARSetCallback(handle, SessionCallback, reinterpret_cast<intptr_t>(&session));
    SRarHeader header;
    int32_t result;
    // RAR_END_ARCHIVE is the regular way out; any other result that ends the loop reports a
    // damaged or undecipherable header.
    while ((result = RARReadHeader(handle, &header)) == RAR_SUCCESS)
    {
        session.bytes.clear();
        SSeenMember member;
        member.name = header.fileName;
        member.header = header;
        // Every header is followed by a process call, directories included. A failure is recorded
        // and the loop continues, which lets one walk show good and bad members side by side.
        member.processResult = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        member.bytes = session.bytes;
        seen.push_back(member);
    }
    RARCloseArchive(handle);
    if (sessionOut)
        *sessionOut = session;
    return result;
}

// Uses zlib instead of the archive code's own Crc32, so the two implementations check each other.
// Empty input gives 0, the value the tables list for directories and empty files.
uint32_t Crc(const std::vector<uint8_t>& bytes)
{
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// Every archive of the corpus made by the genuine archiver: names, sizes and contents (by CRC)
// as its README gives them.
TEST(Unrar, ReadsTheCorpusWithItsPasswords)
{
    struct SMember
    {
        const char* name;
        uint32_t size;
        uint32_t crc;
        int32_t result; // of testing the member
    };
    // Members are listed in archive order. Two files appear twice because their members don't
    // share one password: with "password" d.txt fails and b.txt reads, with "password2" it is the
    // other way round. RAR 4 reports the failure as bad data, RAR 5 as a bad password.
    struct SCase
    {
        const char* file;
        const char* password;
        std::vector<SMember> members;
    } cases[] = {
        {"test_read_format_rar.rar",
         "",
         {{"test.txt", 20, 0xbec8a242, 0},
          {"testlink", 8, 0xb6c9447b, 0},
          {"testdir/test.txt", 20, 0xbec8a242, 0},
          {"testdir", 0, 0, 0},
          {"testemptydir", 0, 0, 0}}},
        {"test_read_format_rar_encryption_header.rar",
         "12345678",
         {{"foo.txt", 16, 0xa6ad865c, 0}, {"bar.txt", 16, 0xcd90e2be, 0}}},
        {"test_read_format_rar4_encrypted.rar",
         "password",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, 0},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, RAR_BAD_DATA}}},
        {"test_read_format_rar4_encrypted.rar",
         "password2",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, RAR_BAD_DATA},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, 0}}},
        {"test_read_format_rar4_encrypted_filenames.rar",
         "password",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, 0},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, 0}}},
        // solid RAR 4 members after the first are refused, not unpacked wrongly
        {"test_read_format_rar4_solid_encrypted.rar",
         "password",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, RAR_UNSUPPORTED},
          {"c.txt", 18, 0x949a3d35, RAR_UNSUPPORTED},
          {"d.txt", 18, 0x26bae125, RAR_UNSUPPORTED}}},
        {"Rar.encrypted_filesAndHeader.rar",
         "test",
         {{"exe/test.exe", 45056, 0xcfb109c8, 0},
          {"jpg/test.jpg", 40372, 0x088814e3, 0},
          {"\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", 15498, 0x9bd160fa, 0},
          {"Empty", 0, 0, 0},
          {"exe", 0, 0, 0},
          {"jpg", 0, 0, 0}}},
        {"test_read_format_rar5_stored.rar", "", {{"helloworld.txt", 29, 0x95a043b4, 0}}},
        {"test_read_format_rar5_encrypted.rar",
         "password",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, 0},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, RAR_BAD_PASSWORD}}},
        {"test_read_format_rar5_encrypted.rar",
         "password2",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, RAR_BAD_PASSWORD},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, 0}}},
        {"test_read_format_rar5_encrypted_filenames.rar",
         "password",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, 0},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, 0}}},
        {"test_read_format_rar5_solid_encrypted.rar",
         "password",
         {{"a.txt", 18, 0xee5a6e55, 0},
          {"b.txt", 18, 0xa9fa1485, 0},
          {"c.txt", 18, 0x949a3d35, 0},
          {"d.txt", 18, 0x26bae125, 0}}},
        {"rar5-psw.rar",
         "password",
         {{"stest1.txt", 2048, 0xc5b7e6a2, 0}, {"stest2.txt", 2048, 0xc5b7e6a2, 0}}},
        {"rar5-hpsw.rar",
         "password",
         {{"stest1.txt", 2048, 0xc5b7e6a2, 0}, {"stest2.txt", 2048, 0xc5b7e6a2, 0}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        std::vector<SSeenMember> seen;
        // Holds for cases with failing members too: an unreadable member must not stop the walk.
        EXPECT_EQ(Walk(kRarFolder + c.file, nullptr, c.password, seen), RAR_END_ARCHIVE);
        // Has to be fatal, since the loop below uses one index for both lists.
        ASSERT_EQ(seen.size(), c.members.size());
        for (size_t i = 0; i < seen.size(); i++)
        {
            const SMember& want = c.members[i];
            EXPECT_EQ(seen[i].name, want.name);
            // The size comes from the header, so it is checked for members whose data can't be
            // read as well.
            EXPECT_EQ(seen[i].header.unpackedSize, want.size) << want.name;
            EXPECT_EQ(seen[i].processResult, want.result) << want.name;
            if (want.result == RAR_SUCCESS)
            {
                EXPECT_EQ(seen[i].bytes.size(), want.size) << want.name;
                EXPECT_EQ(Crc(seen[i].bytes), want.crc) << want.name;
            }
            else
            {
                // A failure together with an empty buffer means that the data was checked before
                // the callback got any of it.
                EXPECT_TRUE(seen[i].bytes.empty()) << want.name << ": no bytes of a failed member";
            }
        }
    }
    // Compares one member as text, so that the corpus check doesn't rest on sizes and CRCs alone.
    // The string is 29 bytes long with its newline, as in the table.
    std::vector<SSeenMember> seen;
    Walk(kRarFolder + "test_read_format_rar5_stored.rar", nullptr, "", seen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::string(seen[0].bytes.begin(), seen[0].bytes.end()), "hello libarchive test suite!\n");
}

// Encrypted headers with a wrong or missing password stop the walk with the bad-data result;
// encrypted data with a missing password is refused without bytes.
TEST(Unrar, WrongOrMissingPasswords)
{
    // With encrypted headers not even the first member is seen, so the last column is unused
    // there. With clear headers both members are listed, and the last column is expected of each
    // of them, not just the first. It also tells an empty password (RAR_MISSING_PASSWORD) from a
    // wrong one (RAR_BAD_PASSWORD).
    struct SCase
    {
        const char* file;
        const char* password;
        int32_t walkResult;
        size_t membersSeen;
        int32_t firstProcessResult;
    } cases[] = {
        {"rar5-hpsw.rar", "wrong", RAR_BAD_DATA, 0, 0},
        {"rar5-hpsw.rar", "", RAR_BAD_DATA, 0, 0},
        {"Rar.encrypted_filesAndHeader.rar", "wrong", RAR_BAD_DATA, 0, 0},
        {"test_read_format_rar_encryption_header.rar", "", RAR_BAD_DATA, 0, 0},
        {"rar5-psw.rar", "", RAR_END_ARCHIVE, 2, RAR_MISSING_PASSWORD},
        {"rar5-psw.rar", "wrong", RAR_END_ARCHIVE, 2, RAR_BAD_PASSWORD},
        {"test_read_format_rar4_encrypted_filenames.rar", "wrong", RAR_BAD_DATA, 0, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " / " + c.password);
        std::vector<SSeenMember> seen;
        EXPECT_EQ(Walk(kRarFolder + c.file, nullptr, c.password, seen), c.walkResult);
        ASSERT_EQ(seen.size(), c.membersSeen);
        for (const SSeenMember& member : seen)
        {
            EXPECT_EQ(member.processResult, c.firstProcessResult);
            EXPECT_TRUE(member.bytes.empty());
        }
    }
}

// Encrypted RAR 4 data has no password check: a wrong password shows as a failed CRC.
TEST(Unrar, Rar4WrongPasswordFailsTheCrc)
{
    std::vector<SSeenMember> seen;
    Walk(kRarFolder + "test_read_format_rar4_solid_encrypted.rar", nullptr, "wrong", seen);
    // Checking the first member is enough: the later ones of this solid archive are refused as
    // unsupported even with the right password, so they would say nothing about the CRC.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].processResult, RAR_BAD_DATA);
    EXPECT_TRUE(seen[0].bytes.empty());
}

// Separates what can't be opened, a missing file or a folder, from what opens but lacks a RAR
// signature. The short file holds just the first four bytes of the signature, so comparing it must
// not run past its end. Null handles are part of the contract too: reading reports bad data,
// closing succeeds.
TEST(Unrar, OpenFailures)
{
    CScratchFolder folder;
    WriteTextFile("notrar.qpk", "PK\x03\x04 this is not a RAR archive");
    WriteTextFile("short.qpk", "Rar!");
    std::vector<SSeenMember> seen;
    EXPECT_EQ(Walk("missing.qpk", nullptr, "", seen), RAR_OPEN_FAILED);
    EXPECT_EQ(Walk("notrar.qpk", nullptr, "", seen), RAR_UNKNOWN_FORMAT);
    EXPECT_EQ(Walk("short.qpk", nullptr, "", seen), RAR_UNKNOWN_FORMAT);
    EXPECT_EQ(Walk(folder.Path(), nullptr, "", seen), RAR_OPEN_FAILED); // a folder
    EXPECT_EQ(RARReadHeader(nullptr, nullptr), RAR_BAD_DATA);
    EXPECT_EQ(RARCloseArchive(nullptr), RAR_SUCCESS);
}

// A hundred lookups in one archive derive its key once.
TEST(Unrar, DerivedKeysAreCached)
{
    std::vector<SRarWriteMember> members(3);
    for (size_t i = 0; i < members.size(); i++)
    {
        members[i].name = "m" + std::to_string(i);
        members[i].data = Bytes("member " + std::to_string(i));
    }
    std::vector<uint8_t> image;
    ASSERT_TRUE(BuildRar5Archive(members, "cache-test-password", image));
    // Read after the build, so the writer's own derivation is already counted and the difference
    // covers the hundred walks alone. Each walk opens a new handle, so the key has to be kept
    // somewhere that outlives a handle.
    uint64_t before = RarCrypto::DerivationCount();
    for (int lookup = 0; lookup < 100; lookup++)
    {
        std::vector<SSeenMember> seen;
        ASSERT_EQ(Walk("", &image, "cache-test-password", seen), RAR_END_ARCHIVE);
        ASSERT_EQ(seen.size(), 3u);
        // Testing a member to success shows that the reused key really decrypts.
        ASSERT_EQ(seen[2].processResult, RAR_SUCCESS);
    }
    EXPECT_EQ(RarCrypto::DerivationCount() - before, 0u) << "the writer's derivation is reused";
}

// The writer's archives read back: clear and encrypted, empty and multi-block members, and the
// encrypted form hides the names.
TEST(Unrar, WrittenArchivesReadBack)
{
    std::vector<SRarWriteMember> members(4);
    members[0].name = "card.3ds";
    members[0].data = Bytes("mesh bytes");
    members[0].modifiedTime = 1700000000;
    members[1].name = "empty.txt";
    members[2].name = "folder/Texpack.tid";
    members[2].data = Bytes("Timer.tga Texpack.png 10 20 74 52 0 0 0 0 1\r\n");
    members[3].name = "big.bin";
    // The count is one more than a multiple of 16 (16 * 18750 + 1), so under encryption the last
    // AES block carries a single byte of data. Neighbouring bytes differ, so a lost or repeated
    // byte shifts the pattern and shows up in the comparison.
    for (int i = 0; i < 300001; i++)
        members[3].data.push_back(static_cast<uint8_t>(i * 7));
    for (const char* password : {"", "s3cret password"})
    {
        SCOPED_TRACE(password);
        std::vector<uint8_t> image;
        ASSERT_TRUE(BuildRar5Archive(members, password, image));
        std::vector<SSeenMember> seen;
        EXPECT_EQ(Walk("", &image, password, seen), RAR_END_ARCHIVE);
        ASSERT_EQ(seen.size(), members.size());
        for (size_t i = 0; i < members.size(); i++)
        {
            EXPECT_EQ(seen[i].name, members[i].name);
            EXPECT_EQ(seen[i].processResult, RAR_SUCCESS);
            EXPECT_EQ(seen[i].bytes, members[i].data);
            // The header's CRC must be that of the plain data in both rounds, with and without a
            // password.
            EXPECT_EQ(seen[i].header.fileCRC, Crc(members[i].data));
        }
        std::string text(image.begin(), image.end());
        // Searches the raw image for a word found in both the name and the data of the third
        // member. It must be present without a password and absent with one, so both sides of the
        // comparison are false in the first round and true in the second.
        EXPECT_EQ(text.find("Texpack") == std::string::npos, password[0] != 0);
    }
}

// Damaged archives: each case is a clear failure of the header walk, never a crash or a read
// outside the image (the sanitizer build checks the latter).
TEST(Unrar, DamagedHeadersFailCleanly)
{
    using namespace RarFormat;
    // a clear archive made of header bodies, each sealed with a correct CRC unless told otherwise
    auto build = [](const std::vector<std::vector<uint8_t>>& bodies, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> image(kRar5Signature, kRar5Signature + 8);
        for (const std::vector<uint8_t>& body : bodies)
        {
            std::vector<uint8_t> block = Rar5Block(body);
            image.insert(image.end(), block.begin(), block.end());
        }
        // The data goes in without a header of its own, straight after the last block, where the
        // file header's data size expects it.
        image.insert(image.end(), data.begin(), data.end());
        return image;
    };
    std::vector<uint8_t> mainBody = {1, 0, 0};
    auto fileBody = [](uint64_t dataSize, uint64_t nameLength, const std::string& name)
    {
        // The name length is a parameter apart from the name, so a case can declare a length that
        // the name doesn't have. The data size is written twice, as packed and unpacked size,
        // because stored data has the same length in both.
        std::vector<uint8_t> body;
        PutVint(body, kRar5FileHeader);
        PutVint(body, kRar5HasData);
        PutVint(body, dataSize);
        PutVint(body, 0);        // file flags
        PutVint(body, dataSize); // unpacked
        PutVint(body, 0);        // attributes
        PutVint(body, 0);        // stored
        PutVint(body, 1);
        PutVint(body, nameLength);
        body.insert(body.end(), name.begin(), name.end());
        return body;
    };
    // The intact image comes first: if it didn't read back, the damaged ones could fail for a
    // mistake in the builder. It has no end header, so running out of bytes right after a member's
    // data must count as a regular end.
    std::vector<uint8_t> good = build({mainBody, fileBody(4, 5, "a.txt")}, Bytes("abcd"));
    std::vector<SSeenMember> seen;
    ASSERT_EQ(Walk("", &good, "", seen), RAR_END_ARCHIVE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes, Bytes("abcd"));

    std::vector<uint8_t> badCrc = good;
    // Counting back from the end, 4 bytes are data and the name's last letter is at size - 5, so
    // size - 7 is the first "t" of "txt". It becomes "u" while the CRC stays as it was.
    badCrc[good.size() - 4 - 3] ^= 0x01; // inside the file header's name
    // After a valid main header, the first four 0xFF bytes stand where a CRC belongs and the other
    // six form a size vint that is never finished.
    std::vector<uint8_t> tenFf = build({mainBody}, {});
    for (int i = 0; i < 10; i++)
        tenFf.push_back(0xFF);
    std::vector<uint8_t> tenFfSize(kRar5Signature, kRar5Signature + 8);
    // Four zero bytes fill the place of the CRC. With an unreadable size there is no header extent
    // over which a correct one could be computed.
    tenFfSize.insert(tenFfSize.end(), {0, 0, 0, 0});
    tenFfSize.insert(tenFfSize.end(), 10, 0xFF);
    std::vector<uint8_t> vintInBody = fileBody(4, 5, "a.txt");
    // Type and flags take one byte each, so the data size is at index 2. The ten new bytes fill 2
    // to 11 and push the old value to 12, where the next line removes it. The zero byte after them
    // would end the number for a reader without a length limit, so this case needs that limit.
    vintInBody.insert(vintInBody.begin() + 2, 10, 0xFF); // the data size field becomes ten 0xFF bytes
    vintInBody.erase(vintInBody.begin() + 12);

    struct SCase
    {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"data size past the end", build({mainBody, fileBody(1000, 5, "a.txt")}, Bytes("abcd"))},
        {"name length of 60000", build({mainBody, fileBody(4, 60000, "a.txt")}, Bytes("abcd"))},
        {"empty name", build({mainBody, fileBody(4, 0, "")}, Bytes("abcd"))},
        {"corrupted header CRC", badCrc},
        {"header size of ten 0xFF bytes", tenFfSize},
        {"a vint of ten 0xFF bytes in a header", build({mainBody, vintInBody}, Bytes("abcd"))},
        {"ten 0xFF bytes where a header starts", tenFf},
        {"truncated inside the data", std::vector<uint8_t>(good.begin(), good.end() - 2)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        int32_t result = Walk("", &c.image, "", seen);
        // Either code is accepted as a refusal. RAR_END_ARCHIVE would not do, as it would pass the
        // damage off as a complete archive.
        EXPECT_TRUE(result == RAR_BAD_DATA || result == RAR_BAD_ARCHIVE) << result;
        EXPECT_TRUE(seen.empty());
    }
    // every truncation of a real archive fails or ends cleanly, and never hands out a wrong member
    std::vector<uint8_t> whole;
    ASSERT_TRUE(ReadWholeFile(kRarFolder + "rar5-hpsw.rar", whole));
    // Starts with an empty image. The walk's own result isn't compared, because a cut may fall
    // exactly between two blocks and look like a proper end.
    for (size_t length = 0; length < whole.size(); length += 7)
    {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
        Walk("", &cut, "password", seen);
        for (const SSeenMember& member : seen)
        {
            if (member.processResult == RAR_SUCCESS)
            {
                // One constant serves for both members, since the corpus table gives them the same
                // CRC.
                EXPECT_EQ(Crc(member.bytes), 0xc5b7e6a2u) << length;
            }
        }
    }
}

// A compressed member whose header declares a dictionary far larger than the member (up to 4 GiB)
// still unpacks: the decoder is handed the smallest dictionary that holds the member, not one sized
// by the header (which it would refuse past 64 MiB, and set aside and clear below that).
TEST(Unrar, OversizedDictionaryOfASmallMember)
{
    std::vector<uint8_t> original;
    ASSERT_TRUE(ReadWholeFile(kRarFolder + "test_read_format_rar5_encrypted.rar", original));
    // b.txt's header starts at 77 (CRC, size 80, ...); its compression information, 0x180 (method 3,
    // dictionary 128 KiB), is the two-byte vint at 93
    const size_t header = 77, compression = 93;
    // The patch relies on fixed offsets, so a replaced corpus file fails here instead of being
    // altered in the wrong place. The value 0x180 is stored as 0x80, 0x03: seven low bits of zero
    // with the continuation bit, then 0x180 >> 7 = 3.
    ASSERT_EQ(original[compression], 0x80);
    ASSERT_EQ(original[compression + 1], 0x03);
    // Each step doubles the 128 KiB base: 9 gives 64 MiB, the largest size the decoder takes, and
    // 15 gives 4 GiB.
    for (uint64_t shift : {9u, 15u})
    {
        SCOPED_TRACE(shift);
        std::vector<uint8_t> image = original;
        // With shift 9 this is 0x2580, stored as 0x80, 0x4B; with 15 it is 0x3D80, stored as 0x80,
        // 0x7B. Both still fit into two bytes, so the header keeps its length and nothing after it
        // moves.
        uint64_t info = 0x180 | shift << 10;
        image[compression] = static_cast<uint8_t>(0x80 | (info & 0x7F));
        image[compression + 1] = static_cast<uint8_t>(info >> 7);
        // Covers the one-byte size field and the 80 bytes it counts. The memcpy below writes in
        // the host's byte order, which has to be little-endian to match the format.
        uint32_t crc = static_cast<uint32_t>(crc32(0, image.data() + header + 4, 1 + 80));
        std::memcpy(image.data() + header, &crc, 4);
        std::vector<SSeenMember> seen;
        ASSERT_EQ(Walk("", &image, "password", seen), RAR_END_ARCHIVE);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[1].name, "b.txt");
        EXPECT_EQ(seen[1].processResult, RAR_SUCCESS);
        EXPECT_EQ(seen[1].bytes, Bytes("This is from b.txt"));
    }
}

// The same kinds of damage in RAR 4 headers.
TEST(Unrar, DamagedRar4HeadersFailCleanly)
{
    using namespace RarFormat;
    auto build = [](uint32_t packSize, uint16_t nameSize, const std::string& name, bool breakCrc)
    {
        std::vector<uint8_t> image(kRar4Signature, kRar4Signature + 7);
        // The size field of 13 counts these 11 bytes plus the two CRC bytes that sealing puts in
        // front.
        std::vector<uint8_t> block = {kRar4MainHeader, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> sealed = Rar4Block(block);
        image.insert(image.end(), sealed.begin(), sealed.end());
        block = {kRar4FileHeader};
        PutU16(block, kRar4LongBlock);
        // The fixed fields take 32 bytes with the CRC, so "a.txt" gives 37. The size follows the
        // real name even when nameSize claims another length, which leaves nameSize as the one
        // wrong field in those cases.
        PutU16(block, static_cast<uint16_t>(32 + name.size()));
        PutU32(block, packSize);
        PutU32(block, 4);          // unpacked
        block.push_back(3);        // Unix
        PutU32(block, 0xED82CD11); // CRC-32 of "abcd"
        PutU32(block, 0);          // time
        block.push_back(20);       // version
        block.push_back(0x30);     // stored
        PutU16(block, nameSize);
        PutU32(block, 0); // attributes
        block.insert(block.end(), name.begin(), name.end());
        sealed = Rar4Block(block);
        // Flips a bit of the stored CRC after sealing. The main header stays intact, so the walk
        // gets as far as the file header.
        if (breakCrc)
            sealed[0] ^= 1;
        image.insert(image.end(), sealed.begin(), sealed.end());
        // Four bytes follow whatever packSize says, which is why a pack size of 5000 reaches past
        // the end of the image.
        image.insert(image.end(), {'a', 'b', 'c', 'd'});
        return image;
    };
    std::vector<SSeenMember> seen;
    std::vector<uint8_t> good = build(4, 5, "a.txt", false);
    ASSERT_EQ(Walk("", &good, "", seen), RAR_END_ARCHIVE);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes, Bytes("abcd"));
    // The truncated case keeps 30 bytes: 7 of signature, 13 of main header and 10 of a file header
    // that declares 37. That is enough to read the size but not the header itself.
    struct SCase
    {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"name size of 60000", build(4, 60000, "a.txt", false)},
        {"name size of 0", build(4, 0, "a.txt", false)},
        {"pack size past the end", build(5000, 5, "a.txt", false)},
        {"corrupted CRC", build(4, 5, "a.txt", true)},
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Stricter than the RAR 5 cases, where two codes are accepted: here each kind of damage
        // has to give RAR_BAD_DATA.
        EXPECT_EQ(Walk("", &c.image, "", seen), RAR_BAD_DATA);
        EXPECT_TRUE(seen.empty());
    }
}
