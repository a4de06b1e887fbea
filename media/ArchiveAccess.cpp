#include "media/ArchiveAccess.h"

#include "app/CabinetBlock.h"
#include "app/OptionStore.h"
#include "app/SafeFile.h"
#include "platform/FileSystem.h"
#include "platform/unrar/Unrar.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace
{

const size_t kMaxTextLength = 519;     // archive names, passwords
const size_t kMaxResourceName = 259;   // resource and file names
const size_t kMaxPackBytes = 16 << 20; // a texture pack index is a small text file
const size_t kUpFrontBytes = 16 << 20; // reserved for a member before its bytes arrive

// Where the data callback copies to, and the password it hands out.
struct SExtractTarget
{
    std::vector<uint8_t>* block = nullptr; // the member being tested, null while none is
    size_t expected = 0;                   // the member's unpacked size from its header
    const char* password = "";
};

int ExtractCallback(uint32_t message, intptr_t userData, intptr_t param1, intptr_t param2)
{
    SExtractTarget* target = reinterpret_cast<SExtractTarget*>(userData);
    if (message == RAR_MESSAGE_DATA)
    {
        if (!target->block || param2 <= 0)
            return 0;
        // never more than the header promised
        size_t count = static_cast<size_t>(param2);
        if (count > target->expected - target->block->size())
            return -1;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(param1);
        target->block->insert(target->block->end(), data, data + count);
    }
    else if (message == RAR_MESSAGE_NEED_PASSWORD)
    {
        char* buffer = reinterpret_cast<char*>(param1);
        size_t size = static_cast<size_t>(param2);
        if (target->password[0] && buffer && size > 0)
        {
            size_t length = strnlen(target->password, std::min(size - 1, kMaxTextLength));
            std::memcpy(buffer, target->password, length);
            buffer[length] = 0;
        }
    }
    return 0;
}

// Opens the archive of a request for reading headers, answering password requests from `target`.
void* OpenForReading(SRarOpenRequest& request, SExtractTarget& target, const char* password)
{
    request.openMode = RAR_OPEN_EXTRACT;
    void* handle = RAROpenArchiveEx(&request);
    if (!handle)
        return nullptr;
    target.password = password ? password : "";
    RARSetCallback(handle, ExtractCallback, reinterpret_cast<intptr_t>(&target));
    return handle;
}

// A request for an archive file; the comment buffer is part of it, comments are never read.
struct SFileRequest
{
    char comment[512];
    SRarOpenRequest request;

    explicit SFileRequest(const char* archiveName)
    {
        request.archiveName = archiveName;
        request.commentBuffer = comment;
        request.commentBufferSize = sizeof(comment);
    }
};

EExtractResult Extract(SRarOpenRequest& request, const char* password, const char* memberName,
                       std::vector<uint8_t>& bytes, size_t spareZeroBytes)
{
    bytes.clear();
    if (!memberName)
        return EXTRACT_NOT_FOUND;
    SExtractTarget target;
    void* handle = OpenForReading(request, target, password);
    if (!handle)
        return EXTRACT_OPEN_FAILED;

    EExtractResult result = EXTRACT_NOT_FOUND;
    SRarHeader header;
    int32_t readResult;
    while ((readResult = RARReadHeader(handle, &header)) == RAR_SUCCESS)
    {
        size_t nameLength = strlen(header.fileName);
        bool matches = !(header.flags & RAR_HEADER_DIRECTORY) && nameLength > 0 &&
                       strncasecmp(header.fileName, memberName, nameLength) == 0;
        if (!matches)
        {
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            continue;
        }
        if (header.unpackedSizeHigh != 0 || header.unpackedSize > kRarMaxMemberBytes)
        {
            result = EXTRACT_NO_MEMORY;
            break;
        }
        // The block grows as the bytes arrive rather than being taken whole up front, so that a
        // damaged header claiming a huge size costs nothing before its data fails.
        size_t size = header.unpackedSize;
        bytes.reserve(std::min(size, kUpFrontBytes) + spareZeroBytes);
        target.block = &bytes;
        target.expected = size;
        // A member that fails its check (wrong password, damaged data) is a failure, not a
        // member with whatever bytes came out.
        int32_t processResult = RARProcessFile(handle, RAR_TEST, nullptr, nullptr);
        target.block = nullptr;
        result = processResult == RAR_SUCCESS && bytes.size() == size ? EXTRACT_OK : EXTRACT_BAD_DATA;
        if (result == EXTRACT_OK)
            bytes.resize(size + spareZeroBytes, 0);
        break;
    }
    if (readResult == RAR_BAD_DATA)
        result = EXTRACT_BAD_DATA;
    RARCloseArchive(handle);
    if (result != EXTRACT_OK)
        bytes.clear();
    return result;
}

// The position of ".tid>>" or ".TID>>" in a name, or npos.
size_t FindSeparator(const std::string& name, const char* lower, const char* upper)
{
    size_t found = name.find(lower);
    if (found == std::string::npos)
        found = name.find(upper);
    return found;
}

bool IsFieldSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\t';
}

