// Byte-level pieces of the RAR 4 and RAR 5 formats shared by the reader (platform/unrar) and the
// archive writer of tidewick-pack: signatures, header type numbers, a bounds-checked cursor over a
// header, and writers of little-endian numbers, variable-length integers and RAR 5 header blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RarFormat
{

const uint8_t kRar4Signature[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const uint8_t kRar5Signature[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

// RAR 4 block types and flags
const uint8_t kRar4MainHeader = 0x73;
const uint8_t kRar4FileHeader = 0x74;
const uint8_t kRar4ServiceHeader = 0x7A;
const uint8_t kRar4EndHeader = 0x7B;
const uint16_t kRar4LongBlock = 0x8000; // a 32-bit size of data follows the header
const uint16_t kRar4MainSolid = 0x0008;
const uint16_t kRar4MainVolume = 0x0001;
const uint16_t kRar4MainEncryptedHeaders = 0x0080;
const uint16_t kRar4FileSplitBefore = 0x0001;
const uint16_t kRar4FileSplitAfter = 0x0002;
const uint16_t kRar4FileEncrypted = 0x0004;
const uint16_t kRar4FileSolid = 0x0010;
const uint16_t kRar4FileWindowMask = 0x00E0; // 0x00E0 itself marks a folder
const uint16_t kRar4FileLarge = 0x0100;
const uint16_t kRar4FileUnicode = 0x0200;
const uint16_t kRar4FileSalt = 0x0400;

// RAR 5 header types and flags
const uint64_t kRar5MainHeader = 1;
const uint64_t kRar5FileHeader = 2;
const uint64_t kRar5ServiceHeader = 3;
const uint64_t kRar5EncryptionHeader = 4;
const uint64_t kRar5EndHeader = 5;
const uint64_t kRar5HasExtra = 0x0001;
const uint64_t kRar5HasData = 0x0002;
const uint64_t kRar5SplitBefore = 0x0008;
const uint64_t kRar5SplitAfter = 0x0010;
const uint64_t kRar5ArchiveVolume = 0x0001;
const uint64_t kRar5ArchiveSolid = 0x0004;
const uint64_t kRar5FileDirectory = 0x0001;
const uint64_t kRar5FileTime = 0x0002;
const uint64_t kRar5FileCrc = 0x0004;
const uint64_t kRar5FileUnknownSize = 0x0008;
const uint64_t kRar5ExtraEncryption = 1;
const uint64_t kRar5CryptCheck = 0x0001;
const uint64_t kRar5CryptKeyedCrc = 0x0002;
const uint64_t kRar5CompressionSolid = 0x0040;
const size_t kRar5MaxHeaderBytes = 2 * 1024 * 1024;

// Reads little-endian numbers and variable-length integers from a byte range, never past its end;
// after the first failure every read fails.
class CCursor
{
public:
    CCursor(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool U8(uint8_t& value);
    bool U16(uint16_t& value);
    bool U32(uint32_t& value);
    bool Vint(uint64_t& value); // at most 10 bytes, at most 64 bits
    bool Bytes(uint8_t* out, size_t count);
    bool Skip(size_t count);
    const uint8_t* Here() const { return data + position; }
    size_t Position() const { return position; }
    size_t Left() const { return ok ? size - position : 0; }
    bool Ok() const { return ok; }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    bool ok = true;
};

void PutU16(std::vector<uint8_t>& out, uint16_t value);
void PutU32(std::vector<uint8_t>& out, uint32_t value);
void PutVint(std::vector<uint8_t>& out, uint64_t value);

// A RAR 5 header block from its body (type, flags and the rest): CRC-32, size, body.
std::vector<uint8_t> Rar5Block(const std::vector<uint8_t>& body);

// A RAR 4 block from its bytes after the CRC field (type, flags, size already in place).
std::vector<uint8_t> Rar4Block(const std::vector<uint8_t>& afterCrc);

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t running = 0);

} // namespace RarFormat
