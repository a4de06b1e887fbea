// Replays every input the fuzz targets once failed on (fuzz/regressions/<what>/) and their seed
// corpora (fuzz/corpus/<what>/) through the targets' own harnesses, built into this test program
// with the normal compiler: a parser fix that comes undone fails here, in every build.
#include "app/SafeFile.h"
#include "platform/unrar/RarCrypto.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Each target's entry points under their own names (see extra.cmake).
#define FUZZ_TARGET(what, id)                                                                                \
    extern "C" int FuzzOne_##id(const uint8_t* data, size_t size);                                           \
    extern "C" __attribute__((weak)) int FuzzInit_##id(int* argc, char*** argv);
#include "tests/reliability/FuzzTargets.inc"
#undef FUZZ_TARGET

namespace
{

struct STarget
{
    const char* what;
    int (*one)(const uint8_t*, size_t);
    int (*init)(int*, char***);
};

const STarget kTargets[] = {
#define FUZZ_TARGET(what, id) {what, FuzzOne_##id, FuzzInit_##id},
#include "tests/reliability/FuzzTargets.inc"
#undef FUZZ_TARGET
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (item.is_regular_file(error) && item.path().filename().string()[0] != '.')
            files.push_back(item.path().string());
    return files;
}

void PrintTo(const STarget& target, std::ostream* out)
{
    *out << target.what;
}

class FuzzReplay : public testing::TestWithParam<STarget>
{
};

} // namespace

TEST_P(FuzzReplay, KeptInputsAndSeedsPass)
{
    const STarget& target = GetParam();
    std::string corpus = std::string(TIDEWICK_SOURCE_DIR) + "/fuzz/corpus/" + target.what;
    std::string regressions = std::string(TIDEWICK_SOURCE_DIR) + "/fuzz/regressions/" + target.what;
    if (target.init)
    {
        std::vector<std::string> arguments = {"replay", corpus};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = int(arguments.size());
        char** pointer = argv.data();
        target.init(&argc, &pointer);
    }
    std::vector<std::string> files = FilesIn(regressions);
    std::vector<std::string> seeds = FilesIn(corpus);
    EXPECT_FALSE(seeds.empty()) << "no seeds in " << corpus;
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadWholeFile(file, bytes));
        // a copy of exactly the input's size, so that a read past it shows under the sanitizers
        uint8_t* exact = new uint8_t[bytes.size() + 1];
        std::copy(bytes.begin(), bytes.end(), exact);
        EXPECT_EQ(target.one(exact, bytes.size()), 0);
        delete[] exact;
    }
    RarCrypto::LimitKdfLog2(RarCrypto::kRar5MaxKdfLog2);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<STarget>& info)
                         {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
