/*
 * Turns bracketed text lines into user options and back. Loading trims and checks each line
 * through ParseUserLine and appends what it accepts to the store; writing builds the complete text
 * in memory first and hands it to WriteFileSafely in one piece.
 */
#include "app/UserFile.h"

#include "app/OptionStore.h"
#include "app/SafeFile.h"

#include <cstdio>
#include <cstring>

namespace
{

bool IsTrimmed(char c)
{
    return c == '\r' || c == '\n' || c == '\t' || c == ' ';
}

} // namespace

bool ParseUserLine(const char* rawLine, std::string& key, std::string& value)
{
    // A null line counts as empty and gives no option.
    std::string line = rawLine ? rawLine : "";
    size_t first = 0;
    while (first < line.size() && IsTrimmed(line[first]))
        ++first;
    size_t last = line.size();
    while (last > first && IsTrimmed(line[last - 1]))
        --last;
    line = line.substr(first, last - first);
    if (line.empty())
        return false;

    size_t keyOpen = line.find('[');
    size_t keyClose = line.find(']');
    // Catches a stray "]" ahead of the key, as in "a][b]".
    if (keyOpen == std::string::npos || keyClose == std::string::npos || keyClose < keyOpen)
        return false;
    // rfind with position 0 tests only the start of the line, so "//" inside a value does no harm.
    if (line.rfind("//", 0) == 0 || line.rfind("\\\\", 0) == 0 || line.rfind("rem ", 0) == 0 ||
        line.rfind("REM ", 0) == 0)
        return false;

    // Whatever stands between the two bracket pairs is ignored, so "[Volume] = [80]" and
    // "[Volume]=[80]" both give "Volume" and "80".
    size_t valueOpen = line.find('[', keyClose);
    if (valueOpen == std::string::npos)
        return false;
    size_t valueClose = line.find(']', valueOpen);
    if (valueClose == std::string::npos)
        return false;
    // The outputs are written only on success. Blanks inside the brackets are kept, and
    // "[Name]=[]" is a valid option with an empty value.
    key = line.substr(keyOpen + 1, keyClose - keyOpen - 1);
    value = line.substr(valueOpen + 1, valueClose - valueOpen - 1);
    return true;
}

void LoadUserFile(COptionStore& store, const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return;
    // A line longer than 1023 characters is read in pieces, each taken as a line of its own.
    char line[1024];
    while (std::fgets(line, sizeof(line), file))
    {
        std::string key, value;
        if (ParseUserLine(line, key, value))
            store.Append(OPTION_USER, key, reinterpret_cast<const uint8_t*>(value.data()), value.size());
    }
    std::fclose(file);
}

bool WriteUserFile(const COptionStore& store, const std::string& path)
{
    // Text lines in the cabinet's convention: CR LF.
    std::string text;
    for (int i = 0; i < store.Count(); ++i)
    {
        const SOption& entry = store.Entry(i);
        if (entry.kind != OPTION_USER)
            continue;
        // The value is taken as text up to its first zero byte.
        text += "[" + entry.key + "]=[" + reinterpret_cast<const char*>(entry.value.data()) + "]\r\n";
    }
    return WriteFileSafely(path, text);
}
