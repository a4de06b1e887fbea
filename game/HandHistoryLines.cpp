/*
 * Turns hand and game records into one-line JSON text and reads that text back. The writers fill
 * an insertion-ordered JSON object and pass it to LineText, which settles the escapes. Reading
 * goes through three gates: KeptEscapes looks at the raw text, KeptValues at the parsed tree, and
 * ParseHistoryValue picks the hand or game reader by the "type" member. The readers fill the
 * caller's record as they go, so a record is whole only when true comes back. Nothing is kept
 * between calls.
 */
#include "game/HandHistoryLines.h"

#include "poker/HandText.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <string>
#include <utility>

namespace
{

using Json = nlohmann::ordered_json;

// Used for reading only: FormatHandLine takes its street names from StreetName, so the two must
// agree or written lines are refused when read back.
const char* const kStreetNames[4] = {"preflop", "flop", "turn", "river"};
// The position is the seat number in the records. SeatPair and GetSeatPair spell the same two
// names as member keys.
const char* const kSeatNames[2] = {"player", "opponent"};
// Positions 0 to 2 are the record's own winner values. Position 3 exists only in the text:
// ParseHand turns it into -1.
const char* const kWinnerNames[4] = {"player", "opponent", "split", "none"};

const char* SeatName(int32_t seat)
{
    // Any seat but 1 is written as "player", so the index can't leave the table.
    return kSeatNames[seat == 1 ? 1 : 0];
}

const char* WinnerName(int32_t winner)
{
    // A winner of -1, or any other value outside 0 to 2, is written as "none".
    return winner >= 0 && winner <= 2 ? kWinnerNames[winner] : kWinnerNames[3];
}

Json SeatPair(const int32_t values[2])
{
    Json pair;
    pair["player"] = values[0];
    pair["opponent"] = values[1];
    return pair;
}

Json CardList(const std::vector<CardCode>& cards)
{
    // Made an array explicitly: a default Json is null, so a hand without board cards would be
    // written as null instead of [], and GetCards refuses null.
    Json list = Json::array();
    for (CardCode card : cards)
        list.push_back(CardText(card));
    return list;
}

// The line as JSON text: compact, text as UTF-8. The library writes five control characters as
// two-letter escapes (\b \t \n \f \r); the history writes every control character as \u00XX, so
// those five are turned back. Outside strings the text holds no backslash, and inside one every
// backslash starts an escape, so each pair is read as one.
std::string LineText(const Json& object)
{
    // Indent -1 gives the compact form, the false leaves UTF-8 text unescaped, and the replace
    // handler puts U+FFFD for bad bytes where the default would throw.
    std::string dumped = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string line;
    // Each escape turned back grows from two characters to six, so the spare 16 bytes cover four
    // of them before the string has to grow.
    line.reserve(dumped.size() + 16);
    for (size_t i = 0; i < dumped.size(); ++i)
    {
        if (dumped[i] != '\\' || i + 1 == dumped.size())
        {
            line += dumped[i];
            continue;
        }
        // Taking both characters at once matters for an escaped backslash followed by a plain n:
        // the pair is copied whole and the n stays a letter, not a line feed.
        char escape = dumped[++i];
        switch (escape)
        {
            case 'b':
                line += "\\u0008";
                break;
            case 't':
                line += "\\u0009";
                break;
            case 'n':
                line += "\\u000a";
                break;
            case 'f':
                line += "\\u000c";
                break;
            case 'r':
                line += "\\u000d";
                break;
            default:
                line += '\\';
                line += escape;
                break;
        }
    }
    return line;
}

// A whole number within 32 bits.
bool GetWhole(const Json& value, int32_t& out)
{
    // True for signed and unsigned integers alike. 5.0 is a float to the parser and is refused.
    if (!value.is_number_integer())
        return false;
    // The parser stores integers without a minus sign as unsigned. They are compared unsigned,
    // because 18446744073709551615 read as int64_t would turn into -1 and pass the range test.
    if (value.is_number_unsigned())
    {
        uint64_t whole = value.get<uint64_t>();
        if (whole > uint64_t(INT32_MAX))
            return false;
        out = static_cast<int32_t>(whole);
        return true;
    }
    int64_t whole = value.get<int64_t>();
    if (whole < INT32_MIN || whole > INT32_MAX)
        return false;
    out = static_cast<int32_t>(whole);
    return true;
}

// Member readers: false when the member is missing or of another kind.
bool GetNumber(const Json& object, const char* key, int32_t& out)
{
    auto member = object.find(key);
    return member != object.end() && GetWhole(*member, out);
}

bool GetBool(const Json& object, const char* key, bool& out)
{
    auto member = object.find(key);
    if (member == object.end() || !member->is_boolean())
        return false;
    out = member->get<bool>();
    return true;
}

bool GetText(const Json& object, const char* key, std::string& out)
{
    auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return false;
    out = member->get<std::string>();
    return true;
}

// The object member `key`, or nullptr when it is missing or not an object.
const Json* GetObject(const Json& object, const char* key)
{
    // The pointer leads into the caller's document and is good only while that document lives
    // unchanged.
    auto member = object.find(key);
    return member != object.end() && member->is_object() ? &*member : nullptr;
}

// Index of `text` in `names`, or -1.
int32_t IndexOf(const std::string& text, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (text == names[i])
            return i;
    return -1;
}

bool GetSeatPair(const Json& object, const char* key, int32_t out[2])
{
    const Json* pair = GetObject(object, key);
    return pair && GetNumber(*pair, "player", out[0]) && GetNumber(*pair, "opponent", out[1]);
}

bool GetCards(const Json& object, const char* key, std::vector<CardCode>& out)
{
    auto list = object.find(key);
    if (list == object.end() || !list->is_array())
        return false;
    // Cleared so that a reused record doesn't keep earlier cards. A bad card further on leaves the
    // ones read before it in the list.
    out.clear();
    for (const Json& item : *list)
    {
        CardCode card = 0;
        if (!item.is_string())
            return false;
        // get_ref avoids a copy but throws on another type, so the string test has to come first.
        const std::string& text = item.get_ref<const std::string&>();
        if (!ParseCardText(text.data(), text.size(), card))
            return false;
        out.push_back(card);
    }
    return true;
}

bool GetBlinds(const Json& object, int32_t out[2])
{
    // The size is checked before indexing, since reading past the end of a const array is
    // undefined.
    auto blinds = object.find("blinds");
    if (blinds == object.end() || !blinds->is_array() || blinds->size() != 2)
        return false;
    return GetWhole((*blinds)[0], out[0]) && GetWhole((*blinds)[1], out[1]);
}

bool ParseAction(const Json& item, SHandAction& action)
{
    std::string street, seat;
    if (!item.is_object() || !GetText(item, "street", street) || !GetText(item, "seat", seat) ||
        !GetText(item, "action", action.action) || !GetNumber(item, "amount", action.amount) ||
        !GetBool(item, "auto", action.automatic))
        return false;
    // Street and seat must be names from the tables, while the action's own text is taken as it
    // stands.
    action.street = IndexOf(street, kStreetNames, 4);
    action.seat = IndexOf(seat, kSeatNames, 2);
    return action.street >= 0 && action.seat >= 0;
}

bool ParseHand(const Json& o, SHandRecord& h)
{
    std::string dealer;
    if (!GetNumber(o, "game", h.game) || !GetNumber(o, "hand", h.hand) || !GetNumber(o, "table", h.table) ||
        !GetText(o, "opponent", h.opponent) || !GetNumber(o, "band", h.band) ||
        !GetText(o, "dealer", dealer) || !GetBool(o, "reshuffled", h.reshuffled) || !GetBlinds(o, h.blinds) ||
        !GetSeatPair(o, "stacks", h.stacks) || !GetSeatPair(o, "stacks_after", h.stacksAfter))
        return false;
    h.dealer = IndexOf(dealer, kSeatNames, 2);
    const Json* cards = GetObject(o, "cards");
    if (h.dealer < 0 || !cards || !GetCards(*cards, "player", h.cards[0]) ||
        !GetCards(*cards, "opponent", h.cards[1]) || !GetCards(*cards, "board", h.board) ||
        !GetCards(*cards, "burn", h.burn))
        return false;
    auto actions = o.find("actions");
    if (actions == o.end() || !actions->is_array())
        return false;
    h.actions.clear();
    for (const Json& item : *actions)
    {
        SHandAction action;
        if (!ParseAction(item, action))
            return false;
        h.actions.push_back(std::move(action));
    }
    const Json* result = GetObject(o, "result");
    std::string winner;
    if (!result || !GetText(*result, "winner", winner) || !GetBool(*result, "showdown", h.showdown) ||
        !GetNumber(*result, "pot", h.pot) || !GetText(*result, "ended", h.ended))
        return false;
    h.winner = IndexOf(winner, kWinnerNames, 4);
    if (h.winner < 0)
        return false;
    // Undoes WinnerName: "none" is found at 3 and becomes -1 again. This has to follow the test
    // above, which takes a negative index as an unknown name.
    if (h.winner == 3)
        h.winner = -1;
    const Json* hands = GetObject(*result, "hands");
    return hands && GetText(*hands, "player", h.hands[0]) && GetText(*hands, "opponent", h.hands[1]);
}

bool ParseGame(const Json& o, SGameRecord& g)
{
    return GetNumber(o, "game", g.game) && GetText(o, "name", g.name) &&
           GetNumber(o, "tables_beaten", g.tablesBeaten) && GetNumber(o, "prize", g.prize) &&
           GetBool(o, "paid", g.paid) && GetNumber(o, "score", g.score) && GetText(o, "ended", g.ended);
}

// The history's lines have only ever held objects, arrays, strings, booleans and whole numbers of
// at most 12 characters, nested at most 8 deep, with the escapes \" \\ \/ \n \t \r and \u0000
// to \u00ff. A line with anything else (null, a fraction, another escape), in a member the format
// uses or not, was never written by the game and is refused, as it always was.
bool KeptEscapes(const std::string& line)
{
    // outside strings a backslash makes the line no JSON at all, so every one starts an escape
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] != '\\')
            continue;
        // Steps onto the escaped character, so the second backslash of a pair isn't taken for the
        // start of another escape.
        if (++i == line.size())
            return false;
        switch (line[i])
        {
            case '"':
            case '\\':
            case '/':
            case 'n':
            case 't':
            case 'r':
                break;
            case 'u':
                if (line.compare(i + 1, 2, "00") != 0)
                    return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

bool KeptValues(const Json& value, int depth)
{
    // The document itself is depth 0, so a value at depth 8 passes and one at 9 is refused, which
    // also bounds the recursion.
    if (depth > 8)
        return false;
    switch (value.type())
    {
        case Json::value_t::object:
        case Json::value_t::array:
            for (const Json& member : value)
                if (!KeptValues(member, depth + 1))
                    return false;
            return true;
        case Json::value_t::string:
        case Json::value_t::boolean:
            return true;
        case Json::value_t::number_integer:
            // The minus sign counts: -99999999999 is 12 characters and passes. This limit covers
            // members no reader asks for; those that are read must also fit 32 bits in GetWhole.
            return std::to_string(value.get<int64_t>()).size() <= 12;
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<uint64_t>()).size() <= 12;
        default:
            return false;
    }
}

