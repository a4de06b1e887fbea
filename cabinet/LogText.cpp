/*
 * Escapes a string byte by byte: CR and LF become \r and \n, other control bytes and 0x7F become
 * \xNN, and bytes from 0x80 up pass unchanged.
 */
#include "cabinet/LogText.h"

#include <cstdio>

std::string PrintableForLog(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            out += "\\r";
        else if (byte == '\n')
            out += "\\n";
        else if (byte < 0x20 || byte == 0x7F)
        {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\x%02X", byte);
            out += escape;
        }
        else
            out += c;
    }
    return out;
}
