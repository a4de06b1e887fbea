// The RAR extraction library of the platform: five calls that open a RAR archive (version 4 or 5),
// walk its member headers, and skip or test each member, delivering the unpacked bytes of a tested
// member through a callback instead of writing them anywhere. Passwords are asked for through the
// same callback when an encrypted header or member is met.
//
// Our own reader of the format sits underneath: headers, stored members and AES decryption are
// ours; compressed members are decompressed by libarchive. Non-solid archives and solid RAR 5
// archives are read; solid RAR 4 archives are refused.
//
// Called by the media module's member extraction (media/ArchiveAccess.h) and by tidewick-pack.
// A handle belongs to one thread at a time; separate handles may be used on separate threads.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of the calls (and of the open request's openResult).
enum ERarResult : int32_t
{
    RAR_SUCCESS = 0,
    RAR_END_ARCHIVE = 10,      // no more member headers
    RAR_NO_MEMORY = 11,        // a member too large to hold in memory
    RAR_BAD_DATA = 12,         // a damaged or undecryptable header, or a member failing its check
    RAR_BAD_ARCHIVE = 13,      // a volume of a multi-volume set, or an unsupported archive layout
    RAR_UNKNOWN_FORMAT = 14,   // not a RAR archive
    RAR_OPEN_FAILED = 15,      // the archive file cannot be opened or read
    RAR_UNSUPPORTED = 21,      // a member this reader cannot unpack (solid RAR 4, old encryption)
    RAR_MISSING_PASSWORD = 22, // a member is encrypted and no password was given
    RAR_BAD_PASSWORD = 24,     // the member's password check value refuses the password
};

enum ERarOpenMode : uint32_t
{
    RAR_OPEN_LIST = 0,    // headers only
    RAR_OPEN_EXTRACT = 1, // headers and member data
};

enum ERarOperation : int32_t
{
    RAR_SKIP = 0, // move on to the next header
    RAR_TEST = 1, // unpack and check the member; its bytes go to the data callback
};

// Messages of the callback.
enum ERarMessage : uint32_t
{
    RAR_MESSAGE_DATA = 1,          // param1: const uint8_t* bytes, param2: byte count
    RAR_MESSAGE_NEED_PASSWORD = 2, // param1: char* buffer to fill (zero-terminated), param2: its size
};

// The callback answers every message with 0; -1 abandons the current operation.
typedef int (*RarCallback)(uint32_t message, intptr_t userData, intptr_t param1, intptr_t param2);

// Archive flags reported by the open request.
enum ERarArchiveFlags : uint32_t
{
    RAR_ARCHIVE_VOLUME = 0x0001,
    RAR_ARCHIVE_SOLID = 0x0008,
    RAR_ARCHIVE_ENCRYPTED_HEADERS = 0x0080,
};

// The open request.
struct SRarOpenRequest
{
    const char* archiveName = nullptr;    // path of the archive file
    const uint8_t* archiveData = nullptr; // or: the archive image in memory (used when not null)
    size_t archiveDataSize = 0;           // bytes of archiveData
    uint32_t openMode = RAR_OPEN_EXTRACT; // ERarOpenMode
    uint32_t openResult = 0;              // out: ERarResult, 0 when the handle is valid
    char* commentBuffer = nullptr;        // archive comments are not unpacked: left untouched
    uint32_t commentBufferSize = 0;       // bytes of commentBuffer
    uint32_t commentSize = 0;             // out: always 0
    uint32_t commentState = 0;            // out: always 0 (no comment read)
    uint32_t archiveFlags = 0;            // out: ERarArchiveFlags
    uint32_t formatVersion = 0;           // out: 4 or 5
};

// Header flags of a member.
enum ERarHeaderFlags : uint32_t
{
    RAR_HEADER_ENCRYPTED = 0x0004, // the member's data is encrypted
    RAR_HEADER_SOLID = 0x0010,     // the member continues the previous member's dictionary
    RAR_HEADER_DIRECTORY = 0x0020, // a folder entry with no data
    RAR_HEADER_CRC_KEYED = 0x0040, // fileCRC is keyed to the password, not the plain CRC-32
};

// One member header.
struct SRarHeader
{
    char fileName[260];        // UTF-8, "/" between folders, cut at 259 bytes, zero-terminated
    uint32_t flags;            // ERarHeaderFlags
    uint32_t packedSize;       // bytes of stored data in the archive, low 32 bits
    uint32_t packedSizeHigh;   // high 32 bits
    uint32_t unpackedSize;     // bytes of the member, low 32 bits
    uint32_t unpackedSizeHigh; // high 32 bits
    uint32_t hostOS;           // as stored: RAR 4 0 MS-DOS .. 3 Unix; RAR 5 0 Windows, 1 Unix
    uint32_t fileCRC;          // CRC-32 as stored (see RAR_HEADER_CRC_KEYED)
    uint32_t fileTime;         // RAR 4: MS-DOS date and time; RAR 5: Unix seconds (0 when absent)
    uint32_t method;           // 0 stored, 1..5 compression level (RAR 4 methods 0x30..0x35 mapped)
    uint32_t fileAttributes;   // host attributes as stored
};

// Opens an archive. Returns a handle, or null with request->openResult set.
void* RAROpenArchiveEx(SRarOpenRequest* request);

// Sets the callback and the value passed back to it as userData.
void RARSetCallback(void* handle, RarCallback callback, intptr_t userData);

// Reads the next member header: RAR_SUCCESS, RAR_END_ARCHIVE, or RAR_BAD_DATA (damaged header,
// wrong or missing password for encrypted headers), RAR_UNKNOWN_FORMAT for an unknown version.
int32_t RARReadHeader(void* handle, SRarHeader* header);

// Skips or tests the member of the last header read. The two path arguments are for writing to
// disk, which this library never does; they must be null. A tested member's bytes are delivered
// only after its CRC has checked out, so a wrong password or damaged data gives RAR_BAD_DATA (or
// RAR_BAD_PASSWORD) and no bytes.
int32_t RARProcessFile(void* handle, int32_t operation, const char* destinationPath,
                       const char* destinationName);

// Closes the archive and frees the handle; null is allowed.
int32_t RARCloseArchive(void* handle);

// Upper bound of one member held in memory (bytes); larger members give RAR_NO_MEMORY.
const uint64_t kRarMaxMemberBytes = uint64_t(1) << 30;
