// The open archive behind a handle of the RAR extraction calls (platform/unrar/Unrar.h): where its
// bytes come from, the member header last read, the password, and the per-format header readers
// (Rar4.cpp, Rar5.cpp) and member unpacking (RarUnpack.cpp). Internal to platform/unrar.
#pragma once

#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/Unrar.h"

#include <cstdint>
#include <string>
#include <vector>

// The archive's bytes: a file read with positioned reads, or an image in memory.
class CRarSource
{
public:
    ~CRarSource();
    bool OpenFile(const char* path);
    void OpenMemory(const uint8_t* data, size_t size);
    uint64_t Size() const { return size; }
    // Reads exactly count bytes at offset; false when they are not all there.
    bool Read(uint64_t offset, void* out, size_t count) const;

private:
    int fd = -1;
    const uint8_t* memory = nullptr;
    uint64_t size = 0;
};

// One member header as parsed, with what is needed to unpack it later.
struct SRarEntry
{
    std::string name;          // UTF-8, "/" separators
    uint64_t packedSize = 0;   // bytes of the data area
    uint64_t unpackedSize = 0; // bytes of the member
    uint64_t dataOffset = 0;   // archive offset of the data area
    uint32_t crc = 0;          // as stored
    bool hasCrc = false;       // a CRC is stored
    bool crcKeyed = false;     // RAR 5: the stored CRC is keyed to the password
    uint32_t hostOS = 0;       // as stored
    uint32_t fileTime = 0;     // as stored
    uint32_t attributes = 0;   // as stored
    uint32_t method = 0;       // 0 stored, 1..5 compressed
    bool directory = false;    // a folder entry
    bool solid = false;        // continues the previous member's dictionary
    bool encrypted = false;    // data encrypted
    bool split = false;        // continues in or from another volume
    // RAR 4
    uint16_t rar4Flags = 0; // file header flags
    uint8_t rar4UnpackVersion = 0;
    uint8_t rar4Method = 0; // 0x30..0x35
    bool rar4HasSalt = false;
    uint8_t rar4Salt[8] = {};
    // RAR 5
    uint64_t rar5CompressionInfo = 0;
    int kdfLog2 = 0;
    uint8_t salt[16] = {};
    uint8_t iv[16] = {};
    bool hasCheck = false;
    uint8_t check[12] = {};
};

class CRarArchive
{
public:
    CRarSource source;
    int version = 0;           // 4 or 5
    uint32_t archiveFlags = 0; // ERarArchiveFlags
    bool headersEncrypted = false;
    uint64_t nextOffset = 0; // where the next header starts
    bool broken = false;     // a bad header was met: every later read fails the same way
    bool ended = false;

    // RAR 5 header encryption
    int headerKdfLog2 = 0;
    uint8_t headerSalt[16] = {};
    bool headerHasCheck = false;
    uint8_t headerCheck[12] = {};
    RarCrypto::CAesCbcDecryptor headerCipher; // keyed on first use

    SRarEntry current; // the member of the last header read
    bool haveCurrent = false;
    bool currentProcessed = false;
    std::vector<SRarEntry> solidChain; // RAR 5 solid members from the last non-solid one to current

    RarCallback callback = nullptr;
    intptr_t userData = 0;
    std::string password;
    bool passwordAsked = false;

    // The password, asked of the callback once; empty when none is given.
    const std::string& Password();
};

// Opening: checks the signature and reads what precedes the first member header. RAR_SUCCESS or
// an ERarResult.
int32_t Rar4Open(CRarArchive& archive);
int32_t Rar5Open(CRarArchive& archive);

// The next member header into archive.current: RAR_SUCCESS, RAR_END_ARCHIVE or RAR_BAD_DATA.
int32_t Rar4ReadNext(CRarArchive& archive);
int32_t Rar5ReadNext(CRarArchive& archive);

// Unpacks the current member into out and checks its CRC (RarUnpack.cpp).
int32_t UnpackCurrent(CRarArchive& archive, std::vector<uint8_t>& out);

// Decompresses the last member of a small unencrypted archive image with libarchive; the image
// holds that member (and for solid archives the members before it, whose unpacked sizes come first
// in sizes). RAR_SUCCESS or RAR_BAD_DATA.
int32_t DecompressImage(const std::vector<uint8_t>& image, const std::vector<uint64_t>& sizes,
                        std::vector<uint8_t>& out);

// Builds those images from decrypted member data.
std::vector<uint8_t> Rar4Image(const SRarEntry& entry, const uint8_t* data, size_t size);
std::vector<uint8_t> Rar5Image(const std::vector<const SRarEntry*>& entries,
                               const std::vector<std::vector<uint8_t>>& data, bool solid);