bool ParseHistoryValue(const Json& document, SHistoryLine& out)
{
    std::string type;
    if (!document.is_object() || !GetText(document, "type", type))
        return false;
    // Any type but "game" sets this to false, and the last line then refuses everything except
    // "hand".
    out.isGame = type == "game";
    if (out.isGame)
        return ParseGame(document, out.game);
    return type == "hand" && ParseHand(document, out.hand);
}

} // namespace

std::string FormatHandLine(const SHandRecord& h)
{
    // Members are written in the order they are first assigned, so moving an assignment below
    // changes the bytes of the line. The readers look members up by name and don't depend on the
    // order.
    Json o;
    o["type"] = "hand";
    o["game"] = h.game;
    o["hand"] = h.hand;
    o["table"] = h.table;
    o["opponent"] = h.opponent;
    o["band"] = h.band;
    o["dealer"] = SeatName(h.dealer);
    o["reshuffled"] = h.reshuffled;
    o["blinds"] = Json::array({h.blinds[0], h.blinds[1]});
    o["stacks"] = SeatPair(h.stacks);
    Json cards;
    cards["player"] = CardList(h.cards[0]);
    cards["opponent"] = CardList(h.cards[1]);
    cards["board"] = CardList(h.board);
    cards["burn"] = CardList(h.burn);
    o["cards"] = std::move(cards);
    // An explicit array again, so that a hand without actions gives [], which ParseHand requires.
    Json actions = Json::array();
    for (const SHandAction& a : h.actions)
    {
        Json action;
        action["street"] = StreetName(a.street);
        action["seat"] = SeatName(a.seat);
        action["action"] = a.action;
        action["amount"] = a.amount;
        action["auto"] = a.automatic;
        actions.push_back(std::move(action));
    }
    o["actions"] = std::move(actions);
    Json hands;
    hands["player"] = h.hands[0];
    hands["opponent"] = h.hands[1];
    Json result;
    result["winner"] = WinnerName(h.winner);
    result["showdown"] = h.showdown;
    result["pot"] = h.pot;
    result["ended"] = h.ended;
    result["hands"] = std::move(hands);
    o["result"] = std::move(result);
    o["stacks_after"] = SeatPair(h.stacksAfter);
    return LineText(o);
}

