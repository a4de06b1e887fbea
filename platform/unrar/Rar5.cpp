// RAR 5 headers: the optional archive encryption header, then blocks of CRC-32, size and body,
// each encrypted with AES-256 behind its own 16-byte initial vector when the archive encrypts its
// headers.
#include "platform/unrar/RarArchive.h"
#include "platform/unrar/RarFormat.h"

#include <algorithm>
#include <cstring>

using namespace RarFormat;

namespace
{

// One header as read: its decrypted bytes, where its data area starts and how long it is.
struct SRar5Block
{
    std::vector<uint8_t> bytes; // CRC through the end of the header (no padding)
    uint64_t type = 0;
    uint64_t flags = 0;
    uint64_t extraSize = 0;
    uint64_t dataSize = 0;
    size_t fieldsStart = 0;  // offset in bytes of the type-specific fields
    size_t extraStart = 0;   // offset in bytes of the extra area
    uint64_t dataOffset = 0; // archive offset of the data area
};

// Parses the size prefix of a header: the header's total length in bytes (CRC included).
bool HeaderLength(const uint8_t* start, size_t available, size_t& length)
{
    CCursor cursor(start, available);
    uint32_t crc;
    uint64_t size;
    if (!cursor.U32(crc) || !cursor.Vint(size) || size == 0 || size > kRar5MaxHeaderBytes)
        return false;
    length = cursor.Position() + static_cast<size_t>(size);
    return true;
}

bool ParseCommon(SRar5Block& block)
{
    CCursor cursor(block.bytes.data(), block.bytes.size());
    uint32_t crc;
    uint64_t size;
    if (!cursor.U32(crc) || !cursor.Vint(size))
        return false;
    if (Crc32(block.bytes.data() + 4, block.bytes.size() - 4) != crc)
        return false;
    if (!cursor.Vint(block.type) || !cursor.Vint(block.flags))
        return false;
    if ((block.flags & kRar5HasExtra) && !cursor.Vint(block.extraSize))
        return false;
    if ((block.flags & kRar5HasData) && !cursor.Vint(block.dataSize))
        return false;
    block.fieldsStart = cursor.Position();
    if (block.extraSize > block.bytes.size() - block.fieldsStart)
        return false;
    block.extraStart = block.bytes.size() - static_cast<size_t>(block.extraSize);
    return true;
}

// Reads the header at archive.nextOffset, decrypting it when the archive encrypts headers, and moves
// nextOffset past it and its data area.
int32_t ReadBlock(CRarArchive& archive, SRar5Block& block)
{
    const CRarSource& source = archive.source;
    uint64_t offset = archive.nextOffset;
    if (offset >= source.Size())
        return RAR_END_ARCHIVE;
    // One read takes in most headers whole (with the initial vector of an encrypted one).
    const size_t kPeek = 512;
    uint8_t peek[kPeek];
    size_t peeked = static_cast<size_t>(std::min<uint64_t>(kPeek, source.Size() - offset));
    if (!source.Read(offset, peek, peeked))
        return RAR_BAD_DATA;
    uint64_t headerEnd;
    if (!archive.headersEncrypted)
    {
        size_t length;
        // a header that claims more than the archive holds is refused before its bytes are set aside
        if (!HeaderLength(peek, peeked, length) || length > source.Size() - offset)
            return RAR_BAD_DATA;
        block.bytes.resize(length);
        if (length <= peeked)
            std::memcpy(block.bytes.data(), peek, length);
        else if (!source.Read(offset, block.bytes.data(), length))
            return RAR_BAD_DATA;
        headerEnd = offset + length;
    }
    else
    {
        if (!archive.headerCipher.HasKey())
        {
            const std::string& password = archive.Password();
            RarCrypto::SRar5Key key;
            if (password.empty() ||
                !RarCrypto::DeriveRar5Key(password, archive.headerSalt, archive.headerKdfLog2, key))
                return RAR_BAD_DATA;
            if (archive.headerHasCheck && !RarCrypto::CheckValueMatches(key, archive.headerCheck))
                return RAR_BAD_DATA;
            if (!archive.headerCipher.SetKey(key.key, 32))
                return RAR_BAD_DATA;
        }
        if (peeked < 32)
            return RAR_BAD_DATA;
        const uint8_t* iv = peek;
        uint8_t plain[16];
        size_t length;
        if (!archive.headerCipher.Decrypt(iv, peek + 16, 16, plain) || !HeaderLength(plain, 16, length))
            return RAR_BAD_DATA;
        size_t padded = (length + 15) & ~size_t(15);
        if (16 + padded > source.Size() - offset)
            return RAR_BAD_DATA;
        block.bytes.resize(padded);
        std::memcpy(block.bytes.data(), plain, 16);
        // the rest continues the chain: its initial vector is the first sealed block
        if (padded > 16)
        {
            std::vector<uint8_t> sealed(padded - 16);
            if (16 + padded <= peeked)
                std::memcpy(sealed.data(), peek + 32, sealed.size());
            else if (!source.Read(offset + 32, sealed.data(), sealed.size()))
                return RAR_BAD_DATA;
            if (!archive.headerCipher.Decrypt(peek + 16, sealed.data(), sealed.size(),
                                              block.bytes.data() + 16))
                return RAR_BAD_DATA;
        }
        block.bytes.resize(length);
        headerEnd = offset + 16 + padded;
    }
    if (!ParseCommon(block))
        return RAR_BAD_DATA;
    if (block.dataSize > source.Size() - headerEnd)
        return RAR_BAD_DATA;
    block.dataOffset = headerEnd;
    archive.nextOffset = headerEnd + block.dataSize;
    return RAR_SUCCESS;
}

// The extra records of a file header; only the encryption record matters here.
bool ParseExtra(const SRar5Block& block, SRarEntry& entry)
{
    CCursor cursor(block.bytes.data() + block.extraStart, block.bytes.size() - block.extraStart);
    while (cursor.Left() > 0)
    {
        uint64_t recordSize, recordType;
        if (!cursor.Vint(recordSize) || recordSize == 0 || recordSize > cursor.Left())
            return false;
        CCursor record(cursor.Here(), static_cast<size_t>(recordSize));
        cursor.Skip(static_cast<size_t>(recordSize));
        if (!record.Vint(recordType))
            return false;
        if (recordType != kRar5ExtraEncryption)
            continue;
        uint64_t cryptVersion, cryptFlags;
        uint8_t kdf;
        if (!record.Vint(cryptVersion) || !record.Vint(cryptFlags) || !record.U8(kdf) ||
            !record.Bytes(entry.salt, 16) || !record.Bytes(entry.iv, 16))
            return false;
        if (cryptVersion != 0)
            return false;
        entry.encrypted = true;
        entry.kdfLog2 = kdf;
        entry.crcKeyed = (cryptFlags & kRar5CryptKeyedCrc) != 0;
        entry.hasCheck = (cryptFlags & kRar5CryptCheck) != 0;
        if (entry.hasCheck && !record.Bytes(entry.check, 12))
            return false;
    }
    return true;
}

bool ParseFileHeader(const SRar5Block& block, SRarEntry& entry)
{
    entry = SRarEntry();
    CCursor cursor(block.bytes.data() + block.fieldsStart, block.extraStart - block.fieldsStart);
    uint64_t fileFlags, unpackedSize, attributes, compression, hostOS, nameLength;
    if (!cursor.Vint(fileFlags) || !cursor.Vint(unpackedSize) || !cursor.Vint(attributes))
        return false;
    if ((fileFlags & kRar5FileTime) && !cursor.U32(entry.fileTime))
        return false;
    if ((fileFlags & kRar5FileCrc) && !cursor.U32(entry.crc))
        return false;
    if (!cursor.Vint(compression) || !cursor.Vint(hostOS) || !cursor.Vint(nameLength) || nameLength == 0 ||
        nameLength > cursor.Left())
        return false;
    entry.name.assign(reinterpret_cast<const char*>(cursor.Here()), static_cast<size_t>(nameLength));
    // a zero byte would end the name early wherever it is passed on as text
    if (entry.name.find('\0') != std::string::npos)
        return false;
    entry.hasCrc = (fileFlags & kRar5FileCrc) != 0;
    entry.directory = (fileFlags & kRar5FileDirectory) != 0;
    entry.unpackedSize = (fileFlags & kRar5FileUnknownSize) ? UINT64_MAX : unpackedSize;
    entry.attributes = static_cast<uint32_t>(attributes);
    entry.hostOS = static_cast<uint32_t>(hostOS);
    entry.rar5CompressionInfo = compression;
    entry.method = static_cast<uint32_t>((compression >> 7) & 7);
    entry.solid = (compression & kRar5CompressionSolid) != 0;
    entry.packedSize = block.dataSize;
    entry.dataOffset = block.dataOffset;
    entry.split = (block.flags & (kRar5SplitBefore | kRar5SplitAfter)) != 0;
    return ParseExtra(block, entry);
}

} // namespace

