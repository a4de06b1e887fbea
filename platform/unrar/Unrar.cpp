// The five calls of the RAR extraction library over CRarArchive.
#include "platform/unrar/RarArchive.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Closes only the descriptor; memory handed to OpenMemory stays the caller's.
CRarSource::~CRarSource()
{
    if (fd >= 0)
        close(fd);
}

// Accepts regular files only, since the size from fstat and the reads at arbitrary offsets depend
// on that. When the check fails the descriptor stays in fd, and the destructor closes it.
bool CRarSource::OpenFile(const char* path)
{
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

// Keeps the pointer without copying, so the bytes must stay valid and unchanged as long as the
// source is read.
void CRarSource::OpenMemory(const uint8_t* data, size_t length)
{
    memory = data;
    size = length;
}

// Delivers all count bytes or returns false.
bool CRarSource::Read(uint64_t offset, void* out, size_t count) const
{
    // Comparing count with the bytes left avoids the sum offset + count, which could wrap around.
    // With size 100, offset 90 and count 20, 20 exceeds the remaining 10 and the read is refused.
    if (offset > size || count > size - offset)
        return false;
    if (count == 0)
        return true;
    if (memory)
    {
        std::memcpy(out, memory + offset, count);
        return true;
    }
    uint8_t* cursor = static_cast<uint8_t*>(out);
    while (count > 0)
    {
        // pread may return fewer bytes than asked, hence the loop. An error, or an end of file
        // before count is reached, fails the read.
        ssize_t n = pread(fd, cursor, count, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        cursor += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Asks through the callback on first use and keeps the answer, even an empty one, for the life of
// the archive. A callback set after that first use is not asked.
const std::string& CRarArchive::Password()
{
    if (!passwordAsked)
    {
        passwordAsked = true;
        char buffer[520] = {};
        if (callback)
            callback(RAR_MESSAGE_NEED_PASSWORD, userData, reinterpret_cast<intptr_t>(buffer), sizeof(buffer));
        // Ends the string even if the callback filled the whole buffer.
        buffer[sizeof(buffer) - 1] = 0;
        password = buffer;
        std::memset(buffer, 0, sizeof(buffer));
    }
    return password;
}

void* RAROpenArchiveEx(SRarOpenRequest* request)
{
    if (!request)
        return nullptr;
    request->commentSize = 0;
    request->commentState = 0;
    request->archiveFlags = 0;
    request->formatVersion = 0;
    CRarArchive* archive = new (std::nothrow) CRarArchive;
    if (!archive)
    {
        request->openResult = RAR_NO_MEMORY;
        return nullptr;
    }
    // An image in memory takes precedence over a path; with neither, the open fails.
    if (request->archiveData)
        archive->source.OpenMemory(request->archiveData, request->archiveDataSize);
    else if (!request->archiveName || !archive->source.OpenFile(request->archiveName))
    {
        delete archive;
        request->openResult = RAR_OPEN_FAILED;
        return nullptr;
    }
    // the version follows from the signature: "Rar!\x1a\x07" then 0x00 (RAR 4) or 0x01 0x00 (RAR 5)
    uint8_t signature[8] = {};
    // An archive shorter than 8 bytes leaves zeros in the rest of signature, so byte 6 can be
    // tested whatever the length.
    archive->source.Read(0, signature, std::min<uint64_t>(8, archive->source.Size()));
    // Byte 6 being 1 selects the RAR 5 reader; any other value goes to the RAR 4 one.
    int32_t result = signature[6] == 1 ? Rar5Open(*archive) : Rar4Open(*archive);
    if (result == RAR_SUCCESS && (archive->archiveFlags & RAR_ARCHIVE_VOLUME))
        result = RAR_BAD_ARCHIVE;
    if (result != RAR_SUCCESS)
    {
        delete archive;
        request->openResult = static_cast<uint32_t>(result);
        return nullptr;
    }
    request->openResult = RAR_SUCCESS;
    request->archiveFlags = archive->archiveFlags;
    request->formatVersion = static_cast<uint32_t>(archive->version);
    return archive;
}

void RARSetCallback(void* handle, RarCallback callback, intptr_t userData)
{
    if (!handle)
        return;
    CRarArchive* archive = static_cast<CRarArchive*>(handle);
    archive->callback = callback;
    archive->userData = userData;
}

int32_t RARReadHeader(void* handle, SRarHeader* header)
{
    if (!handle || !header)
        return RAR_BAD_DATA;
    CRarArchive* archive = static_cast<CRarArchive*>(handle);
    // Both end states are lasting: after a failed header each further call gives RAR_BAD_DATA, and
    // after the last one RAR_END_ARCHIVE.
    if (archive->broken)
        return RAR_BAD_DATA;
    if (archive->ended)
        return RAR_END_ARCHIVE;
    // Dropped before reading, so that a failed read leaves no member for RARProcessFile to work
    // on.
    archive->haveCurrent = false;
    int32_t result = archive->version == 5 ? Rar5ReadNext(*archive) : Rar4ReadNext(*archive);
    if (result == RAR_END_ARCHIVE)
        archive->ended = true;
    if (result != RAR_SUCCESS)
    {
        archive->broken = result != RAR_END_ARCHIVE;
        return result;
    }
    const SRarEntry& entry = archive->current;
    archive->haveCurrent = true;
    // The chain holds the current member and those before it back to the last non-solid one. For
    // A, then solid B and C, it is A, B, C; a non-solid D restarts it with D alone. Members join
    // when their header is read, so skipped ones are in it too.
    if (archive->version == 5 && !entry.directory)
    {
        if (!entry.solid)
            archive->solidChain.clear();
        archive->solidChain.push_back(entry);
    }

    std::memset(header, 0, sizeof(*header));
    // One byte is kept back, and the memset above has already made it the terminating zero.
    size_t nameBytes = std::min(entry.name.size(), sizeof(header->fileName) - 1);
    std::memcpy(header->fileName, entry.name.data(), nameBytes);
    header->flags = 0;
    if (entry.encrypted)
        header->flags |= RAR_HEADER_ENCRYPTED;
    if (entry.solid)
        header->flags |= RAR_HEADER_SOLID;
    if (entry.directory)
        header->flags |= RAR_HEADER_DIRECTORY;
    if (entry.crcKeyed)
        header->flags |= RAR_HEADER_CRC_KEYED;
    // Sizes are split into 32-bit halves: 0x140000000 bytes give low 0x40000000 and high 1.
    header->packedSize = static_cast<uint32_t>(entry.packedSize);
    header->packedSizeHigh = static_cast<uint32_t>(entry.packedSize >> 32);
    header->unpackedSize = static_cast<uint32_t>(entry.unpackedSize);
    header->unpackedSizeHigh = static_cast<uint32_t>(entry.unpackedSize >> 32);
    header->hostOS = entry.hostOS;
    header->fileCRC = entry.crc;
    header->fileTime = entry.fileTime;
    header->method = entry.method;
    header->fileAttributes = entry.attributes;
    return RAR_SUCCESS;
}

int32_t RARProcessFile(void* handle, int32_t operation, const char* destinationPath,
                       const char* destinationName)
{
    if (!handle)
        return RAR_BAD_DATA;
    CRarArchive* archive = static_cast<CRarArchive*>(handle);
    if (!archive->haveCurrent)
        return RAR_BAD_DATA;
    // Each header allows one call, whatever its outcome; a second call before the next
    // RARReadHeader gives RAR_BAD_DATA.
    archive->haveCurrent = false;
    if (operation == RAR_SKIP)
        return RAR_SUCCESS;
    // writing members to disk is not part of this library
    if (operation != RAR_TEST || destinationPath || destinationName)
        return RAR_UNSUPPORTED;
    std::vector<uint8_t> bytes;
    // The whole member is unpacked into memory before the first slice goes out, so a failure here
    // delivers nothing.
    int32_t result = UnpackCurrent(*archive, bytes);
    if (result != RAR_SUCCESS)
        return result;
    if (archive->callback && !bytes.empty())
    {
        // handed on in slices, as a decoder would
        const size_t kSlice = size_t(1) << 20;
        // A member of 2.5 MiB goes out as slices of 1, 1 and 0.5 MiB. A negative answer from the
        // callback stops the delivery.
        for (size_t done = 0; done < bytes.size(); done += kSlice)
        {
            size_t count = std::min(kSlice, bytes.size() - done);
            if (archive->callback(RAR_MESSAGE_DATA, archive->userData,
                                  reinterpret_cast<intptr_t>(bytes.data() + done),
                                  static_cast<intptr_t>(count)) < 0)
                return RAR_BAD_DATA;
        }
    }
    return RAR_SUCCESS;
}

int32_t RARCloseArchive(void* handle)
{
    delete static_cast<CRarArchive*>(handle);
    return RAR_SUCCESS;
}
