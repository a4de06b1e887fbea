// The engine's file reader in archive mode: while an archive is selected, every file the 3D
// engine opens (a mesh, a texture, the textures a mesh names, a sound) is extracted whole from the
// archive into memory and read from there; with archive mode off it reads loose files.
//
// The media library selects the archive before every model, texture and sound load; the selection
// stays on after a successful open so that the textures a mesh names come from the same archive.
// Used from the game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace irr
{
namespace io
{
class IFileSystem;
class IReadFile;
} // namespace io
} // namespace irr

// Selects an archive and its password (archive mode on), or with an empty archive name turns
// archive mode off. Exported by the game program under this name.
extern "C" void CReadFile_SetRARArchiveFilenameAndPassword(const char* archiveName, const char* password);

namespace EngineFileReader
{

bool ArchiveMode();
const char* ArchiveName();

// Installs the reader into a 3D engine's file system, ahead of its own disk reader.
void Attach(irr::io::IFileSystem* fileSystem);

// Opens a file the way the engine's loaders do: from the selected archive in archive mode (a
// missing member gives an open file of size 0), else from disk. Null when nothing could be opened.
irr::io::IReadFile* Open(const std::string& name);

} // namespace EngineFileReader
