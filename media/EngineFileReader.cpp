#include "media/EngineFileReader.h"

#include <cstdio>

namespace
{

// The reader's archive selection: one module-wide state, used from the game thread.
struct SArchiveSelection
{
    bool archiveMode = false;
    char archiveName[520] = {};
    char password[520] = {};
};

SArchiveSelection selection;

} // namespace

extern "C" __attribute__((visibility("default"))) void CReadFile_SetRARArchiveFilenameAndPassword(
    const char* archiveName, const char* password)
{
    selection = SArchiveSelection();
    if (archiveName && archiveName[0])
    {
        std::snprintf(selection.archiveName, sizeof(selection.archiveName), "%s", archiveName);
        selection.archiveMode = true;
    }
    if (password)
        std::snprintf(selection.password, sizeof(selection.password), "%s", password);
}

namespace EngineFileReader
{

bool ArchiveMode() { return selection.archiveMode; }
const char* ArchiveName() { return selection.archiveName; }

} // namespace EngineFileReader