std::string FormatGameLine(const SGameRecord& g)
{
    Json o;
    o["type"] = "game";
    o["game"] = g.game;
    o["name"] = g.name;
    o["tables_beaten"] = g.tablesBeaten;
    o["prize"] = g.prize;
    o["paid"] = g.paid;
    o["score"] = g.score;
    o["ended"] = g.ended;
    return LineText(o);
}

bool ParseHistoryLine(const std::string& line, SHistoryLine& out)
{
    // With exceptions off, torn or trailing text gives a discarded value instead of a throw. That
    // is tested first, because KeptEscapes relies on the line being valid JSON.
    Json document = Json::parse(line, nullptr, false);
    return !document.is_discarded() && KeptEscapes(line) && KeptValues(document, 0) &&
           ParseHistoryValue(document, out);
}

bool ReadHandHistory(const std::string& path, std::vector<SHistoryLine>& lines, int32_t* skipped,
                     std::vector<std::string>* raw)
{
    std::vector<Json> values;
    std::vector<std::string> texts;
    int32_t bad = 0;
    // The two vectors are used as pairs, text i belonging to value i. On failure the caller's
    // lines, raw and skipped are left untouched.
    if (!ReadHandHistoryLines(path, values, &bad, &texts))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // A fresh record for each line, so nothing half-read from a refused line reaches the next
        // one.
        SHistoryLine parsed;
        if (!KeptEscapes(texts[i]) || !KeptValues(values[i], 0) || !ParseHistoryValue(values[i], parsed))
        {
            ++bad;
            continue;
        }
        lines.push_back(std::move(parsed));
        // Only accepted lines add their text, so the entries appended to raw match those appended
        // to lines one for one.
        if (raw)
            raw->push_back(std::move(texts[i]));
    }
    // Set, not added to, unlike the two vectors. It joins the count from ReadHandHistoryLines with
    // the refusals here: 1 from there and 2 here give 3.
    if (skipped)
        *skipped = bad;
    return true;
}
