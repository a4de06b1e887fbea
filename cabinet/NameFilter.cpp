#include "cabinet/NameFilter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Offensive words and their usual respellings, upper case, 3 to 12 characters, kept in their own
// table. Any of them inside a name rejects it, so short words also catch harmless names that
// contain them; the operator's override list lets such names through.
const char* const kBuiltInWords[] = {
#include "cabinet/NameFilterWords.inc"
};

// Name lengths as the filter handles them: the first 256 characters of a name, and a collapsed form
// of at most 255.
const size_t kNameLimit = 256;
const size_t kCollapsedLimit = 255;
// lines of the operator's lists are read up to 511 characters; a longer line comes in pieces
const int kLineBuffer = 512;

bool IsDropped(char c)
{
    return c == '\t' || c == ' ' || c == '*' || c == '-' || c == '_';
}

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool ContainsBuiltInWord(const std::string& text)
{
    for (const char* word : kBuiltInWords)
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

// True when a non-empty line of the file, trimmed of line ends and spaces and upper-cased, equals
// `normal`. A missing file holds nothing.
bool ListHolds(const char* fileName, const std::string& normal)
{
    FILE* file = std::fopen(fileName, "r");
    if (!file)
        return false;
    bool found = false;
    char buffer[kLineBuffer];
    while (!found && std::fgets(buffer, sizeof(buffer), file))
    {
        std::string line = buffer;
        size_t first = line.find_first_not_of("\r\n ");
        if (first == std::string::npos)
            continue;
        size_t last = line.find_last_not_of("\r\n ");
        line = line.substr(first, last - first + 1);
        for (char& c : line)
            c = Upper(c);
        found = line == normal;
    }
    std::fclose(file);
    return found;
}

} // namespace

/*
==================
IsRejectedName

The name is judged in its normal form: blanks, "*", "-" and "_" dropped and upper case. The
built-in words are searched there and, after the operator's exact names, once more in the form
with every run of a repeated letter squeezed to one. A rejected name still passes when the
override list holds its normal form.
==================
*/
bool IsRejectedName(const char* name)
{
    if (!name)
        return false;
    std::string normal;
    size_t length = strnlen(name, kNameLimit);
    for (size_t i = 0; i < length; ++i)
        if (!IsDropped(name[i]))
            normal += Upper(name[i]);

    bool rejected = ContainsBuiltInWord(normal) || ListHolds("AdditionalSwearList.txt", normal);
    if (!rejected)
    {
        std::string collapsed;
        for (char c : normal)
            if ((collapsed.empty() || collapsed.back() != c) && collapsed.size() < kCollapsedLimit)
                collapsed += c;
        rejected = ContainsBuiltInWord(collapsed);
    }
    if (!rejected)
        return false;
    return !ListHolds("OverrideSwearList.txt", normal);
}
