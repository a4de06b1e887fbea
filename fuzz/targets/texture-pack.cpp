// The texture-pack index (".tid" text) through the entry lookup, with the exact bytes and no
// terminator to lean on. The first line of the input is the entry asked for.
#include "fuzz/FuzzSupport.h"
#include "media/ArchiveAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzInput input(data, size);
    std::vector<uint8_t> entry = input.Until('\n');
    std::vector<uint8_t> text = input.Rest();
    std::string entryName(entry.begin(), entry.end());
    for (const std::string& name : {entryName, std::string("Timer.tga"), std::string("bubble_1")})
    {
        STexturePackRegion region;
        // a buffer of exactly the text's size, so that any read past it shows
        uint8_t* exact = new uint8_t[text.size()];
        std::copy(text.begin(), text.end(), exact);
        if (FindPackEntry(reinterpret_cast<const char*>(exact), text.size(), name.c_str(), region))
        {
            FUZZ_CHECK(region.left < region.right && region.top < region.bottom);
            FUZZ_CHECK(!region.pictureName.empty());
        }
        delete[] exact;
    }
    return 0;
}
