/*
 * Builds the archive in one pass by appending to the image: signature, encryption header when
 * there is a password, main header, each member's header with its data, end header. Salt, key and
 * check value are made first because every later part uses them. Header fields are collected in
 * one reused body, which AppendHeader turns into a block and writes either in clear or encrypted.
 * The order of the fields is the format itself, so moving a PutVint changes what a reader sees.
 */
#include "platform/unrar/RarWriter.h"

#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/RarFormat.h"

#include <cstring>

using namespace RarFormat;

namespace
{

const size_t kMaxNameBytes = 2048;

// Appends a header block, sealed behind a fresh initial vector when a key is given.
bool AppendHeader(std::vector<uint8_t>& image, const std::vector<uint8_t>& body,
                  const RarCrypto::SRar5Key* key)
{
    std::vector<uint8_t> block = Rar5Block(body);
    if (!key)
    {
        image.insert(image.end(), block.begin(), block.end());
        return true;
    }
    uint8_t iv[16];
    if (!RarCrypto::RandomBytes(iv, sizeof(iv)))
        return false;
    // AES-CBC works on whole 16-byte blocks, so the block is filled up with zeros: 21 bytes become
    // 32, and 32 stay 32.
    block.resize((block.size() + 15) & ~size_t(15), 0);
    // The vector goes out in clear ahead of the ciphertext, since a reader needs it to decrypt.
    // The output pointer is formed only after the resize, which may move the image's storage.
    size_t at = image.size();
    image.insert(image.end(), iv, iv + 16);
    image.resize(at + 16 + block.size());
    return RarCrypto::AesCbcEncrypt(key->key, 32, iv, block.data(), block.size(), image.data() + at + 16);
}

} // namespace

bool BuildRar5Archive(const std::vector<SRarWriteMember>& members, const std::string& password,
                      std::vector<uint8_t>& image, int kdfLog2)
{
    image.clear();
    for (const SRarWriteMember& member : members)
        if (member.name.empty() || member.name.size() > kMaxNameBytes)
            return false;
    bool encrypted = !password.empty();
    RarCrypto::SRar5Key key;
    uint8_t salt[16] = {};
    uint8_t check[12] = {};
    if (encrypted)
    {
        if (!RarCrypto::RandomBytes(salt, sizeof(salt)) ||
            !RarCrypto::DeriveRar5Key(password, salt, kdfLog2, key))
            return false;
        RarCrypto::MakeCheckValue(key, check);
    }
    // A null key is what makes AppendHeader write clear text.
    const RarCrypto::SRar5Key* headerKey = encrypted ? &key : nullptr;

    image.assign(kRar5Signature, kRar5Signature + 8);
    std::vector<uint8_t> body;
    if (encrypted)
    {
        body.clear();
        PutVint(body, kRar5EncryptionHeader);
        PutVint(body, 0);               // header flags
        PutVint(body, 0);               // AES-256
        PutVint(body, kRar5CryptCheck); // a password check value follows
        body.push_back(static_cast<uint8_t>(kdfLog2));
        body.insert(body.end(), salt, salt + 16);
        body.insert(body.end(), check, check + 12);
        // This header stays in clear because it carries the salt and round count from which the
        // key is derived. Without a key AppendHeader always returns true, so its result is not
        // looked at.
        AppendHeader(image, body, nullptr);
    }
    body.clear();
    PutVint(body, kRar5MainHeader);
    PutVint(body, 0); // header flags
    PutVint(body, 0); // archive flags
    if (!AppendHeader(image, body, headerKey))
        return false;

    for (const SRarWriteMember& member : members)
    {
        uint8_t iv[16] = {};
        std::vector<uint8_t> extra;
        if (encrypted)
        {
            if (!RarCrypto::RandomBytes(iv, sizeof(iv)))
                return false;
            std::vector<uint8_t> record;
            PutVint(record, kRar5ExtraEncryption);
            PutVint(record, 0);               // AES-256
            PutVint(record, kRar5CryptCheck); // plain CRC (the headers are encrypted), check value
            record.push_back(static_cast<uint8_t>(kdfLog2));
            record.insert(record.end(), salt, salt + 16);
            record.insert(record.end(), iv, iv + 16);
            record.insert(record.end(), check, check + 12);
            // The size written before the record counts everything from its type field on, but not
            // the size field itself.
            PutVint(extra, record.size());
            extra.insert(extra.end(), record.begin(), record.end());
        }
        // Encrypted data is rounded up to whole AES blocks: 20 bytes take 32, 16 take 16, and 0
        // take none.
        size_t dataSize = encrypted ? (member.data.size() + 15) & ~size_t(15) : member.data.size();
        uint64_t fileFlags = kRar5FileCrc | (member.modifiedTime ? kRar5FileTime : 0);

        body.clear();
        PutVint(body, kRar5FileHeader);
        // The extra flag and the extra size field must appear together, or a reader would take the
        // next field for the wrong one.
        PutVint(body, kRar5HasData | (extra.empty() ? 0 : kRar5HasExtra));
        if (!extra.empty())
            PutVint(body, extra.size());
        PutVint(body, dataSize);
        PutVint(body, fileFlags);
        // The true size beside the padded one above lets a reader drop the padding after
        // decryption.
        PutVint(body, member.data.size());
        PutVint(body, 0x1A4); // Unix mode 0644
        if (member.modifiedTime)
            PutU32(body, member.modifiedTime);
        // Taken over the plain bytes, before padding and encryption.
        PutU32(body, Crc32(member.data.data(), member.data.size()));
        PutVint(body, 0); // compression: version 0, stored, smallest dictionary
        PutVint(body, 1); // Unix
        PutVint(body, member.name.size());
        body.insert(body.end(), member.name.begin(), member.name.end());
        body.insert(body.end(), extra.begin(), extra.end());
        if (!AppendHeader(image, body, headerKey))
            return false;

        size_t at = image.size();
        image.insert(image.end(), member.data.begin(), member.data.end());
        if (encrypted)
        {
            // Zero padding brings the copy to the size announced in the header, then it is
            // encrypted in place with the vector stored in the member's encryption record.
            image.resize(at + dataSize, 0);
            if (!RarCrypto::AesCbcEncrypt(key.key, 32, iv, image.data() + at, dataSize, image.data() + at))
                return false;
        }
    }

    body.clear();
    PutVint(body, kRar5EndHeader);
    PutVint(body, 0); // header flags
    PutVint(body, 0); // last volume
    if (!AppendHeader(image, body, headerKey))
        return false;
    return true;
}
