// Writing RAR 5 archives: every member stored (no compression); with a password, the member data
// is encrypted with AES-256 and so are all headers after the archive encryption header. One random
// salt serves the whole archive (so readers derive one key), every header and member has its own
// random initial vector.
//
// Used by tidewick-pack ("build") and by tests that need archives made to measure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SRarWriteMember
{
    std::string name;          // UTF-8, "/" between folders
    std::vector<uint8_t> data; // the member's bytes
    uint32_t modifiedTime = 0; // Unix seconds; 0 leaves the time out
};

const int kRarWriterKdfLog2 = 15; // 2^15 PBKDF2 rounds, the archiver's usual count

// Builds the archive image. An empty password gives an archive in clear text. False (and image
// empty) on a name that is empty or longer than 2048 bytes, or when no random bytes are to be had.
bool BuildRar5Archive(const std::vector<SRarWriteMember>& members, const std::string& password,
                      std::vector<uint8_t>& image, int kdfLog2 = kRarWriterKdfLog2);
