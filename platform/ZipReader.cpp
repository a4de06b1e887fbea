#include "platform/ZipReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <sys/stat.h>

namespace
{

const size_t kReadBlockBytes = 16384; // bytes per read of the archive file
const size_t kUpFrontBytes = 1 << 20; // reserved for an item before its bytes arrive
const size_t kMaxItems = 65535;       // more items than a picture archive ever holds

// A libarchive reader of zip archives only, opened on `path`, with the password added when one
// is given. Null when the file cannot be opened or is not a zip archive.
archive* OpenArchive(const std::string& path, const std::string& password)
{
    archive* handle = archive_read_new();
    if (!handle)
        return nullptr;
    archive_read_support_format_zip(handle);
    if (!password.empty())
        archive_read_add_passphrase(handle, password.c_str());
    if (archive_read_open_filename(handle, path.c_str(), kReadBlockBytes) != ARCHIVE_OK)
    {
        archive_read_free(handle);
        return nullptr;
    }
    return handle;
}

// Warnings on a header (an odd name encoding, an unusual field) still give a usable header.
bool HeaderRead(int result)
{
    return result == ARCHIVE_OK || result == ARCHIVE_WARN;
}

const char* EntryName(archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    return name ? name : "";
}

} // namespace

bool CZipReader::Open(const char* zipPath, const char* zipPassword)
{
    Close();
    if (!zipPath || !zipPath[0])
        return false;
    // a folder opens for reading on Linux; it is no archive
    struct stat info;
    if (stat(zipPath, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    path = zipPath;
    password = zipPassword ? zipPassword : "";
    archive* handle = OpenArchive(path, password);
    if (!handle)
    {
        Close();
        return false;
    }
    archive_entry* entry = nullptr;
    int result;
    while (HeaderRead(result = archive_read_next_header(handle, &entry)))
    {
        if (items.size() >= kMaxItems)
        {
            result = ARCHIVE_FATAL;
            break;
        }
        SZipItem item;
        item.name = EntryName(entry);
        item.sizeKnown = archive_entry_size_is_set(entry) != 0;
        item.unpackedSize =
            item.sizeKnown ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) : 0;
        item.isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        items.push_back(item);
    }
    archive_read_free(handle);
    // headers that stop anywhere but at the archive's end mean a damaged archive
    if (result != ARCHIVE_EOF)
    {
        Close();
        return false;
    }
    open = true;
    return true;
}

void CZipReader::Close()
{
    path.clear();
    password.clear();
    items.clear();
    open = false;
}

const SZipItem* CZipReader::Item(int32_t index) const
{
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return &items[static_cast<size_t>(index)];
}

bool CZipReader::UnpackItem(int32_t index, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    bytes.clear();
    const SZipItem* item = Item(index);
    if (!open || !item || item->isFolder)
        return false;
    if (item->sizeKnown && item->unpackedSize > maxBytes)
        return false;

    // libarchive reads forward only: walk the headers again from the start up to the item.
    archive* handle = OpenArchive(path, password);
    if (!handle)
        return false;
    archive_entry* entry = nullptr;
    bool found = false;
    for (int32_t at = 0; at <= index; at++)
    {
        if (!HeaderRead(archive_read_next_header(handle, &entry)))
            break;
        found = at == index;
    }
    // the file changed since it was opened
    if (found &&
        (item->name != EntryName(entry) ||
         item->unpackedSize != static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))))
        found = false;

    bool ok = found;
    if (ok)
    {
        // The block grows as the bytes arrive, so that a damaged header claiming a huge size costs
        // nothing before its data runs out. Reading goes on until libarchive reports the item's end:
        // the CRC (or the AES authentication code) is checked only then.
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(item->unpackedSize, kUpFrontBytes)));
        uint8_t buffer[kReadBlockBytes];
        for (;;)
        {
            la_ssize_t count = archive_read_data(handle, buffer, sizeof buffer);
            if (count == 0)
                break;
            // a wrong password, damaged data, a failed check: negative, warnings included
            if (count < 0 || static_cast<size_t>(count) > maxBytes - bytes.size())
            {
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        if (ok && item->sizeKnown && bytes.size() != item->unpackedSize)
            ok = false;
    }
    archive_read_free(handle);
    if (!ok)
    {
        bytes.clear();
        bytes.shrink_to_fit();
    }
    return ok;
}

namespace
{

la_ssize_t AppendToImage(archive*, void* clientData, const void* buffer, size_t length)
{
    std::vector<uint8_t>* image = static_cast<std::vector<uint8_t>*>(clientData);
    const uint8_t* data = static_cast<const uint8_t*>(buffer);
    image->insert(image->end(), data, data + length);
    return static_cast<la_ssize_t>(length);
}

} // namespace

bool BuildZipArchive(const std::vector<SZipWriteItem>& items, const std::string& password,
                     EZipEncryption encryption, std::vector<uint8_t>& image)
{
    image.clear();
    archive* handle = archive_write_new();
    if (!handle)
        return false;
    bool ok = archive_write_set_format_zip(handle) == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(handle, 1) == ARCHIVE_OK;
    if (ok && encryption != ZIP_NO_ENCRYPTION)
        ok = archive_write_set_options(handle, encryption == ZIP_AES256
                                                   ? "zip:encryption=aes256"
                                                   : "zip:encryption=zipcrypt") == ARCHIVE_OK &&
             archive_write_set_passphrase(handle, password.c_str()) == ARCHIVE_OK;
    ok = ok && archive_write_open(handle, &image, nullptr, AppendToImage, nullptr) == ARCHIVE_OK;
    for (size_t i = 0; ok && i < items.size(); i++)
    {
        const SZipWriteItem& item = items[i];
        if (item.stored)
            archive_write_zip_set_compression_store(handle);
        else
            archive_write_zip_set_compression_deflate(handle);
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.isFolder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, item.isFolder ? 0755 : 0644);
        archive_entry_set_size(entry, item.isFolder ? 0 : static_cast<la_int64_t>(item.data.size()));
        ok = archive_write_header(handle, entry) == ARCHIVE_OK;
        if (ok && !item.isFolder && !item.data.empty())
            ok = archive_write_data(handle, item.data.data(), item.data.size()) ==
                 static_cast<la_ssize_t>(item.data.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(handle) == ARCHIVE_OK && ok;
    archive_write_free(handle);
    if (!ok)
        image.clear();
    return ok;
}
