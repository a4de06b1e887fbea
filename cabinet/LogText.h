// Outside text (a platform's reply, a name read from a file) as it may go into the error log:
// control characters are written as escapes, so the text can neither forge nor break log lines.
#pragma once

#include <string>

std::string PrintableForLog(const std::string& text);
