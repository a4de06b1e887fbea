// "MoneyRecord.jsonl" as the game loads it at start (open items, owed games, the operator's lines)
// and as the operator's tool reads it line by line: any file loads without a crash and in time
// linear in its size, and a line that reads back formats into a line that reads back the same.
#include "cabinet/MoneyRecord.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool entered = (EnterScratchFolder(), true);
    (void)entered;
    static const std::string path = ScratchFolder() + "/MoneyRecord.jsonl";

    WriteScratchFile(path, data, size);
    CMoneyRecord record;
    record.answersOperator = false;
    FUZZ_CHECK(record.Load(path));
    for (const SOpenMoneyItem& item : record.OpenItems())
        FUZZ_CHECK(item.number > 0 && item.pence >= 0);

    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        SMoneyLine parsed;
        if (ParseMoneyLine(line, parsed))
        {
            SMoneyLine again;
            FUZZ_CHECK(ParseMoneyLine(FormatMoneyLine(parsed), again));
            FUZZ_CHECK(again.number == parsed.number && again.item == parsed.item &&
                       again.pence == parsed.pence && again.game == parsed.game &&
                       again.resolves == parsed.resolves && again.outcome == parsed.outcome);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return 0;
}
