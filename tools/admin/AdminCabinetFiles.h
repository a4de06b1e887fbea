// Shared by the tidewick-admin commands that print the files the game keeps in its variable folder
// ("journal", "settings", "scores"): their common command line "[--json] [FILE]", reading the file
// without creating anything, and text escaping for plain and JSON output.
#pragma once

#include "app/EngineCore.h"
#include "app/SafeFile.h"

#include <cstdint>
#include <cstdio>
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
