// Unpacking one member: read its data area, decrypt it, decompress it (through libarchive, fed an
// equivalent unencrypted archive image of the member), and check its CRC before anything is handed
// on.
#include "platform/unrar/RarArchive.h"
#include "platform/unrar/RarFormat.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>

namespace
{

const uint64_t kUpFrontBytes = 16 << 20; // output reserved before the decoder has given anything

// Decrypted RAR 5 data carries the cipher's padding after the compressed stream, which libarchive
// would take for another block. The stream is a run of blocks, each with a flags byte (bits 3-4:
// bytes of the size field less one; bit 6: last block), a check byte and the block's size; the
// data is cut after the last block. False when the blocks do not fit the data.
bool TrimRar5Stream(std::vector<uint8_t>& data)
{
    size_t position = 0;
    while (position + 2 < data.size())
    {
        uint8_t flags = data[position];
        size_t sizeBytes = ((flags >> 3) & 3) + 1u;
        if (sizeBytes > 3 || position + 2 + sizeBytes > data.size())
            return false;
        uint8_t check = 0x5A ^ flags;
        size_t blockSize = 0;
        for (size_t i = 0; i < sizeBytes; i++)
        {
            uint8_t byte = data[position + 2 + i];
            check ^= byte;
            blockSize |= size_t(byte) << (8 * i);
        }
        if (check != data[position + 1])
            return false;
        position += 2 + sizeBytes;
        if (blockSize > data.size() - position)
            return false;
        position += blockSize;
        if (flags & 0x40)
        {
            data.resize(position);
            return true;
        }
    }
    return false;
}

// The derived key of one member; false with a result when it cannot be had.
struct SMemberKey
{
    RarCrypto::SRar4Key rar4;
    RarCrypto::SRar5Key rar5;
};

int32_t MemberKey(CRarArchive& archive, const SRarEntry& entry, SMemberKey& key)
{
    const std::string& password = archive.Password();
    if (password.empty())
        return RAR_MISSING_PASSWORD;
    if (archive.version == 4)
    {
        // encryption of archivers before version 2.9 is not AES and not supported
        if (entry.rar4UnpackVersion < 29)
            return RAR_UNSUPPORTED;
        if (!RarCrypto::DeriveRar4Key(password, entry.rar4HasSalt ? entry.rar4Salt : nullptr, key.rar4))
            return RAR_UNSUPPORTED;
        return RAR_SUCCESS;
    }
    if (!RarCrypto::DeriveRar5Key(password, entry.salt, entry.kdfLog2, key.rar5))
        return RAR_BAD_DATA;
    if (entry.hasCheck && !RarCrypto::CheckValueMatches(key.rar5, entry.check))
        return RAR_BAD_PASSWORD;
    return RAR_SUCCESS;
}

// The member's data area, decrypted when the member is encrypted (with its padding still on).
int32_t ReadData(CRarArchive& archive, const SRarEntry& entry, const SMemberKey& key,
                 std::vector<uint8_t>& data)
{
    if (entry.packedSize > kRarMaxMemberBytes)
        return RAR_NO_MEMORY;
    data.resize(static_cast<size_t>(entry.packedSize));
    if (!archive.source.Read(entry.dataOffset, data.data(), data.size()))
        return RAR_BAD_DATA;
    if (!entry.encrypted)
        return RAR_SUCCESS;
    if (data.size() % 16 != 0)
        return RAR_BAD_DATA;
    bool ok =
        archive.version == 4
            ? RarCrypto::AesCbcDecrypt(key.rar4.key, 16, key.rar4.iv, data.data(), data.size(), data.data())
            : RarCrypto::AesCbcDecrypt(key.rar5.key, 32, entry.iv, data.data(), data.size(), data.data());
    if (ok && archive.version == 5 && entry.method != 0)
        ok = TrimRar5Stream(data);
    return ok ? RAR_SUCCESS : RAR_BAD_DATA;
}

} // namespace

