/*
 * Turns finished hands and games into single-line JSON records, appends them to a history file in
 * the engine's variable folder, and reads such files back. Writing goes from a record through a
 * formatter, which builds the text piece by piece, to the append step, which adds the newline and
 * moves a full file aside. Reading splits a file at newlines, parses each non-empty line into a
 * small JSON tree and then copies named fields into a hand or game record, counting the lines it
 * refuses. The formatters and parsers share the name tables and must agree on member names, since
 * a missing or mistyped member rejects the whole line.
 */
#include "poker/HandHistory.h"

#include "app/EngineCore.h"
#include "app/SafeFile.h"
#include "poker/HandText.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

namespace
{

// The position in each table is the code stored in the records, and the text is what stands in the
// file. Reordering or renaming an entry changes how existing history lines are read.
const char* const kStreetNames[4] = {"preflop", "flop", "turn", "river"};
const char* const kSeatNames[2] = {"player", "opponent"};
// Index 2 is a split pot. Index 3 stands for no winner, which records hold as -1, so both
// directions need a conversion: WinnerName when writing and the end of ParseHand when reading.
const char* const kWinnerNames[4] = {"player", "opponent", "split", "none"};

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text)
    {
        // The comparison below needs the unsigned value. Where char is signed, bytes from 0x80 up
        // would be negative, fall below 0x20 and be escaped, whereas here the bytes of UTF-8 text
        // pass through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (u < 0x20)
        {
            // Six characters and the terminator take seven of the eight bytes, as u is below 0x20
            // here.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        }
        else
            out += c;
    }
    out += '"';
}

void AppendNumber(std::string& out, int64_t value)
{
    out += std::to_string(value);
}

void AppendCards(std::string& out, const std::vector<CardCode>& cards)
{
    out += '[';
    for (size_t i = 0; i < cards.size(); ++i)
    {
        if (i)
            out += ',';
        AppendQuoted(out, CardText(cards[i]));
    }
    out += ']';
}

const char* WinnerName(int32_t winner)
{
    // Any code outside 0 to 2, including -1, is written as "none".
    return winner >= 0 && winner <= 2 ? kWinnerNames[winner] : kWinnerNames[3];
}

// A small JSON reader for the history's own lines: objects, arrays, strings, whole numbers and
// booleans.
struct SJson
{
    enum EKind
    {
        // The kind of a value not yet read; a successful ReadValue replaces it with one of the
        // others.
        NONE,
        NUMBER,
        STRING,
        BOOL,
        ARRAY,
        OBJECT,
    } kind = NONE;
    int64_t number = 0;
    bool boolean = false;
    std::string text;
    // A vector of the type still being defined is allowed for std::vector since C++17, and it lets
    // the tree own its children by value.
    std::vector<SJson> items;       // array elements
    // Runs parallel to members: the name at index i belongs to the value at index i, so the two
    // must grow together.
    std::vector<std::string> names; // object members in order: their names
    std::vector<SJson> members;     // and values

    // A linear search in which the first of two equal names wins. On a value that is not an object
    // names is empty, so the result is nullptr and callers may skip a separate kind check. The
    // pointer refers into this node and lasts only while the node is alive and unchanged.
    const SJson* Find(const char* key) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == key)
                return &members[i];
        return nullptr;
    }
};

// Recursive descent with one cursor, pos, that only moves forward. A failed read leaves the cursor
// and the output part way, so a failure has to end the whole parse. The reader keeps a view of the
// source, which must outlive it.
class CJsonReader
{
public:
    explicit CJsonReader(std::string_view source) : text(source) {}

