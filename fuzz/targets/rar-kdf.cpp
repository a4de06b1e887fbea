// RAR archives of both formats with key derivation at every new salt and count (up to 2^18
// rounds): the slow path the rar4 and rar5 targets leave out.
#include "fuzz/RarHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    PrepareRarTarget(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RunRarImage(data, size);
    return 0;
}
