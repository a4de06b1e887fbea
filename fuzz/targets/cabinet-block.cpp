// The cabinet configuration block as the operator's tool finds it in a program file and as the
// engine reads it: the input is the block's body between this program's markers (so that the
// fuzzer works on the entries rather than on finding the markers), and also a whole image searched
// for the block. An accepted block composes back into the same entries.
#include "app/CabinetBlock.h"
#include "app/OptionStore.h"
#include "fuzz/FuzzSupport.h"

using namespace CabinetBlock;

namespace
{

void CheckBlock(const std::vector<uint8_t>& block)
{
    std::vector<SEntry> entries;
    if (!Parse(block.data(), block.size(), entries))
        return;
    size_t total = 0;
    COptionStore store;
    for (const SEntry& entry : entries)
    {
        total += 2 + entry.value.size();
        store.Append(OPTION_CABINET, entry.key, entry.value.data(), entry.value.size());
    }
    FUZZ_CHECK(total <= kBlockSize - kStartMarkerSize - 1 - kEndMarkerSize);
    std::vector<uint8_t> composed;
    FUZZ_CHECK(Compose(entries, block, composed));
    std::vector<SEntry> again;
    FUZZ_CHECK(Parse(composed.data(), composed.size(), again));
    FUZZ_CHECK(again.size() == entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        FUZZ_CHECK(again[i].key == entries[i].key && again[i].value == entries[i].value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> own = OwnBlock();
    // this program's markers around the input, "*" filler after it
    std::vector<uint8_t> block = own;
    size_t body = std::min(size, kBlockSize - kStartMarkerSize - kEndMarkerSize);
    std::copy(data, data + body, block.begin() + kStartMarkerSize);
    std::fill(block.begin() + kStartMarkerSize + body, block.end() - kEndMarkerSize, '*');
    CheckBlock(block);

    // The same bytes as a program image that may hold a block anywhere.
    long at = FindInImage(data, size);
    if (at >= 0)
    {
        FUZZ_CHECK(size_t(at) + kBlockSize <= size);
        CheckBlock(std::vector<uint8_t>(data + at, data + at + kBlockSize));
    }
    return 0;
}