int32_t Rar5Open(CRarArchive& archive)
{
    uint8_t signature[8];
    if (!archive.source.Read(0, signature, 8) || std::memcmp(signature, kRar5Signature, 8) != 0)
        return RAR_UNKNOWN_FORMAT;
    archive.version = 5;
    archive.nextOffset = 8;
    // An archive that encrypts its headers starts with the encryption header, in clear text.
    SRar5Block block;
    int32_t result = ReadBlock(archive, block);
    if (result != RAR_SUCCESS)
        return RAR_BAD_ARCHIVE;
    if (block.type == kRar5EncryptionHeader)
    {
        CCursor cursor(block.bytes.data() + block.fieldsStart, block.extraStart - block.fieldsStart);
        uint64_t cryptVersion, cryptFlags;
        uint8_t kdf;
        if (!cursor.Vint(cryptVersion) || !cursor.Vint(cryptFlags) || !cursor.U8(kdf) ||
            !cursor.Bytes(archive.headerSalt, 16) || cryptVersion != 0)
            return RAR_BAD_ARCHIVE;
        archive.headerKdfLog2 = kdf;
        archive.headerHasCheck = (cryptFlags & kRar5CryptCheck) != 0;
        if (archive.headerHasCheck && !cursor.Bytes(archive.headerCheck, 12))
            return RAR_BAD_ARCHIVE;
        archive.headersEncrypted = true;
        archive.archiveFlags |= RAR_ARCHIVE_ENCRYPTED_HEADERS;
        return RAR_SUCCESS;
    }
    if (block.type != kRar5MainHeader)
        return RAR_BAD_ARCHIVE;
    CCursor cursor(block.bytes.data() + block.fieldsStart, block.extraStart - block.fieldsStart);
    uint64_t archiveFlags;
    if (!cursor.Vint(archiveFlags))
        return RAR_BAD_ARCHIVE;
    if (archiveFlags & kRar5ArchiveSolid)
        archive.archiveFlags |= RAR_ARCHIVE_SOLID;
    if (archiveFlags & kRar5ArchiveVolume)
        archive.archiveFlags |= RAR_ARCHIVE_VOLUME;
    return RAR_SUCCESS;
}

