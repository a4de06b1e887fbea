#include "tools/pages/PageText.h"

#include <cstdint>

namespace
{

// The length of the UTF-8 sequence that starts at `at` and its code point, or 0 when the bytes
// there are no whole, shortest-form UTF-8 character.
size_t Utf8Character(const std::string& text, size_t at, uint32_t& codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    codePoint = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
    {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string HtmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t at = 0; at < text.size(); ++at)
    {
        const char c = text[at];
        // the JSON files hold UTF-8; the binary ones bytes of the cabinet's single-byte code page:
        // a whole UTF-8 character is shown as itself, any other byte as that code page's character
        uint32_t codePoint = 0;
        if (static_cast<unsigned char>(c) >= 0x80)
        {
            const size_t length = Utf8Character(text, at, codePoint);
            if (length > 0)
            {
                out += "&#" + std::to_string(codePoint) + ";";
                at += length - 1;
                continue;
            }
        }
        switch (c)
        {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
            {
                unsigned char u = static_cast<unsigned char>(c);
                if ((u < 0x20 && c != '\t') || u == 0x7F)
                    out += '?';
                else if (u >= 0x80) // a byte of the cabinet's code page, kept a valid UTF-8 page
                    out += "&#" + std::to_string(u) + ";";
                else
                    out += c;
            }
        }
    }
    return out;
}
