// RAR4 archives through the header walk and member extraction with a password; keys come from
// the cache warmed with the seeds' salts (see RarHarness.h).
#include "fuzz/RarHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    PrepareRarTarget(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunRarImage(data, size);
    return 0;
}