int32_t Rar5ReadNext(CRarArchive& archive)
{
    for (;;)
    {
        SRar5Block block;
        int32_t result = ReadBlock(archive, block);
        if (result != RAR_SUCCESS)
            return result;
        switch (block.type)
        {
            case kRar5FileHeader:
                if (!ParseFileHeader(block, archive.current))
                    return RAR_BAD_DATA;
                return RAR_SUCCESS;
            case kRar5EndHeader:
                return RAR_END_ARCHIVE;
            case kRar5MainHeader:
            {
                // behind encrypted headers the main header is the first one decrypted
                CCursor cursor(block.bytes.data() + block.fieldsStart, block.extraStart - block.fieldsStart);
                uint64_t archiveFlags;
                if (!cursor.Vint(archiveFlags))
                    return RAR_BAD_DATA;
                if (archiveFlags & kRar5ArchiveSolid)
                    archive.archiveFlags |= RAR_ARCHIVE_SOLID;
                if (archiveFlags & kRar5ArchiveVolume)
                    archive.archiveFlags |= RAR_ARCHIVE_VOLUME;
                break;
            }
            case kRar5EncryptionHeader:
                return RAR_BAD_DATA;
            default:
                // service headers (comment, recovery record) and unknown kinds are passed over
                break;
        }
    }
}

