// "Save.dat" through the saved-variable loader, with a table of blocks of several sizes (the
// product registers none, so the real table reads nothing): every block takes the file's bytes
// in order while the file lasts, and a block the file cannot fill keeps its old bytes whole.
#include "app/EngineCore.h"
#include "app/SavedVariables.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool entered = (EnterScratchFolder(), true);
    (void)entered;
    static const std::string path = engineCore.GetVariableFolder() + "/Save.dat";
    WriteScratchFile(path, data, size);

    uint8_t flag[1], number[4], text[37], table[260];
    const size_t lengths[] = {sizeof flag, sizeof number, sizeof text, sizeof table};
    uint8_t* blocks[] = {flag, number, text, table};
    SSavedVariable variables[5] = {};
    for (int i = 0; i < 4; ++i)
    {
        std::memset(blocks[i], 0xA5, lengths[i]);
        variables[i] = {blocks[i], lengths[i]};
    }
    LoadSavedVariables(variables);
    LoadSavedVariables(savedVariables);

    size_t at = 0;
    for (int i = 0; i < 4; ++i)
    {
        bool filled = at + lengths[i] <= size;
        for (size_t b = 0; b < lengths[i]; ++b)
            FUZZ_CHECK(blocks[i][b] == (filled ? data[at + b] : 0xA5));
        at = filled ? at + lengths[i] : size + 1;
    }
    return 0;
}
