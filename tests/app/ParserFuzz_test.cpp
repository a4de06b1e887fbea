// The cabinet block and the user file are read from files an operator can damage: random
// mutations of valid input must be refused or accepted cleanly, never read outside the data.
#include "app/CabinetBlock.h"
#include "app/UserFile.h"

#include <gtest/gtest.h>

#include <random>

TEST(ParserFuzz, CabinetBlockSurvivesMutations)
{
    std::mt19937 random(20261213);
    const std::vector<uint8_t> good = CabinetBlock::OwnBlock();
    std::vector<CabinetBlock::SEntry> entries;
    for (int round = 0; round < 20000; ++round)
    {
        std::vector<uint8_t> block = good;
        int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i)
            block[96 + random() % (block.size() - 96 - 60)] = uint8_t(random());
        if (CabinetBlock::Parse(block.data(), block.size(), entries))
        {
            size_t total = 0;
            for (const CabinetBlock::SEntry& entry : entries)
                total += 2 + entry.value.size();
            ASSERT_LE(total, block.size() - 96 - 1 - 60);
        }
    }
}

TEST(ParserFuzz, UserLinesSurviveMutations)
{
    std::mt19937 random(7);
    const std::string alphabet = "[]=/\\ \t\r\nremREMabc01";
    for (int round = 0; round < 20000; ++round)
    {
        std::string line;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i)
            line += alphabet[random() % alphabet.size()];
        std::string key, value;
        if (ParseUserLine(line.c_str(), key, value))
        {
            // whatever is accepted came from between brackets of the line
            ASSERT_NE(line.find("[" + key + "]"), std::string::npos) << line;
            ASSERT_NE(line.find("[" + value + "]"), std::string::npos) << line;
        }
    }
}