namespace
{

// The compression information's dictionary field (version 0): 128 KiB shifted left by 0..15.
const uint64_t kRar5DictionaryShift = 10;
const uint64_t kRar5DictionaryMask = uint64_t(15) << kRar5DictionaryShift;
const uint64_t kRar5SmallestDictionary = uint64_t(128) << 10;

// The decoder allocates (and clears) the dictionary the header declares, up to 64 MiB twice, for
// every member; a run of members that unpacks to less than that never reaches back further than
// its own length, so the dictionary is lowered to the smallest that holds the whole run.
uint64_t FittedCompressionInfo(uint64_t compression, uint64_t runBytes)
{
    if ((compression & 0x3F) != 0)
        return compression; // later versions spread the dictionary size over more bits
    uint64_t declared = (compression & kRar5DictionaryMask) >> kRar5DictionaryShift;
    uint64_t needed = 0;
    while (needed < declared && (kRar5SmallestDictionary << needed) < runBytes)
        ++needed;
    return (compression & ~kRar5DictionaryMask) | (needed << kRar5DictionaryShift);
}

} // namespace

std::vector<uint8_t> Rar5Image(const std::vector<const SRarEntry*>& entries,
                               const std::vector<std::vector<uint8_t>>& data, bool solid)
{
    // every member of a solid run must declare the same dictionary
    uint64_t runBytes = 0;
    for (const SRarEntry* entry : entries)
        runBytes += std::min(entry->unpackedSize, UINT64_MAX - runBytes);
    std::vector<uint8_t> image(kRar5Signature, kRar5Signature + 8);
    std::vector<uint8_t> body;
    PutVint(body, kRar5MainHeader);
    PutVint(body, 0);
    PutVint(body, solid ? kRar5ArchiveSolid : 0);
    std::vector<uint8_t> block = Rar5Block(body);
    image.insert(image.end(), block.begin(), block.end());
    for (size_t i = 0; i < entries.size(); i++)
    {
        const SRarEntry& entry = *entries[i];
        body.clear();
        PutVint(body, kRar5FileHeader);
        PutVint(body, kRar5HasData);
        PutVint(body, data[i].size());
        // keyed CRCs mean nothing without the password: the caller checks the CRC itself
        bool plainCrc = entry.hasCrc && !entry.crcKeyed;
        PutVint(body, plainCrc ? kRar5FileCrc : 0);
        PutVint(body, entry.unpackedSize);
        PutVint(body, entry.attributes);
        if (plainCrc)
            PutU32(body, entry.crc);
        PutVint(body, FittedCompressionInfo(entry.rar5CompressionInfo, runBytes));
        PutVint(body, entry.hostOS);
        PutVint(body, 1);
        body.push_back('m');
        block = Rar5Block(body);
        image.insert(image.end(), block.begin(), block.end());
        image.insert(image.end(), data[i].begin(), data[i].end());
    }
    body.clear();
    PutVint(body, kRar5EndHeader);
    PutVint(body, 0);
    PutVint(body, 0);
    block = Rar5Block(body);
    image.insert(image.end(), block.begin(), block.end());
    return image;
}
