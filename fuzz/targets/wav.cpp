// WAV headers as the sound loader reads them: the format block and the data chunk never lie
// outside the bytes.
#include "fuzz/FuzzSupport.h"
#include "media/SoundData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t* exact = new uint8_t[size];
    std::copy(data, data + size, exact);
    SWaveFormat format;
    size_t dataOffset = 0;
    uint32_t dataSize = 0;
    if (ParseWaveHeader(exact, size, format, dataOffset, dataSize))
    {
        FUZZ_CHECK(dataSize > 0);
        FUZZ_CHECK(dataOffset <= size && dataSize <= size - dataOffset);
        FUZZ_CHECK(format.formatTag == 1);
    }
    delete[] exact;
    return 0;
}
