// make-fuzz-seeds: writes the seed corpus of the binary formats, made by this program's own
// writers (settings, journal, high scores, archives, replies), into fuzz/corpus/<what>/.
// Run once after a format changes: make-fuzz-seeds SOURCE_DIR. The text formats' seeds are
// written by hand in the corpus folders.
#include "app/CabinetBlock.h"
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/GameSettings.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/Journal.h"
#include "platform/Automation.h"
#include "platform/ZipReader.h"
#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/RarFormat.h"
#include "platform/unrar/RarWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Root folder of all seeds. main sets it from its argument before the first Seed call, and Seed
// builds each path from it.
std::string corpus;

// Creates the target's folder if needed and writes one seed there. A failed write ends the whole
// program with status 1, so main needs no check after its calls.
void Seed(const std::string& what, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(corpus + "/" + what);
    if (!WriteFileSafely(corpus + "/" + what + "/" + name, bytes))
    {
        std::fprintf(stderr, "make-fuzz-seeds: cannot write %s/%s\n", what.c_str(), name.c_str());
        std::exit(1);
    }
}

// Takes the characters without a terminating zero, so the vector is exactly as long as the text.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Appends the low 16 bits, low byte first: 0x1234 becomes 34 12. Higher bits are dropped by the
// casts, so callers must pass a value that fits.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Low half first, which with Put16 gives little-endian order: 0x5A8C0000 becomes 00 00 8C 5A.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One RAR 4 block: CRC of everything after it, type, flags, size (and the data size when data
// follows).
std::vector<uint8_t> Rar4Block(uint8_t type, uint16_t flags, const std::vector<uint8_t>& fields)
{
    // The body starts at the type byte because the CRC must cover everything except its own two
    // bytes. It is put together first and the CRC set in front of it afterwards.
    std::vector<uint8_t> body = {type};
    Put16(body, flags);
    // The 7 fixed bytes are CRC (2), type (1), flags (2) and this size (2); the main block with
    // its 6 field bytes gives 13. Member data that follows a block is not counted here.
    Put16(body, uint32_t(7 + fields.size()));
    body.insert(body.end(), fields.begin(), fields.end());
    uint32_t crc = RarFormat::Crc32(body.data(), body.size());
    std::vector<uint8_t> block;
    // RAR 4 headers keep only the low 16 bits of the CRC-32.
    Put16(block, crc & 0xFFFF);
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

// A RAR 4 archive of stored members, in clear text or with every member's data encrypted under
// "password" with its own salt.
std::vector<uint8_t> Rar4Archive(bool encrypted)
{
    const uint8_t signature[] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    std::vector<uint8_t> image(signature, signature + 7);
    std::vector<uint8_t> mainFields(6, 0);
    std::vector<uint8_t> main = Rar4Block(0x73, 0, mainFields);
    image.insert(image.end(), main.begin(), main.end());
    const char* names[] = {"a.txt", "sub/b.bin", "Texpack.tid"};
    const std::string contents[] = {std::string(40, 'a'), std::string(300, 'b'),
                                    "Timer.tga Texpack.png 10 20 74 52 0 0 0 0 1\n"};
    for (int i = 0; i < 3; ++i)
    {
        std::vector<uint8_t> data = Bytes(contents[i]);
        // Taken over the clear data before padding and encryption, so it is the same in both
        // variants of the archive.
        uint32_t crc = RarFormat::Crc32(data.data(), data.size());
        // The member's index in the first byte makes each salt different, and the fixed rest makes
        // every run write the same salts. The rar4 target takes its keys from a cache warmed with
        // the seeds' salts.
        uint8_t salt[8] = {uint8_t(i), 1, 2, 3, 4, 5, 6, 7};
        std::vector<uint8_t> packed = data;
        if (encrypted)
        {
            // AES-CBC works on whole 16-byte blocks, so the data is padded with zeros up to the
            // next multiple: 40 bytes become 48, 300 become 304.
            packed.resize((data.size() + 15) / 16 * 16, 0);
            RarCrypto::SRar4Key key;
            if (!RarCrypto::DeriveRar4Key("password", salt, key) ||
                !RarCrypto::AesCbcEncrypt(key.key, 16, key.iv, packed.data(), packed.size(), packed.data()))
                std::exit(1);
        }
        std::vector<uint8_t> fields;
        // The packed size comes first and includes the padding; the real size after it tells a
        // reader where the data ends. For the encrypted first member they are 48 and 40, in clear
        // text both are 40.
        Put32(fields, uint32_t(packed.size()));
        Put32(fields, uint32_t(data.size()));
        fields.push_back(3); // Unix
        Put32(fields, crc);
        Put32(fields, 0x5A8C0000); // a DOS date and time
        fields.push_back(29);      // version needed
        fields.push_back(0x30);    // stored
        Put16(fields, uint32_t(std::strlen(names[i])));
        Put32(fields, 0x81A4);
        fields.insert(fields.end(), names[i], names[i] + std::strlen(names[i]));
        uint16_t flags = 0x8000;
        if (encrypted)
        {
            // The two extra flags go with the encryption and the salt. The salt must come after
            // the name, as the last of the header fields.
            flags |= 0x0004 | 0x0400;
            fields.insert(fields.end(), salt, salt + 8);
        }
        // Built only once the salt is in the fields, so that the header's size and CRC cover it.
        // The packed data then follows directly, outside both.
        std::vector<uint8_t> file = Rar4Block(0x74, flags, fields);
        image.insert(image.end(), file.begin(), file.end());
        image.insert(image.end(), packed.begin(), packed.end());
    }
    std::vector<uint8_t> end = Rar4Block(0x7B, 0x4000, {});
    image.insert(image.end(), end.begin(), end.end());
    return image;
}

// A reply-target record: operation byte, length byte, reply.
void Record(std::vector<uint8_t>& out, uint8_t operation, const std::string& reply)
{
    out.push_back(operation);
    // One byte holds the length, so a reply must stay below 256 bytes for the record to be cut
    // correctly.
    out.push_back(uint8_t(reply.size()));
    out.insert(out.end(), reply.begin(), reply.end());
}

// One 8-byte reply frame as the library-replies target cuts it: status, then result, each
// little-endian. Negative numbers are written as two's complement.
std::vector<uint8_t> Frame(int32_t first, int32_t second)
{
    std::vector<uint8_t> out;
    Put32(out, uint32_t(first));
    Put32(out, uint32_t(second));
    return out;
}

// Encodes one call as it goes over the wire. The frame buffer has room for kAutomationMaxArguments
// arguments, so a caller must not pass more.
std::vector<uint8_t> Request(int32_t id, std::vector<int32_t> arguments)
{
    SAutomationRequest request{};
    request.dispatchId = id;
    request.argumentCount = int32_t(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i)
        request.arguments[i] = arguments[i];
    // Sized for the longest frame, 12 header bytes and 4 per argument; only the encoded length is
    // returned. A call with one argument takes 16 bytes.
    uint8_t frame[12 + 4 * kAutomationMaxArguments];
    size_t length = EncodeAutomationRequest(request, frame);
    return std::vector<uint8_t>(frame, frame + length);
}

} // namespace

