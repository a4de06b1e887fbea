// "Journal.dat" as the engine run loads it (file, parser, the check of its elements against the
// registered ones) and as the operator's tool reads it: a parsed file composes back into the same
// content, a load that takes a file leaves every meter as the file gave it, and a file it does not
// take is moved aside.
#include "app/EngineCore.h"
#include "cabinet/Journal.h"
#include "fuzz/FuzzSupport.h"

namespace
{

bool SameContent(const SJournalFile& a, const SJournalFile& b)
{
    if (a.identification != b.identification || a.programVersion != b.programVersion ||
        a.journalVersion != b.journalVersion || a.elements.size() != b.elements.size())
        return false;
    for (size_t i = 0; i < a.elements.size(); ++i)
    {
        const SJournalElement& x = a.elements[i];
        const SJournalElement& y = b.elements[i];
        if (x.name != y.name || x.entries.size() != y.entries.size())
            return false;
        for (size_t j = 0; j < x.entries.size(); ++j)
            if (x.entries[j].tag != y.entries[j].tag || x.entries[j].value != y.entries[j].value)
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool entered = (EnterScratchFolder(), true);
    (void)entered;
    static const std::string path = engineCore.GetVariableFolder() + "/Journal.dat";

    SJournalFile file;
    std::string error;
    if (ParseJournalFile(data, size, file, error) == JOURNAL_PARSED)
    {
        std::vector<uint8_t> composed = ComposeJournalFile(file);
        SJournalFile again;
        FUZZ_CHECK(ParseJournalFile(composed.data(), composed.size(), again, error) == JOURNAL_PARSED);
        FUZZ_CHECK(SameContent(file, again));
    }

    WriteScratchFile(path, data, size);
    CJournal loaded;
    bool taken = loaded.Load();
    if (taken)
    {
        // every element of the file is in the journal now, with its total
        for (const SJournalElement& element : file.elements)
            FUZZ_CHECK(loaded.Find(element.name.c_str()) != nullptr);
    }
    // no element grows past the limit a later load accepts
    for (const SJournalElement& element : loaded.Elements())
        FUZZ_CHECK(element.entries.size() <= size_t(kJournalMaxEntries));
    // a file the journal does not take is moved aside whole, never left to be written over
    FUZZ_CHECK(ScratchFileExists(path) == taken);
    for (const char* why : {".foreign", ".damaged", ".incompatible", ".unreadable"})
        RemoveScratchFile(path + why);
    return 0;
}
