// "User.ini" as the engine run reads it: the file through the user-file reader into an option
// store, the lookups the game makes, and the rewrite at process end read back unchanged.
#include "app/OptionStore.h"
#include "app/UserFile.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ScratchFolder() + "/User.ini";
    static const std::string rewritten = ScratchFolder() + "/User-rewritten.ini";
    WriteScratchFile(path, data, size);

    COptionStore store;
    LoadUserFile(store, path);
    FUZZ_CHECK(store.Count() <= COptionStore::kCapacity);
    for (const char* key : {"fullscreen", "bpp", "PAYOUTPERCENTAGE", "PRICEOFPLAY", "MAXIMUMPRIZE",
                            "PlatformCommunicationProtocols", "ThreadPrioritySetting", "Window Coords"})
    {
        const char* value = store.FindUser(key);
        if (value)
            FUZZ_CHECK(std::strlen(value) <= size_t(store.FindLength(key, OPTION_USER)));
    }

    // The rewrite keeps every option, as long as no line grows past what the reader takes whole.
    bool shortLines = true;
    for (int i = 0; i < store.Count(); ++i)
        shortLines = shortLines && store.Entry(i).key.size() + store.Entry(i).value.size() < 1000;
    FUZZ_CHECK(WriteUserFile(store, rewritten));
    if (shortLines)
    {
        COptionStore again;
        LoadUserFile(again, rewritten);
        FUZZ_CHECK(again.Count() == store.Count());
        for (int i = 0; i < store.Count(); ++i)
        {
            FUZZ_CHECK(again.Entry(i).key == store.Entry(i).key);
            FUZZ_CHECK(std::strcmp(reinterpret_cast<const char*>(again.Entry(i).value.data()),
                                   reinterpret_cast<const char*>(store.Entry(i).value.data())) == 0);
        }
    }
    return 0;
}