    bool ReadDocument(SJson& out)
    {
        if (!ReadValue(out, 0))
            return false;
        // Blanks may follow the value, such as the carriage return left when a line ending in \r\n
        // is cut at \n. Anything else after it makes the document invalid.
        SkipBlanks();
        return pos == text.size();
    }

private:
    void SkipBlanks()
    {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
    bool Take(char c)
    {
        // Blanks are consumed even when the character then does not match, which is harmless as
        // they carry no meaning between tokens.
        SkipBlanks();
        if (pos < text.size() && text[pos] == c)
        {
            ++pos;
            return true;
        }
        return false;
    }
    bool ReadString(std::string& out)
    {
        // Take skips blanks only ahead of the opening quote; from here on the bytes are read
        // directly, so blanks inside the string are kept.
        if (!Take('"'))
            return false;
        out.clear();
        while (pos < text.size())
        {
            char c = text[pos++];
            if (c == '"')
                return true;
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (pos >= text.size())
                return false;
            char e = text[pos++];
            switch (e)
            {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'u':
                {
                    if (pos + 4 > text.size())
                        return false;
                    std::string hex(text.substr(pos, 4));
                    char* end = nullptr;
                    // The end pointer must lie past all four characters: "00g1" stops at the g and
                    // is refused.
                    long code = std::strtol(hex.c_str(), &end, 16);
                    if (end != hex.c_str() + 4 || code > 0xFF)
                        return false; // the writer escapes control characters only
                    out += static_cast<char>(code);
                    pos += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ran out before the closing quote, as in a line cut off in the middle of a
        // string.
        return false;
    }
    bool ReadValue(SJson& out, int depth)
    {
        // Bounds the recursion, so deeply nested input cannot exhaust the stack. A hand line needs
        // depth 3: document 0, actions array 1, one action 2, its fields 3.
        if (depth > 8)
            return false;
        SkipBlanks();
        if (pos >= text.size())
            return false;
        char c = text[pos];
        if (c == '{')
        {
            ++pos;
            out.kind = SJson::OBJECT;
            // The empty object is handled first because the loop below insists on at least one
            // member. For the same reason a comma right before the closing brace is refused.
            if (Take('}'))
                return true;
            do
            {
                std::string key;
                SJson value;
                if (!ReadString(key) || !Take(':') || !ReadValue(value, depth + 1))
                    return false;
                // Name and value are added only after both were read, which keeps the two lists
                // the same length.
                out.names.push_back(std::move(key));
                out.members.push_back(std::move(value));
            } while (Take(','));
            return Take('}');
        }
        if (c == '[')
        {
            ++pos;
            out.kind = SJson::ARRAY;
            // Empty arrays are normal here: AppendCards writes [] for a hand that ended before any
            // board card.
            if (Take(']'))
                return true;
            do
            {
                SJson value;
                if (!ReadValue(value, depth + 1))
                    return false;
                out.items.push_back(std::move(value));
            } while (Take(','));
            return Take(']');
        }
        if (c == '"')
        {
            out.kind = SJson::STRING;
            return ReadString(out.text);
        }
        if (text.substr(pos, 4) == "true" || text.substr(pos, 5) == "false")
        {
            out.kind = SJson::BOOL;
            out.boolean = text[pos] == 't';
            pos += out.boolean ? 4 : 5;
            return true;
        }
        // Anything else must be a whole number. For "1.5" this reads 1 and leaves the point, on
        // which the caller's search for a comma or closing bracket then fails.
        size_t start = pos;
        if (pos < text.size() && text[pos] == '-')
            ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        // Refuses no characters at all, a lone minus, and more than 12 characters with the sign
        // counted, so the conversion below cannot overflow 64 bits.
        if (pos == start || pos - start > 12 || (pos == start + 1 && text[start] == '-'))
            return false;
        out.kind = SJson::NUMBER;
        out.number = std::strtoll(std::string(text.substr(start, pos - start)).c_str(), nullptr, 10);
        return true;
    }

    std::string_view text;
    size_t pos = 0;
};

// Field readers: false when the member is missing or of another kind.
bool GetNumber(const SJson& object, const char* key, int32_t& out)
{
    const SJson* v = object.Find(key);
    // The reader lets through numbers wider than 32 bits, such as 3000000000; they are refused
    // here, before the narrowing cast could change them.
    if (!v || v->kind != SJson::NUMBER || v->number < INT32_MIN || v->number > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v->number);
    return true;
}
bool GetBool(const SJson& object, const char* key, bool& out)
{
    const SJson* v = object.Find(key);
    if (!v || v->kind != SJson::BOOL)
        return false;
    out = v->boolean;
    return true;
}
bool GetText(const SJson& object, const char* key, std::string& out)
{
    const SJson* v = object.Find(key);
    if (!v || v->kind != SJson::STRING)
        return false;
    out = v->text;
    return true;
}
// Index of `text` in `names`, or -1.
int32_t IndexOf(const std::string& text, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (text == names[i])
            return i;
    return -1;
}
bool GetSeatPair(const SJson& object, const char* key, int32_t out[2])
{
    const SJson* v = object.Find(key);
    return v && v->kind == SJson::OBJECT && GetNumber(*v, "player", out[0]) &&
           GetNumber(*v, "opponent", out[1]);
}
bool GetCards(const SJson* list, std::vector<CardCode>& out)
{
    // Accepts a null list, so callers can pass the result of Find straight in.
    if (!list || list->kind != SJson::ARRAY)
        return false;
    out.clear();
    for (const SJson& item : list->items)
    {
        CardCode card = 0;
        if (item.kind != SJson::STRING || !ParseCardText(item.text.data(), item.text.size(), card))
            return false;
        out.push_back(card);
    }
    return true;
}

// Fills the record as it goes, so after false it may hold a mixture of new and old fields and must
// not be used. Members are looked up by name: their order does not matter and unknown ones are
// ignored.
bool ParseHand(const SJson& o, SHandRecord& h)
{
    std::string dealer;
    const SJson* blinds = o.Find("blinds");
    // The order of the tests matters: blinds is checked for null, then for being an array of two,
    // before its elements are touched.
    if (!GetNumber(o, "game", h.game) || !GetNumber(o, "hand", h.hand) || !GetNumber(o, "table", h.table) ||
        !GetText(o, "opponent", h.opponent) || !GetNumber(o, "band", h.band) ||
        !GetText(o, "dealer", dealer) || !GetBool(o, "reshuffled", h.reshuffled) || !blinds ||
        blinds->kind != SJson::ARRAY || blinds->items.size() != 2 || blinds->items[0].kind != SJson::NUMBER ||
        blinds->items[1].kind != SJson::NUMBER || !GetSeatPair(o, "stacks", h.stacks) ||
        !GetSeatPair(o, "stacks_after", h.stacksAfter))
        return false;
    h.dealer = IndexOf(dealer, kSeatNames, 2);
    h.blinds[0] = static_cast<int32_t>(blinds->items[0].number);
    h.blinds[1] = static_cast<int32_t>(blinds->items[1].number);
    const SJson* cards = o.Find("cards");
    // IndexOf gives -1 for an unknown dealer name, which is caught here together with the card
    // lists.
    if (h.dealer < 0 || !cards || !GetCards(cards->Find("player"), h.cards[0]) ||
        !GetCards(cards->Find("opponent"), h.cards[1]) || !GetCards(cards->Find("board"), h.board) ||
        !GetCards(cards->Find("burn"), h.burn))
        return false;
    const SJson* actions = o.Find("actions");
    if (!actions || actions->kind != SJson::ARRAY)
        return false;
    h.actions.clear();
    for (const SJson& a : actions->items)
    {
        SHandAction action;
        std::string street, seat;
        if (!GetText(a, "street", street) || !GetText(a, "seat", seat) ||
            !GetText(a, "action", action.action) || !GetNumber(a, "amount", action.amount) ||
            !GetBool(a, "auto", action.automatic))
            return false;
        action.street = IndexOf(street, kStreetNames, 4);
        action.seat = IndexOf(seat, kSeatNames, 2);
        // One action with an unknown street or seat rejects the whole hand, not just that action.
        if (action.street < 0 || action.seat < 0)
            return false;
        h.actions.push_back(std::move(action));
    }
    const SJson* result = o.Find("result");
    std::string winner;
    if (!result || !GetText(*result, "winner", winner) || !GetBool(*result, "showdown", h.showdown) ||
        !GetNumber(*result, "pot", h.pot) || !GetText(*result, "ended", h.ended))
        return false;
    h.winner = IndexOf(winner, kWinnerNames, 4);
    if (h.winner < 0)
        return false;
    // Turns the table index of "none" back into the -1 that records use.
    if (h.winner == 3)
        h.winner = -1;
    const SJson* hands = result->Find("hands");
    return hands && GetText(*hands, "player", h.hands[0]) && GetText(*hands, "opponent", h.hands[1]);
}

bool ParseGame(const SJson& o, SGameRecord& g)
{
    return GetNumber(o, "game", g.game) && GetText(o, "name", g.name) &&
           GetNumber(o, "tables_beaten", g.tablesBeaten) && GetNumber(o, "prize", g.prize) &&
           GetBool(o, "paid", g.paid) && GetNumber(o, "score", g.score) && GetText(o, "ended", g.ended);
}

} // namespace

// Gives an empty string for a street outside 0 to 3. ParseHand does not accept that as a street
// name.
const char* StreetName(int32_t street)
{
    return street >= 0 && street < 4 ? kStreetNames[street] : "";
}

int32_t ChipsWon(const SHandRecord& hand, int32_t seat)
{
    // Halving rounds down, so seat 0 gets the smaller part and the other seat the remainder, and
    // no chip is lost: a pot of 25 gives 12 and 13.
    if (hand.winner == 2)
        return seat == 0 ? hand.pot / 2 : hand.pot - hand.pot / 2;
    return hand.winner == seat ? hand.pot : 0;
}

// Returns the record without a newline, which AppendHandHistory adds. Member names must match
// those ParseHand asks for.
std::string FormatHandLine(const SHandRecord& h)
{
    std::string out;
    // Only an estimate to avoid repeated reallocation; the string still grows if the text is
    // longer.
    out.reserve(512 + 80 * h.actions.size());
    out += "{\"type\":\"hand\",\"game\":";
    AppendNumber(out, h.game);
    out += ",\"hand\":";
    AppendNumber(out, h.hand);
    out += ",\"table\":";
    AppendNumber(out, h.table);
    out += ",\"opponent\":";
    AppendQuoted(out, h.opponent);
    out += ",\"band\":";
    AppendNumber(out, h.band);
    out += ",\"dealer\":";
    AppendQuoted(out, kSeatNames[h.dealer == 1 ? 1 : 0]);
    out += ",\"reshuffled\":";
    out += h.reshuffled ? "true" : "false";
    out += ",\"blinds\":[";
    AppendNumber(out, h.blinds[0]);
    out += ',';
    AppendNumber(out, h.blinds[1]);
    out += "],\"stacks\":{\"player\":";
    AppendNumber(out, h.stacks[0]);
    out += ",\"opponent\":";
    AppendNumber(out, h.stacks[1]);
    out += "},\"cards\":{\"player\":";
    AppendCards(out, h.cards[0]);
    out += ",\"opponent\":";
    AppendCards(out, h.cards[1]);
    out += ",\"board\":";
    AppendCards(out, h.board);
    out += ",\"burn\":";
    AppendCards(out, h.burn);
    out += "},\"actions\":[";
    for (size_t i = 0; i < h.actions.size(); ++i)
    {
        const SHandAction& a = h.actions[i];
        out += i ? ",{\"street\":" : "{\"street\":";
        AppendQuoted(out, StreetName(a.street));
        out += ",\"seat\":";
        AppendQuoted(out, kSeatNames[a.seat == 1 ? 1 : 0]);
        out += ",\"action\":";
        AppendQuoted(out, a.action);
        out += ",\"amount\":";
        AppendNumber(out, a.amount);
        out += ",\"auto\":";
        out += a.automatic ? "true}" : "false}";
    }
    out += "],\"result\":{\"winner\":";
    AppendQuoted(out, WinnerName(h.winner));
    out += ",\"showdown\":";
    out += h.showdown ? "true" : "false";
    out += ",\"pot\":";
    AppendNumber(out, h.pot);
    out += ",\"ended\":";
    AppendQuoted(out, h.ended);
    out += ",\"hands\":{\"player\":";
    AppendQuoted(out, h.hands[0]);
    out += ",\"opponent\":";
    AppendQuoted(out, h.hands[1]);
    // The first two braces close hands and then result, so stacks_after is a member of the
    // document itself, where ParseHand looks for it.
    out += "}},\"stacks_after\":{\"player\":";
    AppendNumber(out, h.stacksAfter[0]);
    out += ",\"opponent\":";
    AppendNumber(out, h.stacksAfter[1]);
    out += "}}";
    return out;
}

std::string FormatGameLine(const SGameRecord& g)
{
    std::string out = "{\"type\":\"game\",\"game\":";
    AppendNumber(out, g.game);
    out += ",\"name\":";
    AppendQuoted(out, g.name);
    out += ",\"tables_beaten\":";
    AppendNumber(out, g.tablesBeaten);
    out += ",\"prize\":";
    AppendNumber(out, g.prize);
    out += ",\"paid\":";
    out += g.paid ? "true" : "false";
    out += ",\"score\":";
    AppendNumber(out, g.score);
    out += ",\"ended\":";
    AppendQuoted(out, g.ended);
    out += '}';
    return out;
}

// The type member decides which of the two records is filled; the other is left as it was. An
// unknown type gives false, and out may then be partly written.
bool ParseHistoryLine(const std::string& line, SHistoryLine& out)
{
    SJson document;
    std::string type;
    if (!CJsonReader(line).ReadDocument(document) || document.kind != SJson::OBJECT ||
        !GetText(document, "type", type))
        return false;
    out.isGame = type == "game";
    if (out.isGame)
        return ParseGame(document, out.game);
    return type == "hand" && ParseHand(document, out.hand);
}

// Adds to lines and raw without clearing them, so several files can be read into the same lists.
// An entry of raw matches the entry of lines at the same index if both started at equal length.
// When the file cannot be read, skipped is not written.
bool ReadHandHistory(const std::string& path, std::vector<SHistoryLine>& lines, int32_t* skipped,
                     std::vector<std::string>* raw)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    int32_t bad = 0;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = start;
        // The end of the data also ends a line, so a last record without its newline is still
        // tried.
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end));
        // Empty lines are passed over and do not count as skipped.
        if (!line.empty())
        {
            SHistoryLine parsed;
            if (ParseHistoryLine(line, parsed))
            {
                lines.push_back(std::move(parsed));
                // The text is moved only after parsing; the parsed record holds its own copies of
                // the strings.
                if (raw)
                    raw->push_back(std::move(line));
            }
            else
                ++bad;
        }
        start = end + 1;
    }
    if (skipped)
        *skipped = bad;
    return true;
}

