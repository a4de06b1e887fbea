// Zip archives for the picture loader of the 2D drivers: open a zip file by path with an optional
// password, list its items (name, unpacked size, folder or not) by index, unpack one item whole
// into memory, close. Also a writer of zip archive images, for tests that need archives made to
// measure.
//
// Built on libarchive (its zip reader decrypts ZipCrypto and WinZip AES items and checks every
// item's CRC or authentication code); nothing outside platform/ includes libarchive. Called by the
// media module's picture source (media/PictureSource.h); the writer by tests. A reader belongs to one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most an item may unpack to unless the caller asks for less: pictures are a few hundred
// kilobytes, so anything near this is damage or a zip bomb.
const size_t kZipMaxItemBytes = size_t(64) << 20;

// One item of a zip archive, as its headers describe it.
struct SZipItem
{
    std::string name;          // stored name, "/" between folders
    uint64_t unpackedSize = 0; // bytes, as claimed by the archive; 0 when not recorded
    bool sizeKnown = false;    // the archive records the unpacked size
    bool isFolder = false;     // a folder entry (no data)
};

class CZipReader
{
public:
    CZipReader() = default;
    ~CZipReader() { Close(); }
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;

    // Opens the zip file at `path` and reads its item headers. `password` may be null or empty;
    // it is used only when an encrypted item is unpacked. False (and the reader closed) when the
    // file cannot be read, is not a zip archive, or its headers are damaged.
    bool Open(const char* path, const char* password);
    // Forgets the archive; the reader may be opened again.
    void Close();

    bool IsOpen() const { return open; }
    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
    // The item at `index` (0 = first in archive order), or null when out of range.
    const SZipItem* Item(int32_t index) const;

    // Unpacks the item at `index` whole into `bytes`. The block grows as bytes arrive and never
    // beyond `maxBytes`. False (and `bytes` empty) for a bad index, a folder, an item that claims
    // or unpacks to more than `maxBytes`, a missing or wrong password, damaged data, a failed CRC or
    // authentication check, or fewer or more bytes than the archive claims.
    bool UnpackItem(int32_t index, std::vector<uint8_t>& bytes, size_t maxBytes = kZipMaxItemBytes);

private:
    std::string path;
    std::string password;
    std::vector<SZipItem> items;
    bool open = false;
};

// How BuildZipArchive protects item data.
enum EZipEncryption : int32_t
{
    ZIP_NO_ENCRYPTION = 0,
    ZIP_ZIPCRYPTO = 1, // the traditional PKWARE stream cipher
    ZIP_AES256 = 2,    // WinZip AES with a 256-bit key
};

// One item to write.
struct SZipWriteItem
{
    std::string name;          // "/" between folders; a folder's name ends with "/"
    std::vector<uint8_t> data; // the item's bytes (none for a folder)
    bool isFolder = false;
    bool stored = false; // written without compression (else deflated)
};

// Builds a zip archive image of `items` in order. With `encryption` other than
// ZIP_NO_ENCRYPTION, every file item is encrypted with `password`. False (and image empty) when
// libarchive refuses an item or the encryption.
bool BuildZipArchive(const std::vector<SZipWriteItem>& items, const std::string& password,
                     EZipEncryption encryption, std::vector<uint8_t>& image);
