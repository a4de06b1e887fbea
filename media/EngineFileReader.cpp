#include "media/EngineFileReader.h"

#include "media/ArchiveAccess.h"
#include "platform/IrrlichtHeaders.h"

#include <cstdio>
#include <cstring>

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

// A member extracted whole into memory. It keeps reading its own block for its whole life,
// whatever the archive selection becomes later.
class CArchiveMemoryFile : public irr::io::IReadFile
{
public:
    CArchiveMemoryFile(std::vector<uint8_t>&& bytes, const irr::io::path& name)
        : block(std::move(bytes)), fileName(name)
    {
    }

    irr::s32 read(void* buffer, irr::u32 sizeToRead) override
    {
        size_t left = block.size() - position;
        size_t count = sizeToRead < left ? sizeToRead : left;
        if (count > 0)
            std::memcpy(buffer, block.data() + position, count);
        position += count;
        return static_cast<irr::s32>(count);
    }

    // Relative moves stop at the end; absolute moves go where asked (a read there returns 0).
    bool seek(long finalPos, bool relativeMovement) override
    {
        if (relativeMovement)
        {
            long target = static_cast<long>(position) + finalPos;
            if (target < 0)
                target = 0;
            position =
                static_cast<size_t>(target) > block.size() ? block.size() : static_cast<size_t>(target);
        }
        else
            position = finalPos < 0 ? 0 : static_cast<size_t>(finalPos);
        if (position > block.size())
            position = block.size();
        return true;
    }

    long getSize() const override { return static_cast<long>(block.size()); }
    long getPos() const override { return static_cast<long>(position); }
    const irr::io::path& getFileName() const override { return fileName; }

private:
    std::vector<uint8_t> block;
    size_t position = 0;
    irr::io::path fileName;
};

// Sits in the 3D engine's list of archives: in archive mode it answers every open from the
// selected archive; otherwise it declines and the engine reads the disk. Its file list names the
// selected archive's members, because some of the engine's loaders (the 3DS loader's textures) ask
// whether a file exists before they open it.
class CSelectedArchive : public irr::io::IFileArchive
{
public:
    explicit CSelectedArchive(irr::io::IFileSystem* fileSystem) : fileSystem(fileSystem) {}
    ~CSelectedArchive() override
    {
        if (fileList)
            fileList->drop();
    }

    irr::io::IReadFile* createAndOpenFile(const irr::io::path& filename) override
    {
        return EngineFileReader::Open(filename.c_str());
    }
    irr::io::IReadFile* createAndOpenFile(irr::u32) override { return nullptr; }

    const irr::io::IFileList* getFileList() const override
    {
        std::string key =
            selection.archiveMode ? std::string(selection.archiveName) + '\n' + selection.password : "";
        if (!fileList || key != listedSelection)
        {
            if (fileList)
                fileList->drop();
            fileList = fileSystem->createEmptyFileList("", true, true);
            std::vector<std::string> names;
            if (selection.archiveMode && ListMembers(selection.archiveName, selection.password, names))
                for (const std::string& name : names)
                    fileList->addItem(name.c_str(), 0, 0, false, 0);
            fileList->sort();
            listedSelection = key;
        }
        return fileList;
    }

private:
    irr::io::IFileSystem* fileSystem;
    mutable irr::io::IFileList* fileList = nullptr;
    mutable std::string listedSelection;
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
CReadFile_SetRARArchiveFilenameAndPassword(const char* archiveName, const char* password)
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

bool ArchiveMode()
{
    return selection.archiveMode;
}
const char* ArchiveName()
{
    return selection.archiveName;
}

void Attach(irr::io::IFileSystem* fileSystem)
{
    if (!fileSystem)
        return;
    // the file system keeps the reference it is given and drops it when it is destroyed
    fileSystem->addFileArchive(new CSelectedArchive(fileSystem));
}

irr::io::IReadFile* Open(const std::string& name)
{
    if (name.empty() || !selection.archiveMode)
        return nullptr;
    std::vector<uint8_t> bytes;
    EExtractResult result = ExtractMember(selection.archiveName, selection.password, name.c_str(), bytes);
    // the engine names textures of a mesh with the mesh's folder in front: members have no folders
    if (result == EXTRACT_NOT_FOUND && name.find('/') != std::string::npos)
        result = ExtractMember(selection.archiveName, selection.password,
                               name.substr(name.rfind('/') + 1).c_str(), bytes);
    switch (result)
    {
        case EXTRACT_OK:
        case EXTRACT_NOT_FOUND:
            // a missing member is an open file of size 0, which the engine's loaders reject
            return new CArchiveMemoryFile(std::move(bytes), name.c_str());
        default:
            selection.archiveMode = false;
            return nullptr;
    }
}

} // namespace EngineFileReader
