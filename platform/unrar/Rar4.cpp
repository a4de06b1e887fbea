// RAR 4 headers: blocks of a 16-bit CRC, type, flags and size, optionally followed by a data area;
// when the archive encrypts its headers, every block after the main header is preceded by an
// 8-byte salt and encrypted with AES-128.
#include "platform/unrar/RarArchive.h"
#include "platform/unrar/RarFormat.h"

#include <cstring>

using namespace RarFormat;

namespace
{

// Walks a RAR 4 archive block by block and rebuilds single members as small clear archives.
// Rar4Open checks the signature and the main header; Rar4ReadNext then loops over ReadBlock until
// a file header turns up and ParseFileHeader fills archive.current. Both share archive.nextOffset,
// which ReadBlock advances only on success, so Rar4Open must have run first to set it and to
// decide whether later headers are decrypted. Rar4Image goes the other way, writing a parsed entry
// and its decrypted data as a complete one-member archive.
const size_t kBlockPrefix = 7;     // CRC, type, flags, size
const size_t kFileFixedBytes = 32; // file header up to the name

// The first byte carries the length mark and the top bits, each later byte six more: 0xE9 becomes
// C3 A9 and 0x20AC becomes E2 82 AC. Three bytes are enough because DecodeWideName yields no unit
// above 0xFFFF.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A name field with the Unicode flag holds an 8-bit name, a zero byte, and the wide name packed
// against the 8-bit one: flag pairs choose a literal low byte, a byte under a shared high byte, a
// full 16-bit unit, or a run copied from the 8-bit name (with an optional correction).
std::string DecodeWideName(const uint8_t* field, size_t fieldSize)
{
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(field, 0, fieldSize));
    if (!zero)
        return std::string(reinterpret_cast<const char*>(field), fieldSize); // already UTF-8
    size_t narrowSize = static_cast<size_t>(zero - field);
    const uint8_t* packed = zero + 1;
    size_t packedSize = fieldSize - narrowSize - 1;
    // A run of two packed bytes can yield up to 129 units, so the output is capped here and again
    // inside both run loops.
    const size_t kMaxUnits = 1024;
    std::vector<uint32_t> units;
    size_t position = 0;
    uint8_t highByte = position < packedSize ? packed[position++] : 0;
    uint32_t flags = 0;
    int flagBits = 0;
    while (position < packedSize && units.size() < kMaxUnits)
    {
        // A flag byte serves four items, top pair first. With high byte 0x04, flags 0x50 and bytes
        // 30 31, the pairs 01 01 give the units 0x0430 and 0x0431.
        if (flagBits == 0)
        {
            flags = packed[position++];
            flagBits = 8;
        }
        switch (flags >> 6)
        {
            case 0:
                if (position >= packedSize)
                    break;
                units.push_back(packed[position++]);
                break;
            case 1:
                if (position >= packedSize)
                    break;
                units.push_back(packed[position++] + (uint32_t(highByte) << 8));
                break;
            case 2:
                if (position + 1 >= packedSize)
                {
                    // Half a unit cannot be used; jumping to the end stops the loop, which would
                    // otherwise take the leftover byte for another item.
                    position = packedSize;
                    break;
                }
                units.push_back(packed[position] + (uint32_t(packed[position + 1]) << 8));
                position += 2;
                break;
            case 3:
            {
                if (position >= packedSize)
                    break;
                int length = packed[position++];
                if (length & 0x80)
                {
                    if (position >= packedSize)
                        break;
                    uint8_t correction = packed[position++];
                    // The low seven bits hold the run length less two, so 0x83 means five units.
                    // The correction wraps within the low byte and never carries into the high
                    // byte: 0xF0 corrected by 0x20 gives 0x10.
                    for (length = (length & 0x7F) + 2; length > 0 && units.size() < kMaxUnits; length--)
                    {
                        size_t at = units.size();
                        uint8_t narrow = at < narrowSize ? field[at] : 0;
                        units.push_back(((narrow + correction) & 0xFF) + (uint32_t(highByte) << 8));
                    }
                }
                else
                {
                    for (length += 2; length > 0 && units.size() < kMaxUnits; length--)
                    {
                        // The 8-bit name is indexed by the output position, not by a cursor of its
                        // own, so literals written earlier also step over its characters. Past its
                        // end a zero is stored, which ends the name below.
                        size_t at = units.size();
                        units.push_back(at < narrowSize ? field[at] : 0);
                    }
                }
                break;
            }
        }
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    std::string name;
    for (uint32_t unit : units)
    {
        if (unit == 0)
            break;
        AppendUtf8(name, unit);
    }
    return name;
}

// Expects a header that ReadBlock has already checked against its CRC. Fields are read strictly in
// stored order, and the CRC, type and size are read again only to move the cursor. On false the
// entry may be partly filled.
bool ParseFileHeader(const std::vector<uint8_t>& header, uint64_t dataOffset, SRarEntry& entry)
{
    entry = SRarEntry();
    CCursor cursor(header.data(), header.size());
    uint16_t crc, flags, size, nameSize;
    uint8_t type, hostOS;
    uint32_t packLow, unpackLow, packHigh = 0, unpackHigh = 0;
    if (!cursor.U16(crc) || !cursor.U8(type) || !cursor.U16(flags) || !cursor.U16(size) ||
        !cursor.U32(packLow) || !cursor.U32(unpackLow) || !cursor.U8(hostOS) || !cursor.U32(entry.crc) ||
        !cursor.U32(entry.fileTime) || !cursor.U8(entry.rar4UnpackVersion) || !cursor.U8(entry.rar4Method) ||
        !cursor.U16(nameSize) || !cursor.U32(entry.attributes))
        return false;
    // The high halves sit between the attributes and the name, so they must be consumed before the
    // name is located.
    if ((flags & kRar4FileLarge) && (!cursor.U32(packHigh) || !cursor.U32(unpackHigh)))
        return false;
    if (nameSize == 0 || nameSize > cursor.Left())
        return false;
    const uint8_t* nameField = cursor.Here();
    cursor.Skip(nameSize);
    if (flags & kRar4FileUnicode)
        entry.name = DecodeWideName(nameField, nameSize);
    else
        entry.name.assign(reinterpret_cast<const char*>(nameField),
                          strnlen(reinterpret_cast<const char*>(nameField), nameSize));
    // A field of nonzero length can still give an empty name, for instance when it begins with a
    // zero byte.
    if (entry.name.empty())
        return false;
    for (char& c : entry.name)
        if (c == '\\')
            c = '/';
    if ((flags & kRar4FileSalt) && !cursor.Bytes(entry.rar4Salt, 8))
        return false;
    entry.rar4HasSalt = (flags & kRar4FileSalt) != 0;
    entry.rar4Flags = flags;
    entry.hostOS = hostOS;
    entry.hasCrc = true;
    entry.packedSize = (uint64_t(packHigh) << 32) | packLow;
    entry.unpackedSize = (uint64_t(unpackHigh) << 32) | unpackLow;
    entry.dataOffset = dataOffset;
    // The window bits double as the folder mark: only all of them set together mean a directory,
    // any other value is a dictionary size.
    entry.directory = (flags & kRar4FileWindowMask) == kRar4FileWindowMask;
    entry.solid = (flags & kRar4FileSolid) != 0;
    entry.encrypted = (flags & kRar4FileEncrypted) != 0;
    entry.split = (flags & (kRar4FileSplitBefore | kRar4FileSplitAfter)) != 0;
    // 0x33 becomes 3; a value below 0x30 gives 0 instead of wrapping around. The raw byte stays in
    // rar4Method because Rar4Image writes it back.
    entry.method = entry.rar4Method >= 0x30 ? entry.rar4Method - 0x30u : 0u;
    return true;
}

// Reads the block at archive.nextOffset (decrypting it when headers are encrypted) and moves
// nextOffset past its data area. dataOffset receives where that data area starts.
int32_t ReadBlock(CRarArchive& archive, std::vector<uint8_t>& header, uint64_t& dataOffset)
{
    const CRarSource& source = archive.source;
    uint64_t offset = archive.nextOffset;
    // Running out of bytes exactly between blocks counts as a normal end, so an end block is not
    // required.
    if (offset >= source.Size())
        return RAR_END_ARCHIVE;
    uint64_t headerEnd;
    if (!archive.headersEncrypted)
    {
        uint8_t prefix[kBlockPrefix];
        if (!source.Read(offset, prefix, sizeof(prefix)))
            return RAR_BAD_DATA;
        size_t size = prefix[5] | (prefix[6] << 8);
        if (size < kBlockPrefix)
            return RAR_BAD_DATA;
        header.resize(size);
        if (!source.Read(offset, header.data(), size))
            return RAR_BAD_DATA;
        headerEnd = offset + size;
    }
    else
    {
        // Each block has its own salt, so the key and initial vector are derived anew every time.
        const std::string& password = archive.Password();
        uint8_t salt[8];
        uint8_t first[16];
        if (!source.Read(offset, salt, 8) || !source.Read(offset + 8, first, 16))
            return RAR_BAD_DATA;
        RarCrypto::SRar4Key key;
        if (password.empty() || !RarCrypto::DeriveRar4Key(password, salt, key))
            return RAR_BAD_DATA;
        // The size is itself encrypted, so the first 16 bytes are decrypted alone to learn how
        // much to read. A wrong password shows up as an impossible size or a CRC mismatch, both
        // reported as bad data.
        uint8_t plain[16];
        if (!RarCrypto::AesCbcDecrypt(key.key, 16, key.iv, first, 16, plain))
            return RAR_BAD_DATA;
        size_t size = plain[5] | (plain[6] << 8);
        if (size < kBlockPrefix)
            return RAR_BAD_DATA;
        // Rounds up to whole cipher blocks: 20 becomes 32, while 16 stays 16. The read below
        // starts over at the first cipher block so that the chain is decrypted from its head.
        size_t padded = (size + 15) & ~size_t(15);
        std::vector<uint8_t> sealed(padded);
        if (!source.Read(offset + 8, sealed.data(), padded))
            return RAR_BAD_DATA;
        header.resize(padded);
        if (!RarCrypto::AesCbcDecrypt(key.key, 16, key.iv, sealed.data(), padded, header.data()))
            return RAR_BAD_DATA;
        // The padding must go before the CRC check, which runs over header.size(); headerEnd still
        // counts it, so a size of 20 ends 40 bytes after offset.
        header.resize(size);
        headerEnd = offset + 8 + padded;
    }
    // The stored value is the low half of a CRC-32 over everything after the CRC field.
    uint16_t storedCrc = static_cast<uint16_t>(header[0] | (header[1] << 8));
    if ((Crc32(header.data() + 2, header.size() - 2) & 0xFFFF) != storedCrc)
        return RAR_BAD_DATA;
    uint16_t flags = static_cast<uint16_t>(header[3] | (header[4] << 8));
    uint64_t dataSize = 0;
    // file and service blocks always carry their data size, whatever the flag says
    if ((flags & kRar4LongBlock) || header[2] == kRar4FileHeader || header[2] == kRar4ServiceHeader)
    {
        if (header.size() < kBlockPrefix + 4)
            return RAR_BAD_DATA;
        dataSize = uint64_t(header[7]) | (uint64_t(header[8]) << 8) | (uint64_t(header[9]) << 16) |
                   (uint64_t(header[10]) << 24);
        // For large files the upper 32 bits of the packed size follow the fixed fields; the check
        // asks for 40 bytes, room for both high halves.
        if (header[2] == kRar4FileHeader && (flags & kRar4FileLarge))
        {
            if (header.size() < kFileFixedBytes + 8)
                return RAR_BAD_DATA;
            dataSize |= (uint64_t(header[32]) | (uint64_t(header[33]) << 8) | (uint64_t(header[34]) << 16) |
                         (uint64_t(header[35]) << 24))
                        << 32;
        }
    }
    // The reads above prove headerEnd lies within the source, so this subtraction cannot wrap,
    // whereas adding a huge dataSize to headerEnd could.
    if (dataSize > source.Size() - headerEnd)
        return RAR_BAD_DATA;
    dataOffset = headerEnd;
    archive.nextOffset = headerEnd + dataSize;
    return RAR_SUCCESS;
}

} // namespace

