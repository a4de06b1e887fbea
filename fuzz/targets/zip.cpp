// Zip archives as the picture loader reads them: the file opened by path (the input written to a
// memory file), every item listed and unpacked with a password.
#include "fuzz/FuzzSupport.h"
#include "platform/ZipReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ScratchFolder() + "/pictures.zip";
    WriteScratchFile(path, data, size);
    CZipReader reader;
    if (!reader.Open(path.c_str(), "password"))
        return 0;
    for (int32_t i = 0; i < reader.ItemCount() && i < 64; ++i)
    {
        const SZipItem* item = reader.Item(i);
        FUZZ_CHECK(item != nullptr);
        std::vector<uint8_t> bytes;
        // the loader's own cap is 64 MiB; a smaller one keeps a zip bomb from taking the run's time
        if (reader.UnpackItem(i, bytes, 1 << 20))
        {
            FUZZ_CHECK(!item->isFolder && bytes.size() <= (1u << 20));
            FUZZ_CHECK(!item->sizeKnown || bytes.size() == item->unpackedSize);
        }
        else
            FUZZ_CHECK(bytes.empty());
    }
    FUZZ_CHECK(reader.Item(reader.ItemCount()) == nullptr);
    return 0;
}
