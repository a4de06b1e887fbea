// The RAR reader as the game uses it, for the fuzz targets of both formats: the header walk with
// every member tested (the extraction library's interface) and the member lookup of the media
// library, both with a password. Key derivation is held to the keys already in the cache, warmed
// with the seeds' salts at start, so that a mutated salt or count costs nothing; the derivation
// itself has its own target (rar-kdf).
#pragma once

#include <cstddef>
#include <cstdint>

// Derives the keys of every file in the corpus folders named on the command line, then lowers the
// derivation limit (unless `deriveFreely`).
void PrepareRarTarget(int* argc, char*** argv, bool deriveFreely);

// Walks the image and extracts a few members by name. Checks that every tested member delivers
// its announced size and that the walk ends.
void RunRarImage(const uint8_t* data, size_t size);

// The entry points of a RAR target.
#define TIDEWICK_RAR_FUZZ_TARGET(deriveFreely)                                                               \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                             \
    {                                                                                                        \
        PrepareRarTarget(argc, argv, deriveFreely);                                                          \
        return 0;                                                                                            \
    }                                                                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                  \
    {                                                                                                        \
        RunRarImage(data, size);                                                                             \
        return 0;                                                                                            \
    }
