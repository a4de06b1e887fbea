// tidewick-admin scores: prints the hall of fame kept in "HighScores.dat".
#include "tools/admin/AdminCabinetFiles.h"
#include "tools/admin/AdminCommand.h"

#include "cabinet/HighScoreTable.h"

namespace
{

const char* const kUsage =
    "usage: tidewick-admin scores [--json] [FILE]\n\n"
    "Prints the hall of fame of a Tidewick high-score file, best first, with the date\n"
    "each score was made. FILE defaults to variable/HighScores.dat in the current\n"
    "directory. --json prints one JSON object. A file that is cut short or holds a\n"
    "length beyond its end is an error (exit 1).\n";

// Returns 2 when the arguments are refused, 1 when the file cannot be read or parsed, and 0 once
// the table is printed. Parsing finishes before the first byte goes to standard output, so a
// damaged file gives a message on stderr and no half-printed table.
int RunScores(const std::vector<std::string>& args)
{
    SAdminFileArgs options;
    if (!ParseAdminFileArgs(args, "HighScores.dat", kUsage, options))
        return 2;
    std::vector<uint8_t> bytes;
    if (!ReadAdminFile(options.path, bytes))
        return 1;
    std::vector<SHighScoreEntry> entries;
    std::string error;
    if (!ParseHighScores(bytes.data(), bytes.size(), entries, error))
    {
        std::fprintf(stderr, "tidewick-admin: \"%s\" is a damaged high-score file: %s\n",
                     options.path.c_str(), error.c_str());
        return 1;
    }
    if (options.json)
    {
        // The format puts no quotes around the texts, so JsonText has to supply them along with
        // the escapes.
        std::printf("{\"file\": %s, \"entries\": [", JsonText(options.path).c_str());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const SHighScoreEntry& entry = entries[i];
            // The comma goes before an entry, not after it: empty for i = 0 and ", " from i = 1
            // on. So an empty table prints "[]" and no list ends in a stray comma. The extra
            // values below use the same pattern.
            std::printf("%s{\"name\": %s, \"score\": %u, \"date\": %s, \"lifetime\": %d, \"extra\": [",
                        i ? ", " : "", JsonText(entry.name).c_str(), entry.score,
                        JsonText(HighScoreDateText(entry.date)).c_str(), entry.lifetime);
            for (size_t v = 0; v < entry.extraValues.size(); ++v)
                std::printf("%s%d", v ? ", " : "", entry.extraValues[v]);
            std::printf("]}");
        }
        std::printf("]}\n");
        return 0;
    }
    std::printf("%s\n", options.path.c_str());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const SHighScoreEntry& entry = entries[i];
        // The rank is just the position in the parsed order, counted from 1; nothing is sorted
        // here.
        std::printf("%3zu. %-20s %10u  %s", i + 1, PlainText(entry.name).c_str(), entry.score,
                    HighScoreDateText(entry.date).c_str());
        if (entry.lifetime != 0)
            std::printf("  (%d seconds left)", entry.lifetime);
        std::printf("\n");
    }
    if (entries.empty())
        std::printf("(no entries)\n");
    return 0;
}

CAdminCommand registerScores({"scores", "print the hall of fame of HighScores.dat", kUsage, RunScores});

} // namespace