// Splits one line into its fields.
std::vector<std::string> SplitFields(const char* line, size_t length)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < length)
    {
        while (i < length && IsFieldSeparator(line[i]))
            i++;
        size_t start = i;
        while (i < length && !IsFieldSeparator(line[i]))
            i++;
        if (i > start)
            fields.emplace_back(line + start, i - start);
    }
    return fields;
}

bool ParseInteger(const std::string& text, int32_t& value)
{
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 0 || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool ParseDecimal(const std::string& text)
{
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == 0;
}

// The last texture-pack index read from an archive. Every picture of a pack is looked up by name
// in the same index, so the scene set-up would otherwise unpack it again for each picture. The
// entry stands for the archive file as it was (device, inode, size and modification time) and the
// password it was read with; a changed or replaced archive is read afresh.
struct SPackIndexCache
{
    std::mutex lock;
    std::string archive, password, member;
    FileSystem::SFileStamp archiveStamp; // device, inode, size and modification time
    bool valid = false;
    std::vector<uint8_t> text;
};
SPackIndexCache packIndexCache;

// Reads the pack index `member` of `archive` (with a zero byte after it), from the cache when the
// archive is unchanged since the last read.
bool ReadPackIndex(const std::string& archive, const char* password, const std::string& member,
                   std::vector<uint8_t>& text)
{
    const std::string key = password ? password : "";
    FileSystem::SFileStamp stamp;
    const bool stamped = FileSystem::StampFile(archive, stamp);
    SPackIndexCache& cache = packIndexCache;
    std::lock_guard<std::mutex> guard(cache.lock);
    if (stamped && cache.valid && cache.archiveStamp == stamp && cache.archive == archive &&
        cache.password == key && cache.member == member)
    {
        text = cache.text;
        return true;
    }
    if (ExtractMember(archive.c_str(), password, member.c_str(), text, 1) != EXTRACT_OK)
        return false;
    cache.valid = stamped;
    cache.archive = archive;
    cache.password = key;
    cache.member = member;
    cache.archiveStamp = stamp;
    cache.text = text;
    return true;
}

} // namespace

EExtractResult ExtractMember(const char* archiveName, const char* password, const char* memberName,
                             std::vector<uint8_t>& bytes, size_t spareZeroBytes)
{
    bytes.clear();
    if (!archiveName || !archiveName[0])
        return EXTRACT_OPEN_FAILED;
    SFileRequest file(archiveName);
    return Extract(file.request, password, memberName, bytes, spareZeroBytes);
}

bool ListMembers(const char* archiveName, const char* password, std::vector<std::string>& names)
{
    names.clear();
    if (!archiveName || !archiveName[0])
        return false;
    SFileRequest file(archiveName);
    SExtractTarget target;
    void* handle = OpenForReading(file.request, target, password);
    if (!handle)
        return false;
    SRarHeader header;
    int32_t readResult;
    while ((readResult = RARReadHeader(handle, &header)) == RAR_SUCCESS)
    {
        if (!(header.flags & RAR_HEADER_DIRECTORY) && header.fileName[0])
            names.push_back(header.fileName);
        RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
    }
    RARCloseArchive(handle);
    if (readResult == RAR_BAD_DATA)
    {
        names.clear();
        return false;
    }
    return true;
}

EExtractResult ExtractMemberFromImage(const uint8_t* image, size_t imageSize, const char* password,
                                      const char* memberName, std::vector<uint8_t>& bytes,
                                      size_t spareZeroBytes)
{
    bytes.clear();
    if (!image)
        return EXTRACT_OPEN_FAILED;
    SRarOpenRequest request;
    request.archiveData = image;
    request.archiveDataSize = imageSize;
    return Extract(request, password, memberName, bytes, spareZeroBytes);
}

