// "Save.dat": the saved variables, raw memory blocks registered in a fixed table and stored one
// after the other with no header. This product registers no blocks, so the file is never kept;
// the mechanism stays for variables a later version wants to keep.
//
// Loaded by the engine run, saved after every match by the game loop and once more at process end.
#pragma once

#include <cstddef>
#include <string>

struct SSavedVariable
{
    void* address; // block in memory; null ends the table
    size_t length; // bytes
};

// The program's table (empty: only the terminating entry).
extern SSavedVariable savedVariables[];

// Reads "Save.dat" from the variable folder into the blocks in order; a short file leaves the
// remaining blocks as they were. A missing file changes nothing. A file that exists but cannot be
// read is moved aside as "Save.dat.unreadable" (numbered when the name is taken) with one log
// line; when even that fails, SaveSavedVariables leaves it alone for the rest of the run.
void LoadSavedVariables(const SSavedVariable* table = savedVariables);

// Writes the blocks in order to "Save.dat"; with no block written the empty file is removed.
void SaveSavedVariables(const SSavedVariable* table = savedVariables);
