// tidewick-admin journal: prints the operator's meters of "Journal.dat".
#include "tools/admin/AdminCabinetFiles.h"
#include "tools/admin/AdminCommand.h"

#include "cabinet/Journal.h"

namespace
{

// Reads a journal file whole, has ParseJournalFile turn it into an SJournalFile, and prints that
// as an aligned table or as one JSON object. Both printers rely on the same layout: an element's
// first entry is its total, and the entries after it are the tagged parts. Printing starts only
// after the parse has succeeded, so a damaged file gives an error and no partial meters.
const char* const kUsage =
    "usage: tidewick-admin journal [--json] [FILE]\n\n"
    "Prints the meters of a Tidewick journal: launches, exits, games played in total and\n"
    "by payout band (Level0 to Level4), and the seconds played. FILE defaults to\n"
    "variable/Journal.dat in the current directory. --json prints one JSON object.\n"
    "A file that is not a whole journal of this program is an error (exit 1).\n";

void PrintPlain(const std::string& path, const SJournalFile& file)
{
    std::printf("%s\n", path.c_str());
    std::printf("written by version %s, journal version %d\n", PlainText(file.programVersion).c_str(),
                file.journalVersion);
    for (const SJournalElement& element : file.elements)
    {
        // An element without entries counts as 0, and the loop below, starting at 1, then prints
        // no tags.
        int32_t total = element.entries.empty() ? 0 : element.entries[0].value;
        std::printf("%-24s %11d\n", PlainText(element.name).c_str(), total);
        // Two spaces and a 22-wide tag take the same 24 columns as the element name, so the values
        // line up.
        for (size_t i = 1; i < element.entries.size(); ++i)
            std::printf("  %-22s %11d\n", PlainText(element.entries[i].tag).c_str(),
                        element.entries[i].value);
    }
}

void PrintJson(const std::string& path, const SJournalFile& file)
{
    std::printf("{\"file\": %s, \"programVersion\": %s, \"journalVersion\": %d, \"elements\": [",
                JsonText(path).c_str(), JsonText(file.programVersion).c_str(), file.journalVersion);
    for (size_t e = 0; e < file.elements.size(); ++e)
    {
        const SJournalElement& element = file.elements[e];
        int32_t total = element.entries.empty() ? 0 : element.entries[0].value;
        std::printf("%s{\"name\": %s, \"total\": %d, \"tags\": [", e ? ", " : "",
                    JsonText(element.name).c_str(), total);
        // The tags begin at index 1, so the comma is due from index 2 on; testing i alone would
        // put one before the first tag.
        for (size_t i = 1; i < element.entries.size(); ++i)
            std::printf("%s{\"tag\": %s, \"value\": %d}", i > 1 ? ", " : "",
                        JsonText(element.entries[i].tag).c_str(), element.entries[i].value);
        std::printf("]}");
    }
    std::printf("]}\n");
}

int RunJournal(const std::vector<std::string>& args)
{
    SAdminFileArgs options;
    // Exit code 2 is kept for a wrong command line; a file that cannot be read or parsed gives 1.
    if (!ParseAdminFileArgs(args, "Journal.dat", kUsage, options))
        return 2;
    std::vector<uint8_t> bytes;
    if (!ReadAdminFile(options.path, bytes))
        return 1;
    SJournalFile file;
    std::string error;
    EJournalParse result = ParseJournalFile(bytes.data(), bytes.size(), file, error);
    // Only JOURNAL_FOREIGN is reported as some other kind of file; any other failure is called
    // damage, with the parser's own reason after it.
    if (result != JOURNAL_PARSED)
    {
        std::fprintf(stderr, "tidewick-admin: \"%s\" is %s: %s\n", options.path.c_str(),
                     result == JOURNAL_FOREIGN ? "not a Tidewick journal" : "a damaged journal",
                     error.c_str());
        return 1;
    }
    if (options.json)
        PrintJson(options.path, file);
    else
        PrintPlain(options.path, file);
    return 0;
}

// The braced SAdminCommand lives only for this statement, so the registry has to keep a copy; the
// texts it points to are literals and last for the whole run.
CAdminCommand registerJournal({"journal", "print the meters of Journal.dat", kUsage, RunJournal});

} // namespace
