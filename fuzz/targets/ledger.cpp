// The simulator's ledger file as it starts: read from its path, refused with a reason or taken
// whole; a ledger taken is written back the same.
#include "fuzz/FuzzSupport.h"
#include "tools/shell/Shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ScratchFolder() + "/tidewick-shell.ledger";
    WriteScratchFile(path, data, size);
    SLedger ledger;
    bool existed = false;
    std::string error;
    if (ReadLedger(path, ledger, existed, error))
    {
        FUZZ_CHECK(existed);
        std::string text = FormatLedger(ledger);
        WriteScratchFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        SLedger again;
        FUZZ_CHECK(ReadLedger(path, again, existed, error));
        FUZZ_CHECK(again.credit == ledger.credit && again.bank == ledger.bank);
    }
    else
        FUZZ_CHECK(!error.empty());
    return 0;
}
