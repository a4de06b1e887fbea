// "GameSettings.dat" as the engine run loads it (file, parser, range limits) and as the operator's
// tool reads it: an accepted file composes back into the same values, the meters the game plays
// with are finite whatever the file held, and a file that is not accepted is moved aside.
#include "app/EngineCore.h"
#include "cabinet/GameSettings.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool entered = (EnterScratchFolder(), true);
    (void)entered;
    static const std::string path = engineCore.GetVariableFolder() + "/GameSettings.dat";

    static float settings[kMeterValueCount], again[kMeterValueCount];
    std::string error;
    if (ParseGameSettings(data, size, settings, error) == SETTINGS_ACCEPTED)
    {
        std::vector<uint8_t> composed = ComposeGameSettings(settings);
        FUZZ_CHECK(ParseGameSettings(composed.data(), composed.size(), again, error) == SETTINGS_ACCEPTED);
        FUZZ_CHECK(std::memcmp(settings, again, sizeof settings) == 0);
    }

    WriteScratchFile(path, data, size);
    bool accepted = LoadGameSettings();
    for (float value : payoutMeters.values)
        FUZZ_CHECK(std::isfinite(value));
    // a file that is not accepted is moved aside whole, never left to be written over
    FUZZ_CHECK(ScratchFileExists(path) == accepted);
    for (const char* why : {".foreign", ".damaged", ".unreadable"})
        RemoveScratchFile(path + why);
    return 0;
}
