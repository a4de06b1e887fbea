// Text for the operators' pages (the payout lab's report and the cabinet's page): what a page
// shows of a text read from a file or typed by a player, made safe for HTML.
//
// Used by tools/sim's report page and tidewick-admin report.
#pragma once

#include <string>

// Text made safe for HTML content and attribute values: the five markup characters as entities,
// control characters (which a page may not carry) as '?'. The JSON files hold UTF-8 and the binary
// ones bytes of the cabinet's single-byte code page: a whole UTF-8 character becomes a character
// reference to itself, any other byte above 127 a reference to that code page's character, so the
// page stays valid UTF-8 whatever the file held.
std::string HtmlText(const std::string& text);
