// tidewick-admin money: prints the money record "MoneyRecord.jsonl" (every stake and prize with its
// outcome, open items first) and lets the operator settle an open item.
#include "tools/admin/AdminCabinetFiles.h"
#include "tools/admin/AdminCommand.h"

#include "cabinet/MoneyRecord.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{

// Serves two jobs from one command word. RunMoney passes "resolve" on to Resolve, which checks the
// line number and the verdict and has AppendOperatorResolution add the operator's word to the
// record. Otherwise RunMoney takes the same file in twice: as single lines for the listing and the
// totals, and through CMoneyRecord for what those lines add up to, the open items and the owed
// games. The exit status is 2 for a wrong command line, 1 when the file cannot be read or added
// to, and 0 otherwise.
const char* const kUsage =
    "usage: tidewick-admin money [--json] [FILE]\n"
    "       tidewick-admin money resolve N taken|not-taken [FILE]\n\n"
    "Prints the money record of a Tidewick cabinet: every stake and prize the game asked the\n"
    "platform for, with its outcome (confirmed, settled taken, settled not taken, unresolved) and\n"
    "how each unresolved one was resolved later. Items still open are listed first: while one is\n"
    "open the game takes no stake. FILE defaults to variable/MoneyRecord.jsonl in the current\n"
    "directory. --json prints one JSON object.\n\n"
    "resolve N taken|not-taken: the operator's word on open item N (its line number), after\n"
    "checking the platform's own records: the platform took the stake or paid the prize (taken),\n"
    "or it did not (not-taken). The game answers it with its own line, at once when it runs, else\n"
    "at its next start: a stake taken gives the player the game, a prize paid counts in \"Main\",\n"
    "one not paid counts as an unpaid prize.\n";

// args still holds the word "resolve" at index 0, so N is args[1], the verdict args[2] and the
// optional file args[3]. The size test stands first in the condition because args[2] may only be
// looked at once there are three words.
int Resolve(const std::vector<std::string>& args)
{
    if (args.size() < 3 || args.size() > 4 || (args[2] != "taken" && args[2] != "not-taken"))
    {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    char* end = nullptr;
    long long number = std::strtoll(args[1].c_str(), &end, 10);
    // The whole word has to be a number: "12x" leaves end at the x and is refused, and an empty
    // word gives 0, which the test for a positive number catches.
    if (!end || *end != '\0' || number <= 0)
    {
        std::fprintf(stderr, "tidewick-admin: \"%s\" is not a line number\n", args[1].c_str());
        return 2;
    }
    std::string path =
        args.size() == 4 ? args[3] : engineCore.CurrentDirectory() + "/variable/" + CMoneyRecord::kFileName;
    std::string error;
    if (!AppendOperatorResolution(path, number, args[2] == "taken", error))
    {
        std::fprintf(stderr, "tidewick-admin: %s\n", error.c_str());
        return 1;
    }
    std::printf("line %lld: %s, recorded in %s\n", number, args[2].c_str(), path.c_str());
    return 0;
}

int RunMoney(const std::vector<std::string>& args)
{
    // Looked at before the file arguments are parsed, so a record file named plainly "resolve" has
    // to be given with a path, such as ./resolve.
    if (!args.empty() && args[0] == "resolve")
        return Resolve(args);
    SAdminFileArgs options;
    if (!ParseAdminFileArgs(args, CMoneyRecord::kFileName, kUsage, options))
        return 2;
    std::vector<SMoneyLine> lines;
    int skipped = 0;
    if (!ReadMoneyLines(options.path, lines, skipped))
    {
        std::fprintf(stderr, "tidewick-admin: cannot read \"%s\"\n", options.path.c_str());
        return 1;
    }
    CMoneyRecord record;
    // Set before Load, while the lines are still to be gone through: answering the operator's word
    // is the running game's part, and this command only prints.
    record.answersOperator = false;
    record.Load(options.path);
    const std::vector<SOpenMoneyItem>& open = record.OpenItems();

    if (options.json)
    {
        std::printf("{\"file\": %s, \"open\": [", JsonText(options.path).c_str());
        for (size_t i = 0; i < open.size(); ++i)
            std::printf("%s%lld", i ? ", " : "", static_cast<long long>(open[i].number));
        std::printf("], \"owedGames\": %d, \"skipped\": %d, \"lines\": [", record.OwedGames(), skipped);
        for (size_t i = 0; i < lines.size(); ++i)
            std::printf("%s%s", i ? ", " : "", FormatMoneyLine(lines[i]).c_str());
        std::printf("]}\n");
        return 0;
    }
    std::printf("%s\n", options.path.c_str());
    if (!open.empty())
    {
        std::printf("OPEN: no stake is taken until these are settled\n");
        // A negative amount held before means that it was not known, so it is printed as a word
        // and not as a sum.
        for (const SOpenMoneyItem& item : open)
            std::printf("  line %lld: %s of %s, game %lld, money held before %s\n",
                        static_cast<long long>(item.number), item.stake ? "stake" : "prize",
                        PoundsText(item.pence).c_str(), static_cast<long long>(item.game),
                        item.before >= 0 ? PoundsText(item.before).c_str() : "unknown");
    }
    if (record.OwedGames() > 0)
        std::printf("games owed to players: %d\n", record.OwedGames());
    std::map<std::string, std::pair<int, int64_t>> totals;
    for (const SMoneyLine& line : lines)
    {
        std::printf("%5lld %s game %-6lld %-5s %8s  %s", static_cast<long long>(line.number),
                    PlainText(line.time).c_str(), static_cast<long long>(line.game), line.item.c_str(),
                    PoundsText(line.pence).c_str(), PlainText(line.outcome).c_str());
        if (line.resolves > 0)
            std::printf(" (line %lld)", static_cast<long long>(line.resolves));
        if (!line.how.empty())
            std::printf(": %s", PlainText(line.how).c_str());
        std::printf("\n");
        // The first line of a kind creates its entry as zero lines and zero pence. These totals
        // count lines, not items: an item and the later line that settles it are both added, each
        // under its own outcome.
        auto& total = totals[line.item + " " + line.outcome];
        ++total.first;
        total.second += line.pence;
    }
    std::printf("totals:\n");
    for (const auto& [what, total] : totals)
        std::printf("  %-36s %6d  %10s\n", PlainText(what).c_str(), total.first,
                    PoundsText(total.second).c_str());
    if (skipped)
        std::printf("%d line(s) unreadable (a torn last line after a power cut is one)\n", skipped);
    return 0;
}

CAdminCommand registerMoney({"money", "print the money record; settle an open stake or prize", kUsage,
                             RunMoney});

} // namespace