int32_t DecompressImage(const std::vector<uint8_t>& image, const std::vector<uint64_t>& sizes,
                        std::vector<uint8_t>& out)
{
    struct archive* reader = archive_read_new();
    if (!reader)
        return RAR_NO_MEMORY;
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
    int32_t result = RAR_BAD_DATA;
    if (archive_read_open_memory(reader, image.data(), image.size()) == ARCHIVE_OK)
    {
        // members before the last one (solid archives) are unpacked too, to build the dictionary
        size_t index = 0;
        struct archive_entry* entry;
        while (index < sizes.size() && archive_read_next_header(reader, &entry) >= ARCHIVE_WARN)
        {
            // the output grows with what the decoder gives, up to the size the header claims
            uint64_t expected = sizes[index++];
            out.clear();
            out.reserve(static_cast<size_t>(std::min<uint64_t>(expected, kUpFrontBytes)));
            bool ok = true;
            uint8_t chunk[65536];
            for (;;)
            {
                la_ssize_t n = archive_read_data(reader, chunk, sizeof(chunk));
                if (n < 0 || uint64_t(n) > expected - out.size())
                    ok = false;
                if (n <= 0 || !ok)
                    break;
                out.insert(out.end(), chunk, chunk + n);
            }
            if (!ok || out.size() != expected)
                break;
            if (index == sizes.size())
                result = RAR_SUCCESS;
        }
    }
    archive_read_free(reader);
    if (result != RAR_SUCCESS)
        out.clear();
    return result;
}

int32_t UnpackCurrent(CRarArchive& archive, std::vector<uint8_t>& out)
{
    const SRarEntry& entry = archive.current;
    out.clear();
    if (entry.directory)
        return RAR_SUCCESS;
    if (entry.split)
        return RAR_UNSUPPORTED;
    if (entry.unpackedSize > kRarMaxMemberBytes)
        return RAR_NO_MEMORY;
    if (archive.version == 4 && entry.solid && entry.method != 0)
        return RAR_UNSUPPORTED;

    SMemberKey key;
    if (entry.encrypted)
    {
        int32_t keyResult = MemberKey(archive, entry, key);
        if (keyResult != RAR_SUCCESS)
            return keyResult;
    }
    std::vector<uint8_t> data;
    int32_t result = ReadData(archive, entry, key, data);
    if (result != RAR_SUCCESS)
        return result;

    if (entry.method == 0)
    {
        if (data.size() < entry.unpackedSize)
            return RAR_BAD_DATA;
        data.resize(static_cast<size_t>(entry.unpackedSize));
        out.swap(data);
    }
    else if (archive.version == 4)
    {
        result = DecompressImage(Rar4Image(entry, data.data(), data.size()), {entry.unpackedSize}, out);
    }
    else
    {
        // a solid member needs the members of its solid run before it unpacked first
        std::vector<const SRarEntry*> chain;
        std::vector<std::vector<uint8_t>> chainData;
        std::vector<uint64_t> sizes;
        if (entry.solid)
        {
            if (archive.solidChain.size() < 2)
                return RAR_BAD_DATA;
            for (size_t i = 0; i + 1 < archive.solidChain.size(); i++)
            {
                const SRarEntry& earlier = archive.solidChain[i];
                SMemberKey earlierKey;
                if (earlier.encrypted && (result = MemberKey(archive, earlier, earlierKey)) != RAR_SUCCESS)
                    return result;
                if (earlier.unpackedSize > kRarMaxMemberBytes)
                    return RAR_NO_MEMORY;
                chainData.emplace_back();
                if ((result = ReadData(archive, earlier, earlierKey, chainData.back())) != RAR_SUCCESS)
                    return result;
                chain.push_back(&earlier);
                sizes.push_back(earlier.unpackedSize);
            }
        }
        chain.push_back(&entry);
        chainData.push_back(std::move(data));
        sizes.push_back(entry.unpackedSize);
        bool solid = (archive.archiveFlags & RAR_ARCHIVE_SOLID) != 0 || entry.solid;
        result = DecompressImage(Rar5Image(chain, chainData, solid), sizes, out);
    }
    if (result != RAR_SUCCESS)
        return result;

    if (entry.hasCrc)
    {
        uint32_t crc = RarFormat::Crc32(out.data(), out.size());
        // a keyed CRC on a member without a key cannot be checked: the member is refused
        if (entry.crcKeyed && !(entry.encrypted && archive.version == 5))
            return RAR_BAD_DATA;
        if (entry.crcKeyed)
            crc = RarCrypto::KeyedCrc(key.rar5, crc);
        if (crc != entry.crc)
        {
            out.clear();
            return RAR_BAD_DATA;
        }
    }
    return RAR_SUCCESS;
}