// Writes the seeds format by format and stops at the first failure with status 1, leaving the
// seeds already written in place. A wrong argument count returns 2 before anything is written.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make-fuzz-seeds SOURCE_DIR\n");
        return 2;
    }
    corpus = std::string(argv[1]) + "/fuzz/corpus";
    // Set before any content is made, so that whatever is drawn from this generator repeats from
    // run to run.
    engineCore.SetRandomSeed(20261213);

    // the cabinet block's body, between the markers
    std::vector<uint8_t> block = CabinetBlock::OwnBlock();
    // The markers are cut off because the cabinet-block target puts its own around the input.
    Seed("cabinet-block", "own-block-body",
         std::vector<uint8_t>(block.begin() + CabinetBlock::kStartMarkerSize,
                              block.end() - CabinetBlock::kEndMarkerSize));
    // The whole block with its markers serves the target's other path, which searches the raw
    // input for a block.
    Seed("cabinet-block", "own-block-image", block);

    payoutMeters.RunStartHooks();
    payoutMeters.ClampMeters();
    Seed("game-settings", "start-meters", ComposeGameSettings(payoutMeters.values));

    CJournal fresh;
    fresh.CountGameLaunch();
    fresh.CountGameStart(2);
    fresh.CountGameStart(0);
    fresh.CountGameDuration(95.5);
    fresh.CountGameExit();
    SJournalFile file;
    file.identification = kJournalIdentification;
    file.programVersion = "0.1.0.1";
    file.journalVersion = 3;
    // The count is a field of its own and has to be set from the same elements that are stored
    // below.
    file.elementCount = int32_t(fresh.Elements().size());
    file.elements = fresh.Elements();
    Seed("journal", "counted", ComposeJournalFile(file));

    // The two entries differ in shape: this one has no extra values and a lifetime of 0, the next
    // has two extra values, one of them negative, and a lifetime. The higher score stands first,
    // the order the high-scores target checks after loading.
    SHighScoreEntry first{"MARINA", {2026, 12, 0, 13, 12, 30, 5, 0}, 4200, {}, 0};
    SHighScoreEntry second{"Unknown", {2026, 1, 3, 2, 1, 2, 3, 4}, 10, {7, -1}, 3600};
    Seed("high-scores", "two-entries", ComposeHighScores({&first, &second}));
    Seed("high-scores", "one-entry", ComposeHighScores({&first}));

    std::vector<SRarWriteMember> members(4);
    members[0].name = "a.txt";
    members[0].data.assign(40, 'a');
    members[1].name = "sub/b.bin";
    members[1].data.assign(300, 'b');
    members[2].name = "sub";
    members[3].name = "Texpack.tid";
    members[3].data = Bytes("Timer.tga Texpack.png 10 20 74 52 0 0 0 0 1\n");
    std::vector<uint8_t> image;
    if (!BuildRar5Archive(members, "", image, 4))
        return 1;
    Seed("rar5", "clear", image);
    if (!BuildRar5Archive(members, "password", image, 4))
        return 1;
    // The last argument is the exponent of the key derivation rounds: 4 means 16 rounds, 15 means
    // 32768.
    Seed("rar5", "password-kdf4", image);
    // The rar-kdf target derives a key for every new salt and count, so it gets the cheap image
    // and not the one with exponent 15.
    Seed("rar-kdf", "rar5-password-kdf4", image);
    if (!BuildRar5Archive(members, "password", image, 15))
        return 1;
    Seed("rar5", "password-kdf15", image);
    Seed("rar4", "clear", Rar4Archive(false));
    Seed("rar4", "password", Rar4Archive(true));
    Seed("rar-kdf", "rar4-password", Rar4Archive(true));

    std::vector<SZipWriteItem> items(3);
    items[0].name = "pictures/";
    items[0].isFolder = true;
    items[1].name = "pictures/Card-1.png";
    items[1].data.assign(500, 'p');
    items[2].name = "Timer.tga";
    items[2].data = Bytes("stored bytes");
    items[2].stored = true;
    const char* zipNames[] = {"plain", "zipcrypto", "aes256"};
    // The loop number is both the index of the seed's name and the encryption value, so zipNames
    // must keep the order of EZipEncryption.
    for (int encryption = 0; encryption < 3; ++encryption)
    {
        if (!BuildZipArchive(items, "password", EZipEncryption(encryption), image))
            return 1;
        Seed("zip", zipNames[encryption], image);
    }

    std::vector<uint8_t> replies;
    Record(replies, 0, "TELC|500|1200|0|0|\r\n");
    Record(replies, 1, "BANK|300|0|0|0|\r\n");
    // The operation byte carries two numbers, 2 in the low two bits and 5 above them: 2 | 20 = 22.
    // The next record packs 3 and 6 into 27.
    Record(replies, 2 | (5 << 2), "TELC|275|0|0|0|\r\n");
    Record(replies, 3 | (6 << 2), "BANK|325|0|0|0|\r\n");
    Record(replies, 0, "KILL|0|0|0|0|\r\n");
    Seed("reply-pipe", "session", replies);
    // The buffer is shared by the three text dialects and must be emptied, or the next seed would
    // begin with this session.
    replies.clear();
    Record(replies, 0, "CTEL,250\r\n");
    Record(replies, 1, "BTEL,75\r\n");
    Record(replies, 2 | (5 << 2), "CTEL,225\r\n");
    Record(replies, 3 | (6 << 2), "BTEL,100\r\n");
    Record(replies, 1, "KILL\r\n");
    Seed("reply-comma", "session", replies);
    replies.clear();
    Record(replies, 0, "CREDIT 150\r\n");
    Record(replies, 1, "BANK 75\r\n");
    Record(replies, 2 | (5 << 2), "OK\r\n");
    Record(replies, 3 | (6 << 2), "OK\r\n");
    Record(replies, 2, "NO\r\n");
    Seed("reply-line", "session", replies);

    // automation: interface query, stakes 0..9 (the price of play is found at 100), money calls
    std::vector<uint8_t> answers = {12};
    auto add = [&answers](const std::vector<uint8_t>& frame)
    { answers.insert(answers.end(), frame.begin(), frame.end()); };
    add(Frame(0, 1));
    for (int32_t stake : {25, 50, 100})
        add(Frame(0, stake));
    add(Frame(0, 500));
    add(Frame(0, 300));
    add(Frame(0, 1));
    add(Frame(0, 350));
    add(Frame(0, 0));
    add(Frame(0, 1));
    add(Frame(1, 0));
    add(Frame(0, 8)); // the library's variable path: 8 bytes follow
    answers.insert(answers.end(), {'v', 'a', 'r', 'i', 'a', 'b', 'l', 'e'});
    add(Frame(0, 0));
    add(Frame(0, 500));
    add(Frame(0, 250));
    add(Frame(0, 0));
    add(Frame(0, 1));
    Seed("library-replies", "session", answers);

    for (int library = 0; library < 2; ++library)
    {
        // The automation-wire target reads the endpoint from the lowest bit of the first byte: 0
        // is the automation object, 1 the library.
        std::vector<uint8_t> stream = {uint8_t(library)};
        std::vector<std::vector<uint8_t>> calls =
            library
                ? std::vector<std::vector<uint8_t>>{Request(100, {}), Request(101, {}),    Request(102, {}),
                                                    Request(103, {}), Request(104, {100}), Request(105, {50})}
                : std::vector<std::vector<uint8_t>>{Request(0, {}),    Request(20, {2}), Request(15, {}),
                                                    Request(14, {}),   Request(31, {2}), Request(1, {50}),
                                                    Request(43, {25}), Request(32, {1}), Request(39, {})};
        // The frames are joined without separators, since each one's argument count tells the
        // reader where it ends.
        for (const std::vector<uint8_t>& call : calls)
            stream.insert(stream.end(), call.begin(), call.end());
        Seed("automation-wire", library ? "library-session" : "automation-session", stream);
    }
    std::printf("seeds written to %s\n", corpus.c_str());
    return 0;
}
