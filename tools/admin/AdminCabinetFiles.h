// Shared by the tidewick-admin commands that print the files the game keeps in its variable folder
// ("journal", "settings", "scores", "money", "report"): their common command line "[--json] [FILE]",
// reading the file without creating anything, text escaping for plain and JSON output, and the
// texts of a hall-of-fame date and of an amount of money.
#pragma once

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "cabinet/MoneyRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct SAdminFileArgs
{
    bool json = false; // --json
    std::string path;  // FILE, or the file in "<current directory>/variable/"
};

// Reads "[--json] [FILE]"; false (after printing the usage) for anything else.
inline bool ParseAdminFileArgs(const std::vector<std::string>& args, const char* defaultName,
                               const char* usage, SAdminFileArgs& out)
{
    bool havePath = false;
    for (const std::string& arg : args)
    {
        if (arg == "--json")
            out.json = true;
        else if (!arg.empty() && arg[0] == '-')
        {
            std::fprintf(stderr, "tidewick-admin: unknown option \"%s\"\n%s", arg.c_str(), usage);
            return false;
        }
        else if (havePath)
        {
            std::fprintf(stderr, "tidewick-admin: only one file at a time\n%s", usage);
            return false;
        }
        else
        {
            out.path = arg;
            havePath = true;
        }
    }
    // the game's own variable folder when no platform names another; nothing is created here
    if (!havePath)
        out.path = engineCore.CurrentDirectory() + "/variable/" + defaultName;
    return true;
}

// The whole file, or an error message on stderr and false.
inline bool ReadAdminFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    if (ReadWholeFile(path, bytes, size_t(16) << 20))
        return true;
    std::fprintf(stderr, "tidewick-admin: cannot read \"%s\"\n", path.c_str());
    return false;
}

// A JSON string literal; bytes above 127 are taken as the cabinet's single-byte code page.
inline std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c >= 0x7F)
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            out += escape;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// Plain output shows unprintable bytes as "?".
inline std::string PlainText(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return out;
}

// A hall-of-fame date (year, month, day of week, day, hour, minute, second, millisecond) as
// "2026-12-15 01:02:03".
inline std::string HighScoreDateText(const uint16_t date[8])
{
    char text[48];
    std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u", date[0], date[1], date[3], date[4],
                  date[5], date[6]);
    return text;
}

// Pence as pounds without a currency sign: "12.05", "-0.40".
inline std::string PoundsText(int64_t pence)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%s%lld.%02lld", pence < 0 ? "-" : "",
                  static_cast<long long>(llabs(pence) / 100), static_cast<long long>(llabs(pence) % 100));
    return text;
}

// Every line of a money record in file order; lines that do not parse (a torn last line) are
// counted in `skipped`. False when the file cannot be opened.
inline bool ReadMoneyLines(const std::string& path, std::vector<SMoneyLine>& lines, int& skipped)
{
    std::ifstream file(path);
    if (!file)
        return false;
    for (std::string text; std::getline(file, text);)
    {
        SMoneyLine line;
        if (ParseMoneyLine(text, line))
            lines.push_back(line);
        else if (!text.empty())
            ++skipped;
    }
    return true;
}