bool FindPackEntry(const char* text, size_t textSize, const char* entryName, STexturePackRegion& region)
{
    if (!text || !entryName || !entryName[0])
        return false;
    size_t entryLength = strlen(entryName);
    size_t lineStart = 0;
    while (lineStart < textSize)
    {
        // lines end with CR, LF or both; a zero byte ends the text
        size_t lineEnd = lineStart;
        while (lineEnd < textSize && text[lineEnd] != '\r' && text[lineEnd] != '\n' && text[lineEnd] != 0)
            lineEnd++;
        size_t lineLength = lineEnd - lineStart;
        if (lineLength >= entryLength && strncasecmp(text + lineStart, entryName, entryLength) == 0)
        {
            // The entry field runs over the entry name (which may hold spaces, as in
            // "bank credit.tga") and on to the next separator; then come the picture, left, top,
            // right, bottom, four unused numbers and the rotated flag.
            const char* line = text + lineStart;
            size_t entryEnd = entryLength;
            while (entryEnd < lineLength && !IsFieldSeparator(line[entryEnd]))
                entryEnd++;
            std::vector<std::string> fields = SplitFields(line + entryEnd, lineLength - entryEnd);
            if (fields.size() < 10 || fields[0].size() > kMaxResourceName)
                return false;
            int32_t numbers[4];
            int32_t rotated;
            for (int i = 0; i < 4; i++)
                if (!ParseInteger(fields[1 + i], numbers[i]))
                    return false;
            for (int i = 5; i < 9; i++)
                if (!ParseDecimal(fields[i]))
                    return false;
            if (!ParseInteger(fields[9], rotated))
                return false;
            if (numbers[0] < 0 || numbers[1] < 0 || numbers[2] <= numbers[0] || numbers[3] <= numbers[1])
                return false;
            region.entryName = entryName;
            region.pictureName = fields[0];
            region.left = numbers[0];
            region.top = numbers[1];
            region.right = numbers[2];
            region.bottom = numbers[3];
            region.rotated = rotated != 0;
            return true;
        }
        if (lineEnd < textSize && text[lineEnd] == 0)
            break;
        lineStart = lineEnd + 1;
    }
    return false;
}

bool FindPackRegion(const char* resourceName, const char* defaultArchive, const char* password,
                    STexturePackRegion& region)
{
    if (!resourceName)
        return false;
    std::string name(resourceName, strnlen(resourceName, kMaxResourceName));
    size_t separator = FindSeparator(name, ".tid>>", ".TID>>");
    if (separator == std::string::npos)
        return false;
    std::string packName = name.substr(0, separator + 4);
    std::string entryName = name.substr(separator + 6);

    std::vector<uint8_t> text;
    bool fromArchive = false;
    if (!ReadWholeFile(packName, text, kMaxPackBytes))
    {
        std::string archive = defaultArchive ? defaultArchive : "";
        std::string member = packName;
        size_t qpk = FindSeparator(packName, ".qpk::", ".QPK::");
        if (qpk != std::string::npos)
        {
            archive = packName.substr(0, qpk + 4);
            member = packName.substr(qpk + 6);
        }
        if (!ReadPackIndex(archive, password, member, text))
            return false;
        fromArchive = true;
    }
    STexturePackRegion found;
    if (!FindPackEntry(reinterpret_cast<const char*>(text.data()), text.size(), entryName.c_str(), found))
        return false;
    if (fromArchive)
    {
        std::string archive = defaultArchive ? defaultArchive : "";
        found.pictureName = archive + "::" + found.pictureName;
        if (found.pictureName.size() > kMaxResourceName)
            return false;
    }
    found.packName = packName;
    region = found;
    return true;
}

std::string MediaArchivePassword()
{
    std::string key = std::to_string(CabinetBlock::kMediaPasswordKey);
    const uint8_t* value = optionStore.FindCabinet(key.c_str());
    int32_t length = optionStore.FindLength(key.c_str(), OPTION_CABINET);
    if (!value || length <= 0)
        return std::string();
    size_t usable = strnlen(reinterpret_cast<const char*>(value), static_cast<size_t>(length));
    return std::string(reinterpret_cast<const char*>(value), std::min(usable, kMaxTextLength));
}