std::string HandHistoryPath()
{
    return engineCore.GetVariableFolder() + "/HandHistory.jsonl";
}

std::string OlderHandHistoryPath()
{
    return engineCore.GetVariableFolder() + "/HandHistory.1.jsonl";
}

// Expects one record without a newline, as the two formatters produce it.
bool AppendHandHistory(const std::string& line)
{
    std::string path = HandHistoryPath();
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path, error);
    // The error test comes first because file_size returns the largest possible value on failure,
    // for instance when no file exists yet, and adding to that would wrap. The 1 is the newline; a
    // file that ends exactly at the limit stays in place. The rename replaces an earlier older
    // file, so just one older generation is kept.
    if (!error && size + line.size() + 1 > kHandHistoryLimit)
        std::filesystem::rename(path, OlderHandHistoryPath(), error);
    std::string text = line + '\n';
    // The size was taken before the rename, so the second half of the test is false once the file
    // has been moved aside, and a new file does not begin with an empty line. A size above zero is
    // needed to step back one byte from the end.
    if (!error && size > 0 && size + line.size() + 1 <= kHandHistoryLimit)
    {
        // a line torn by a power cut is closed first, so that it does not swallow this one
        FILE* file = std::fopen(path.c_str(), "rb");
        // The extra newline leaves the torn text on a line of its own, where ReadHandHistory
        // counts it as skipped if it does not parse, and the new record starts on a fresh line.
        if (file && std::fseek(file, -1, SEEK_END) == 0 && std::fgetc(file) != '\n')
            text.insert(text.begin(), '\n');
        if (file)
            std::fclose(file);
    }
    if (AppendFileDurably(path, text.data(), text.size()))
        return true;
    engineCore.LogError("HandHistory", "Unable to append to %s", path.c_str());
    return false;
}
