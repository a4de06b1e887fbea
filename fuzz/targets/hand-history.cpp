// "HandHistory.jsonl" as tidewick-admin and the payout lab read it: any file reads without a crash,
// every line it keeps is one that ParseHistoryLine takes on its own, and a line that reads back
// formats into a line that reads back into the same line again.
#include "fuzz/FuzzSupport.h"
#include "game/HandHistoryLines.h"

#include <string>
#include <vector>

namespace
{

std::string Format(const SHistoryLine& line)
{
    return line.isGame ? FormatGameLine(line.game) : FormatHandLine(line.hand);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = ScratchFolder() + "/HandHistory.jsonl";

    WriteScratchFile(path, data, size);
    std::vector<SHistoryLine> lines;
    std::vector<std::string> raw;
    int32_t skipped = -1;
    FUZZ_CHECK(ReadHandHistory(path, lines, &skipped, &raw));
    FUZZ_CHECK(skipped >= 0 && raw.size() == lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SHistoryLine alone, again;
        FUZZ_CHECK(ParseHistoryLine(raw[i], alone) && Format(alone) == Format(lines[i]));
        std::string formatted = Format(lines[i]);
        FUZZ_CHECK(ParseHistoryLine(formatted, again));
        FUZZ_CHECK(again.isGame == lines[i].isGame && Format(again) == formatted);
    }
    return 0;
}