int32_t Rar4Open(CRarArchive& archive)
{
    uint8_t signature[7];
    if (!archive.source.Read(0, signature, 7) || std::memcmp(signature, kRar4Signature, 7) != 0)
        return RAR_UNKNOWN_FORMAT;
    archive.version = 4;
    archive.nextOffset = 7;
    std::vector<uint8_t> header;
    uint64_t dataOffset;
    // The main header is read while headersEncrypted is still false, because it is stored in
    // clear; setting the flag earlier would make ReadBlock look for a salt here.
    if (ReadBlock(archive, header, dataOffset) != RAR_SUCCESS || header[2] != kRar4MainHeader)
        return RAR_BAD_ARCHIVE;
    uint16_t flags = static_cast<uint16_t>(header[3] | (header[4] << 8));
    if (flags & kRar4MainSolid)
        archive.archiveFlags |= RAR_ARCHIVE_SOLID;
    if (flags & kRar4MainVolume)
        archive.archiveFlags |= RAR_ARCHIVE_VOLUME;
    if (flags & kRar4MainEncryptedHeaders)
    {
        archive.headersEncrypted = true;
        archive.archiveFlags |= RAR_ARCHIVE_ENCRYPTED_HEADERS;
    }
    return RAR_SUCCESS;
}

int32_t Rar4ReadNext(CRarArchive& archive)
{
    for (;;)
    {
        std::vector<uint8_t> header;
        uint64_t dataOffset;
        int32_t result = ReadBlock(archive, header, dataOffset);
        if (result != RAR_SUCCESS)
            return result;
        switch (header[2])
        {
            case kRar4FileHeader:
                if (!ParseFileHeader(header, dataOffset, archive.current))
                    return RAR_BAD_DATA;
                return RAR_SUCCESS;
            case kRar4EndHeader:
                return RAR_END_ARCHIVE;
            default:
                // service blocks (comments, recovery record) and old block kinds are passed over
                break;
        }
    }
}

