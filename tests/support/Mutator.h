// A seeded byte mutator for the file-reader fuzz tests: each call returns a damaged copy of a
// valid file (bytes flipped, fields overwritten with extreme numbers, cut short, grown, spliced).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

class CMutator
{
public:
    explicit CMutator(uint32_t seed) : generator(seed) {}

    std::vector<uint8_t> Mutate(const std::vector<uint8_t>& original)
    {
        std::vector<uint8_t> bytes = original;
        int rounds = 1 + Below(4);
        for (int r = 0; r < rounds; ++r)
        {
            size_t size = bytes.size();
            switch (Below(6))
            {
                case 0: // flip one byte
                    if (size > 0)
                        bytes[Below(size)] ^= static_cast<uint8_t>(1 + Below(255));
                    break;
                case 1: // an extreme 32-bit number at any offset
                    if (size >= 4)
                    {
                        static const uint32_t extremes[] = {0u,          1u,   0x7FFFFFFFu, 0x80000000u,
                                                            0xFFFFFFFFu, 256u, 1024u,       65535u};
                        uint32_t value = extremes[Below(8)];
                        size_t at = Below(size - 3);
                        for (int i = 0; i < 4; ++i)
                            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
                    }
                    break;
                case 2: // cut short
                    bytes.resize(size == 0 ? 0 : Below(size));
                    break;
                case 3: // grow with random bytes
                    for (int i = 1 + Below(64); i > 0; --i)
                        bytes.push_back(static_cast<uint8_t>(Below(256)));
                    break;
                case 4: // remove a run
                    if (size > 1)
                    {
                        size_t at = Below(size - 1);
                        size_t count = 1 + Below(std::min<size_t>(size - at - 1, 16));
                        bytes.erase(bytes.begin() + at, bytes.begin() + at + count);
                    }
                    break;
                default: // a small number changed by one
                    if (size > 0)
                        bytes[Below(size)] += Below(2) ? 1 : 0xFF;
                    break;
            }
        }
        return bytes;
    }

    size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(generator); }

private:
    std::mt19937 generator;
};
