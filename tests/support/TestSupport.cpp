#include "tests/support/TestSupport.h"

#include "app/EngineCore.h"
#include "app/OptionStore.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

CScratchFolder::CScratchFolder()
{
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)))
        previous = buffer;
    char pattern[] = "/tmp/tidewick-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "/tmp";
    if (chdir(path.c_str()) != 0)
        std::perror("chdir");
    engineCore.ResetForTests();
    optionStore.Clear();
    optionStore.userFileFolder.clear();
}

CScratchFolder::~CScratchFolder()
{
    if (!previous.empty() && chdir(previous.c_str()) != 0)
        std::perror("chdir");
    std::error_code error;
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
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}
