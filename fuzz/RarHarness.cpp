/*
 * Sends one RAR image through two readers in turn: a handle-based walk that tests each member
 * through Callback, then extraction of four fixed names straight from memory. PrepareRarTarget
 * runs the same path over the seed files first, so the keys they need are derived before the limit
 * drops.
 */
#include "fuzz/RarHarness.h"

#include "app/SafeFile.h"
#include "fuzz/FuzzSupport.h"
#include "media/ArchiveAccess.h"
#include "platform/unrar/RarCrypto.h"
#include "platform/unrar/Unrar.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

const char* const kPassword = "password";

struct SWalk
{
    size_t delivered = 0;
};

// Receives the SWalk of the current walk as an integer in userData. It adds up the unpacked bytes
// and answers password requests; returning 0 lets the reader go on.
int Callback(uint32_t message, intptr_t userData, intptr_t param1, intptr_t param2)
{
    SWalk* walk = reinterpret_cast<SWalk*>(userData);
    if (message == RAR_MESSAGE_DATA)
    {
        // The volatile reads touch the first and last byte of the block, so a wrong pointer or
        // length shows up here under a memory checker.
        const volatile uint8_t* bytes = reinterpret_cast<const uint8_t*>(param1);
        if (param2 > 0)
            (void)(bytes[0] + bytes[param2 - 1]);
        walk->delivered += size_t(param2);
    }
    else if (message == RAR_MESSAGE_NEED_PASSWORD)
        std::snprintf(reinterpret_cast<char*>(param1), size_t(param2), "%s", kPassword);
    return 0;
}

} // namespace

void RunRarImage(const uint8_t* data, size_t size)
{
    SRarOpenRequest request;
    request.archiveData = data;
    request.archiveDataSize = size;
    if (void* handle = RAROpenArchiveEx(&request))
    {
        SWalk walk;
        RARSetCallback(handle, Callback, reinterpret_cast<intptr_t>(&walk));
        SRarHeader header;
        int headers = 0;
        while (RARReadHeader(handle, &header) == RAR_SUCCESS)
        {
            FUZZ_CHECK(++headers < 100000);
            FUZZ_CHECK(std::memchr(header.fileName, 0, sizeof header.fileName) != nullptr);
            // The count is per member, so it restarts before each one is tested.
            walk.delivered = 0;
            // A member that fails its test is an acceptable result for a mutated image; only a
            // success must match the announced size. The high half is widened before the shift:
            // high 1 and low 5 give 4294967301.
            if (RARProcessFile(handle, RAR_TEST, nullptr, nullptr) == RAR_SUCCESS &&
                !(header.flags & RAR_HEADER_DIRECTORY))
                FUZZ_CHECK(walk.delivered == (uint64_t(header.unpackedSizeHigh) << 32 | header.unpackedSize));
        }
        RARCloseArchive(handle);
    }
    for (const char* name : {"a.txt", "B.TXT", "sub/b.bin", "Texpack.tid"})
    {
        std::vector<uint8_t> bytes;
        EExtractResult result = ExtractMemberFromImage(data, size, kPassword, name, bytes, 1);
        // Success must leave a buffer ending in a zero byte, and any other result must leave no
        // partial data behind.
        if (result == EXTRACT_OK)
            FUZZ_CHECK(!bytes.empty() && bytes.back() == 0);
        else
            FUZZ_CHECK(bytes.empty());
    }
}

void PrepareRarTarget(int* argc, char*** argv, bool deriveFreely)
{
    // a seed with a 2^24 count would take minutes: the seeds are ours and stay far below
    RarCrypto::LimitKdfLog2(18);
    size_t seeds = 0;
    for (int i = 1; i < *argc; ++i)
    {
        std::string argument = (*argv)[i];
        std::error_code error;
        // Options and single files are passed over. The error_code overload keeps a path that does
        // not exist from throwing.
        if (argument.empty() || argument[0] == '-' || !std::filesystem::is_directory(argument, error))
            continue;
        for (const auto& item : std::filesystem::directory_iterator(argument, error))
        {
            std::vector<uint8_t> image;
            if (item.is_regular_file(error) && ReadWholeFile(item.path().string(), image, 1 << 20))
            {
                RunRarImage(image.data(), image.size());
                ++seeds;
            }
        }
    }
    std::fprintf(stderr, "rar: %zu seeds read, %llu keys derived\n", seeds,
                 static_cast<unsigned long long>(RarCrypto::DerivationCount()));
    // This has to follow the seed loop, because a lower limit set earlier would keep the seeds'
    // keys from being derived.
    if (!deriveFreely)
        RarCrypto::LimitKdfLog2(0);
}