// Rar4Block is given each block from its type onward, while the sizes written here also count the
// two CRC bytes: the main header's 11 bytes are declared as 13.
std::vector<uint8_t> Rar4Image(const SRarEntry& entry, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(kRar4Signature, kRar4Signature + 7);
    std::vector<uint8_t> block;
    block.push_back(kRar4MainHeader);
    PutU16(block, 0);
    PutU16(block, 13);
    block.insert(block.end(), 6, 0);
    std::vector<uint8_t> sealed = Rar4Block(block);
    image.insert(image.end(), sealed.begin(), sealed.end());

    // One oversized value is enough to add both high halves. An unpacked size of 5 GiB is written
    // as low 0x40000000 and high 1.
    bool large = (uint64_t(size) >> 32) != 0 || (entry.unpackedSize >> 32) != 0;
    // Only the window bits are carried over from the entry. The encryption and salt flags must
    // stay out, since the data is already decrypted and no salt is written.
    uint16_t flags = static_cast<uint16_t>(kRar4LongBlock | (entry.rar4Flags & kRar4FileWindowMask) |
                                           (large ? kRar4FileLarge : 0));
    block.clear();
    block.push_back(kRar4FileHeader);
    PutU16(block, flags);
    PutU16(block, static_cast<uint16_t>(kFileFixedBytes + 1 + (large ? 8 : 0)));
    // The packed size is the length of the bytes passed in, not entry.packedSize, since the next
    // block is found by skipping exactly this many.
    PutU32(block, static_cast<uint32_t>(size));
    PutU32(block, static_cast<uint32_t>(entry.unpackedSize));
    block.push_back(static_cast<uint8_t>(entry.hostOS));
    PutU32(block, entry.crc);
    PutU32(block, entry.fileTime);
    block.push_back(entry.rar4UnpackVersion);
    block.push_back(entry.rar4Method);
    // The name length matches the one-letter placeholder name pushed after the optional high
    // halves, and is the 1 added in the header size above.
    PutU16(block, 1);
    PutU32(block, entry.attributes);
    if (large)
    {
        PutU32(block, static_cast<uint32_t>(uint64_t(size) >> 32));
        PutU32(block, static_cast<uint32_t>(entry.unpackedSize >> 32));
    }
    block.push_back('m');
    sealed = Rar4Block(block);
    image.insert(image.end(), sealed.begin(), sealed.end());
    image.insert(image.end(), data, data + size);

    block.clear();
    block.push_back(kRar4EndHeader);
    PutU16(block, 0x4000);
    PutU16(block, 7);
    sealed = Rar4Block(block);
    image.insert(image.end(), sealed.begin(), sealed.end());
    return image;
}
