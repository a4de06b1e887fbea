#include "media/PictureSource.h"

#include "app/SafeFile.h"
#include "media/ArchiveAccess.h"
#include "platform/ZipReader.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace
{

bool EndsWith(const std::string& text, const char* lower, const char* upper)
{
    size_t length = strlen(lower);
    if (text.size() < length)
        return false;
    const char* tail = text.c_str() + text.size() - length;
    return strcmp(tail, lower) == 0 || strcmp(tail, upper) == 0;
}

// The first item whose name begins with `member` (case aside) is the picture; the search runs by
// index in archive order.
bool ReadZipItem(const std::string& archiveName, const std::string& member, const char* password,
                 std::vector<uint8_t>& bytes)
{
    CZipReader zip;
    if (!zip.Open(archiveName.c_str(), password))
        return false;
    for (int32_t index = 0; index < zip.ItemCount(); index++)
    {
        const SZipItem* item = zip.Item(index);
        if (item->isFolder || strncasecmp(item->name.c_str(), member.c_str(), member.size()) != 0)
            continue;
        return zip.UnpackItem(index, bytes, kMaxPictureBytes);
    }
    return false;
}

} // namespace

bool ReadPictureBytes(const char* name, const char* password, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!name || !name[0])
        return false;
    if (!password)
        password = "";
    std::string text = name;
    size_t separator = text.find("::");
    if (separator == std::string::npos)
    {
        if (!ReadWholeFile(text, bytes, kMaxPictureBytes))
        {
            bytes.clear();
            return false;
        }
        return true;
    }

    std::string archiveName = text.substr(0, separator);
    std::string member = text.substr(separator + 2);
    if (EndsWith(archiveName, ".qpk", ".QPK"))
        return ExtractMember(archiveName.c_str(), password, member.c_str(), bytes) == EXTRACT_OK;
    if (EndsWith(archiveName, ".zip", ".ZIP"))
        return ReadZipItem(archiveName, member, password, bytes);
    return false;
}
