// Shared test helpers: a scratch folder that becomes the current directory for one test, and the
// paths of the source tree, build tree and shared test data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Creates a fresh folder under /tmp (or under `parent`), makes it the current directory, and
// points the engine core and the option store at it; restores the old directory and removes the
// folder at the end. When the folder cannot be made the test fails: the constructor reports a
// failure and throws, so the test body never runs in a folder that is not its own and nothing is
// removed.
class CScratchFolder
{
public:
    explicit CScratchFolder(const std::string& parent = "/tmp");
    ~CScratchFolder();
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
    std::string previous;
};

// A shell command run to its end: its exit status (-1 when it did not exit by itself), standard
// output, and standard error, which goes through the file `errorFile` on its way.
struct SCommandResult
{
    int status = -1;
    std::string out, err;
};
SCommandResult RunCapturedCommand(const std::string& command, const std::string& errorFile);

// Helpers for fixtures.
bool WriteTextFile(const std::string& path, const std::string& text);
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);
// The total of a journal element ("Game Launches", "Total Game Plays", ...) as a Journal.dat
// holds it: -1 when the file is missing, -2 when it does not parse whole or lacks the element.
int32_t JournalFileTotal(const std::string& path, const char* name);
