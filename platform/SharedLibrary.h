// Shared library loading: the stand-in for loading a module by name, looking a function up in it
// and freeing it. Used by the platform link for the platform library "wgpcomm".
#pragma once

#include <string>

namespace SharedLibrary
{

// Loads the library at an exact path; null when it is not there or cannot be loaded.
void* LoadFromPath(const std::string& path);
// Loads a library by file name from the system library path only; null when it is not found.
void* LoadFromSystem(const char* fileName);
// The address of an exported function, or null.
void* Find(void* library, const char* name);
void Free(void* library);

// The folder of the running program file, or "" when it cannot be read.
std::string ProgramFolder();

} // namespace SharedLibrary
