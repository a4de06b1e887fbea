// "HighScores.dat" as the game start loads it and the hall of fame reads it (names cleaned and
// filtered, capacity 10, the first ten positions, a new score offered), then saved and read back
// whole; and the parser alone as the operator's tool uses it: what it accepts composes back into
// the same entries.
#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/HighScoreTable.h"
#include "cabinet/NameFilter.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace
{

bool SameEntry(const SHighScoreEntry& a, const SHighScoreEntry& b)
{
    return a.name == b.name && std::memcmp(a.date, b.date, sizeof a.date) == 0 && a.score == b.score &&
           a.extraValues == b.extraValues && a.lifetime == b.lifetime;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool entered = (EnterScratchFolder(), true);
    (void)entered;
    static const std::string folder = engineCore.GetVariableFolder();

    std::vector<SHighScoreEntry> entries;
    std::string error;
    if (ParseHighScores(data, size, entries, error))
    {
        std::vector<const SHighScoreEntry*> pointers;
        for (const SHighScoreEntry& entry : entries)
            pointers.push_back(&entry);
        std::vector<uint8_t> composed = ComposeHighScores(pointers);
        std::vector<SHighScoreEntry> again;
        FUZZ_CHECK(ParseHighScores(composed.data(), composed.size(), again, error));
        FUZZ_CHECK(again.size() == entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            FUZZ_CHECK(SameEntry(entries[i], again[i]));
    }

    WriteScratchFile(folder + "/HighScores.dat", data, size);
    CHighScoreTable table;
    table.Load();
    RemoveScratchFile(folder + "/HighScores.dat.damaged");
    // what the hall of fame shows from a file: letters, at most 31, and no refused word
    for (int position = 0; const SHighScoreEntry* entry = table.EntryAt(position); ++position)
    {
        FUZZ_CHECK(entry->name.size() <= 31);
        for (char c : entry->name)
            FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        FUZZ_CHECK(!IsRejectedName(entry->name.c_str()));
    }
    table.SetCapacity(10);
    FUZZ_CHECK(table.Count() <= 10);
    for (int position = 0; position < 10; ++position)
    {
        const SHighScoreEntry* entry = table.EntryAt(position);
        FUZZ_CHECK(std::strlen(CHighScoreTable::EntryName(entry)) < size + 64);
        (void)CHighScoreTable::EntryDate(entry);
        if (position > 0 && entry)
            FUZZ_CHECK(CHighScoreTable::EntryScore(table.EntryAt(position - 1)) >= entry->score);
    }
    table.Add("FUZZ", size, 0);
    FUZZ_CHECK(table.Save("HighScores-saved.dat"));
    std::vector<uint8_t> saved;
    FUZZ_CHECK(ReadWholeFile(folder + "/HighScores-saved.dat", saved));
    std::vector<SHighScoreEntry> reread;
    FUZZ_CHECK(ParseHighScores(saved.data(), saved.size(), reread, error));
    FUZZ_CHECK(reread.size() == table.Count());
    return 0;
}
