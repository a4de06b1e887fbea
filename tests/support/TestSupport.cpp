/*
 * Gives tests a private working folder and small helpers for files, shell commands and journal
 * totals. CScratchFolder changes the current directory of the whole process and resets the shared
 * engine core and option store, so scratch folders must be nested, not interleaved. The file and
 * command helpers report failure through their return values.
 */
#include "tests/support/TestSupport.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "app/SafeFile.h"
#include "cabinet/Journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

CScratchFolder::CScratchFolder(const std::string& parent)
{
    std::string pattern = parent + "/tidewick-test-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable buffer ending in
    // a null.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
    {
        // No folder of our own: stop the test here. Nothing was made, so nothing is removed
        // (the destructor does not run for an object whose constructor throws).
        std::string why = "cannot make a scratch folder " + pattern + ": " + std::strerror(errno);
        ADD_FAILURE() << why;
        throw std::runtime_error(why);
    }
    char buffer[4096];
    // Read before chdir, as the old folder is unknown afterwards. If it fails, previous stays
    // empty and the destructor does not change back.
    if (getcwd(buffer, sizeof(buffer)))
        previous = buffer;
    path = name.data();
    if (chdir(path.c_str()) != 0)
    {
        std::string why = "cannot enter the scratch folder " + path + ": " + std::strerror(errno);
        rmdir(path.c_str()); // still empty: it is ours
        ADD_FAILURE() << why;
        throw std::runtime_error(why);
    }
    engineCore.ResetForTests();
    optionStore.Clear();
    optionStore.userFileFolder.clear();
}

CScratchFolder::~CScratchFolder()
{
    // The process leaves the folder before it is removed. Errors are only printed or ignored,
    // because a destructor must not throw.
    if (!previous.empty() && chdir(previous.c_str()) != 0)
        std::perror("chdir");
    std::error_code error;
    if (!path.empty())
        std::filesystem::remove_all(path, error);
    engineCore.ResetForTests();
    optionStore.Clear();
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

std::string ReadTextFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

SCommandResult RunCapturedCommand(const std::string& command, const std::string& errorFile)
{
    SCommandResult result;
    // The redirection is appended to the text, so in a list of commands it covers only the last.
    // The file name must not hold a single quote.
    FILE* pipe = popen((command + " 2> '" + errorFile + "'").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[65536];
    size_t n;
    // Reads to the end before pclose, so a command with much output is not cut off; null bytes are
    // kept.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    // A shell that exits with 3 gives 3; one ended by a signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadTextFile(errorFile);
    return result;
}

int32_t JournalFileTotal(const std::string& path, const char* name)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return -1;
    SJournalFile file;
    std::string error;
    if (ParseJournalFile(bytes.data(), bytes.size(), file, error) != JOURNAL_PARSED)
        return -2;
    // The first element of that name decides, and its first entry holds the total.
    for (const SJournalElement& element : file.elements)
        if (element.name == name)
            return element.entries[0].value;
    return -2;
}
