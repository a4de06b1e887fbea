// The name filter with the operator's two word lists, "AdditionalSwearList.txt" and
// "OverrideSwearList.txt", read from the current directory at every check. The input is a name
// (up to the first newline), the additional list (up to the first zero byte) and the override
// list (the rest). A name the additional list holds is refused unless the override list holds it.
#include "cabinet/NameFilter.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInScratchFolder inside;
    CFuzzInput input(data, size);
    std::vector<uint8_t> name = input.Until('\n');
    std::vector<uint8_t> additional = input.Until('\0');
    std::vector<uint8_t> override = input.Rest();
    WriteScratchFile("AdditionalSwearList.txt", additional);
    WriteScratchFile("OverrideSwearList.txt", override);

    std::string text(name.begin(), name.end());
    bool rejected = IsRejectedName(text.c_str());
    // the same name against empty lists: only the built-in words can refuse it, and an override
    // list can only let names through
    WriteScratchFile("AdditionalSwearList.txt", nullptr, 0);
    bool builtIn = IsRejectedName(text.c_str());
    WriteScratchFile("OverrideSwearList.txt", nullptr, 0);
    bool builtInNoOverride = IsRejectedName(text.c_str());
    FUZZ_CHECK(!builtIn || builtInNoOverride);
    FUZZ_CHECK(!rejected || builtInNoOverride || !additional.empty());
    return 0;
}
