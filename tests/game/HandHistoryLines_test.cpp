// The hand history's lines: the bytes of every line stay those of the kept sample (written by the
// hand-made formatter this one replaced, from the same random records), every line reads back to
// a record that writes the same bytes, and anything short of a whole line of the format is refused.
#include "game/HandHistoryLines.h"
#include "poker/HandText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <random>

namespace
{

using Json = nlohmann::ordered_json;

// Random records from a fixed seed. Picks use the engine's raw 32-bit output, whose sequence the
// C++ standard fixes, so the same records come on every compiler.
class CRecordMaker
{
public:
    // The engine's state is the only thing that links one record to the next. A draw added,
    // dropped or moved anywhere in these methods shifts every record that follows, and the kept
    // sample no longer matches.
    explicit CRecordMaker(uint32_t seed) : random(seed) {}

    // Gives 0 to count - 1, so Below(5) picks one of 0, 1, 2, 3, 4. The count must not be zero,
    // since it is the divisor. Each call uses up exactly one draw.
    uint32_t Below(uint32_t count) { return random() % count; }

    // One number in five is an edge value, one in five is anything that fits 32 bits, and the
    // other three lie between -10000 and 10000.
    int32_t Number()
    {
        switch (Below(5))
        {
            case 0:
            {
                const int32_t edges[] = {INT32_MIN, INT32_MAX, 0, -1, 1};
                return edges[Below(5)];
            }
            case 1:
                // The upper half of the unsigned range turns negative here: 4294967295 becomes -1.
                return static_cast<int32_t>(random());
            default:
                // Below(20001) gives 0 to 20000, so the ends are -10000 and 10000, both included.
                return static_cast<int32_t>(Below(20001)) - 10000;
        }
    }

    // Quotes, backslashes, every control byte, DEL, and non-ASCII characters of every UTF-8 length.
    std::string Text()
    {
        std::string text;
        // The length is drawn once, before the first piece: 0 to 12 characters, so empty text
        // comes up as well. Bytes can be more than that, as one character takes up to four.
        for (uint32_t n = Below(13); n > 0; --n)
        {
            switch (Below(6))
            {
                case 0:
                    // 0x20 to 0x7E, the printable ASCII characters. The quote and the backslash
                    // can come from here too, but the next case makes them frequent.
                    text += static_cast<char>(0x20 + Below(0x5F));
                    break;
                case 1:
                    text += Below(2) ? '"' : '\\';
                    break;
                case 2:
                {
                    // 0 to 31 are the control bytes themselves, and 32 stands in for DEL. A zero
                    // byte is possible; it is added as a character, so it does not end the string.
                    uint32_t c = Below(33);
                    text += static_cast<char>(c == 32 ? 0x7F : c);
                    break;
                }
                case 3:
                    // 0x80 to 0x7FF, the characters that take two bytes.
                    AppendUtf8(text, 0x80 + Below(0x800 - 0x80));
                    break;
                case 4:
                {
                    // The range is drawn 0x800 short, the size of the surrogate gap, and values
                    // from 0xD800 up are moved past it. A draw of 0xD800 becomes 0xE000 and the
                    // highest, 0xF7FF, becomes 0xFFFF.
                    uint32_t c = 0x800 + Below(0x10000 - 0x800 - 0x800);
                    AppendUtf8(text, c >= 0xD800 ? c + 0x800 : c); // no surrogate halves
                    break;
                }
                default:
                    // 0x10000 to 0x10FFFF, the four-byte characters up to the last one Unicode
                    // has.
                    AppendUtf8(text, 0x10000 + Below(0x110000 - 0x10000));
                    break;
            }
        }
        return text;
    }

    std::vector<CardCode> Cards()
    {
        std::vector<CardCode> cards;
        // None to five cards, with no check for duplicates: these records test the format, not the
        // rules of poker.
        for (uint32_t n = Below(6); n > 0; --n)
            cards.push_back(MakeCard(static_cast<int32_t>(Below(4)), static_cast<int32_t>(Below(13))));
        return cards;
    }

    // Fields are drawn independently, so stacks, pot and winner need not agree with each other.
    // The order of the statements is the order of the draws and has to stay as it is.
    SHandRecord Hand()
    {
        SHandRecord h;
        h.game = Number();
        h.hand = Number();
        h.table = Number();
        h.opponent = Text();
        h.band = Number();
        // now and then a seat or winner outside the names: the formatter writes its nearest name
        h.dealer = Below(8) ? static_cast<int32_t>(Below(2)) : Number();
        h.reshuffled = Below(2);
        h.blinds[0] = Number();
        h.blinds[1] = Number();
        h.stacks[0] = Number();
        h.stacks[1] = Number();
        h.cards[0] = Cards();
        h.cards[1] = Cards();
        h.board = Cards();
        h.burn = Cards();
        // None to eleven actions, so the empty list is covered as well.
        for (uint32_t n = Below(12); n > 0; --n)
        {
            SHandAction a;
            a.street = static_cast<int32_t>(Below(4));
            a.seat = Below(8) ? static_cast<int32_t>(Below(2)) : Number();
            const char* const names[] = {"SB", "BB", "RAISE", "CHECK", "FOLD", "ALL IN", "CALL", "BET"};
            // Three times in four a name from the list, otherwise random text, which puts the
            // action through the same escaping as a name.
            a.action = Below(4) ? names[Below(8)] : Text();
            a.amount = Number();
            a.automatic = Below(2);
            h.actions.push_back(a);
        }
        // Seven times in eight one of -1, 0, 1 and 2, otherwise any number.
        h.winner = Below(8) ? static_cast<int32_t>(Below(4)) - 1 : Number();
        h.showdown = Below(2);
        h.pot = Number();
        h.ended = Text();
        h.hands[0] = Text();
        h.hands[1] = Text();
        h.stacksAfter[0] = Number();
        h.stacksAfter[1] = Number();
        return h;
    }

    SGameRecord Game()
    {
        SGameRecord g;
        g.game = Number();
        g.name = Text();
        g.tablesBeaten = Number();
        g.prize = Number();
        g.paid = Below(2);
        g.score = Number();
        g.ended = Text();
        return g;
    }

private:
    // Writes the lead byte for the length, then the middle bytes, six bits each. The character
    // must be 0x80 or more, because ASCII would come out as two bytes; the callers add ASCII
    // directly. Example: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    static void AppendUtf8(std::string& text, uint32_t c)
    {
        if (c < 0x800)
        {
            text += static_cast<char>(0xC0 | (c >> 6));
        }
        else if (c < 0x10000)
        {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        else
        {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        // The lowest six bits close the sequence in all three lengths.
        text += static_cast<char>(0x80 | (c & 0x3F));
    }

    std::mt19937 random;
};

// The seed and the two counts belong to the fixture file: changing one of them means the file has
// to be written anew.
const uint32_t kSampleSeed = 20270104;
const int kSampleHands = 300;
const int kSampleGames = 100;

// The records of the kept sample, in its order: the hands, then the games.
std::vector<std::string> FormatSampleRecords()
{
    // One maker serves both loops, so the games begin at the draw where the last hand stopped.
    // Another number of hands would change every game too.
    CRecordMaker maker(kSampleSeed);
    std::vector<std::string> lines;
    for (int i = 0; i < kSampleHands; ++i)
        lines.push_back(FormatHandLine(maker.Hand()));
    for (int i = 0; i < kSampleGames; ++i)
        lines.push_back(FormatGameLine(maker.Game()));
    return lines;
}

std::string SamplePath()
{
    return std::string(TIDEWICK_SOURCE_DIR) + "/tests/game/fixtures/HandHistoryLines.jsonl";
}

std::vector<std::string> ReadSample()
{
    // Binary mode keeps line endings as they are in the file, since the comparison is byte for
    // byte. A file that cannot be opened gives an empty list, which the caller's size check
    // reports together with the path.
    std::ifstream file(SamplePath(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// A text that does not parse fails the running test, but the list still grows by one entry.
std::vector<CardCode> Cards(std::initializer_list<const char*> texts)
{
    std::vector<CardCode> cards;
    for (const char* text : texts)
    {
        CardCode card = 0;
        EXPECT_TRUE(ParseCardText(text, std::strlen(text), card));
        cards.push_back(card);
    }
    return cards;
}

// Unlike the random records, this hand adds up: the stacks hold 3000 + 3400 = 6400 before it and
// 2200 + 4200 = 6400 after it.
SHandRecord SampleHand()
{
    SHandRecord h;
    h.game = 12;
    h.hand = 3;
    h.table = 1;
    h.opponent = "JAWS";
    h.band = 4;
    h.dealer = 1;
    h.reshuffled = true;
    h.blinds[0] = 200;
    h.blinds[1] = 400;
    h.stacks[0] = 3000;
    h.stacks[1] = 3400;
    h.cards[0] = Cards({"As", "Kd"});
    h.cards[1] = Cards({"7c", "7d"});
    h.board = Cards({"2h", "7h", "Ts", "Qc"});
    h.burn = Cards({"3c", "4d"});
    // The amounts sum to the pot: 200 + 400 + 200 + 0 + 400 + 2600 - 400 = 3400. Tests look up
    // entries 3 (automatic) and 6 (the negative amount) by position, so further actions belong at
    // the end.
    h.actions = {{STREET_PREFLOP, 1, "SB", 200, false},   {STREET_PREFLOP, 0, "BB", 400, false},
                 {STREET_PREFLOP, 1, "CALL", 200, false}, {STREET_PREFLOP, 0, "CHECK", 0, true},
                 {STREET_FLOP, 0, "BET", 400, false},     {STREET_FLOP, 1, "ALL IN", 2600, false},
                 {STREET_FLOP, 0, "CALL", -400, false}};
    h.winner = 1;
    h.showdown = true;
    h.pot = 3400;
    h.ended = "showdown";
    h.hands[0] = "High Card";
    h.hands[1] = "3 of a Kind";
    h.stacksAfter[0] = 2200;
    h.stacksAfter[1] = 4200;
    return h;
}

std::string Reformat(const SHistoryLine& parsed)
{
    return parsed.isGame ? FormatGameLine(parsed.game) : FormatHandLine(parsed.hand);
}

} // namespace

TEST(HandHistoryLines, WriteTheKeptBytesAndReadThemBack)
{
    std::vector<std::string> kept = ReadSample();
    std::vector<std::string> written = FormatSampleRecords();
    // Must stop the test when it fails, because the loop runs over one list and indexes the other.
    ASSERT_EQ(kept.size(), written.size()) << SamplePath();
    for (size_t i = 0; i < kept.size(); ++i)
    {
        // Stops at the first difference: after a shifted draw every later record would differ as
        // well.
        ASSERT_EQ(written[i], kept[i]) << "record " << i;
        SHistoryLine parsed;
        ASSERT_TRUE(ParseHistoryLine(kept[i], parsed)) << "record " << i << ": " << kept[i];
        // Records 0 to 299 are hands, and games start at 300.
        EXPECT_EQ(parsed.isGame, i >= size_t(kSampleHands)) << i;
        // Compares bytes, not fields. A seat outside the names was written as its nearest name, so
        // the number that reads back can differ from the one drawn while the line stays the same.
        EXPECT_EQ(Reformat(parsed), kept[i]) << "record " << i;
    }
}

TEST(HandHistoryLines, ReadBackFieldByField)
{
    SGameRecord game{12, "O'\"Brien\\\t\xC3\xA9", 3, 100, true, 26800, "lost"};
    std::string line = FormatGameLine(game);
    EXPECT_EQ(
        line,
        "{\"type\":\"game\",\"game\":12,\"name\":\"O'\\\"Brien\\\\\\u0009\xC3\xA9\",\"tables_beaten\":3,"
        "\"prize\":100,\"paid\":true,\"score\":26800,\"ended\":\"lost\"}");
    SHistoryLine back;
    ASSERT_TRUE(ParseHistoryLine(line, back));
    ASSERT_TRUE(back.isGame);
    EXPECT_EQ(back.game.game, 12);
    EXPECT_EQ(back.game.name, game.name);
    EXPECT_EQ(back.game.tablesBeaten, 3);
    EXPECT_EQ(back.game.prize, 100);
    EXPECT_TRUE(back.game.paid);
    EXPECT_EQ(back.game.score, 26800);
    EXPECT_EQ(back.game.ended, "lost");

    SHandRecord hand;
    hand.dealer = 1;
    // The lowest and the highest suit and rank that the record maker draws.
    hand.cards[0] = {MakeCard(0, 0), MakeCard(3, 12)};
    hand.actions = {{STREET_TURN, 1, "CALL", -400, true}};
    hand.winner = -1;
    ASSERT_TRUE(ParseHistoryLine(FormatHandLine(hand), back));
    // The same variable held a game a moment ago, so this also shows that parsing a hand resets
    // the flag.
    ASSERT_FALSE(back.isGame);
    EXPECT_EQ(back.hand.dealer, 1);
    EXPECT_EQ(back.hand.cards[0], hand.cards[0]);
    ASSERT_EQ(back.hand.actions.size(), 1u);
    EXPECT_EQ(back.hand.actions[0].street, STREET_TURN);
    EXPECT_EQ(back.hand.actions[0].seat, 1);
    EXPECT_EQ(back.hand.actions[0].amount, -400);
    EXPECT_TRUE(back.hand.actions[0].automatic);
    EXPECT_EQ(back.hand.winner, -1);
}

// A line cut anywhere, a member missing or of another kind, a name outside the format, anything
// around the object: refused.
TEST(HandHistoryLines, RefuseWhatIsNotAWholeLineOfTheFormat)
{
    // This seed is not tied to the fixture file.
    CRecordMaker maker(7);
    SHandRecord hand = maker.Hand();
    // Random lists may be empty and random seats may be odd, so these fields are set by hand. One
    // card and one action make sure that paths such as /cards/player/0 and /actions/0/street exist
    // for the changes further down.
    hand.dealer = 0;
    hand.winner = 1;
    hand.cards[0] = {MakeCard(1, 4)};
    hand.actions = {{STREET_FLOP, 0, "BET", 50, false}};
    const std::string lines[] = {FormatHandLine(hand), FormatGameLine(maker.Game())};
    SHistoryLine out;
    for (const std::string& line : lines)
    {
        // The untouched line has to pass first, otherwise the refusals below would prove nothing.
        ASSERT_TRUE(ParseHistoryLine(line, out)) << line;
        // Starts with the empty string and ends one byte short of the whole line.
        for (size_t cut = 0; cut < line.size(); ++cut)
            EXPECT_FALSE(ParseHistoryLine(line.substr(0, cut), out)) << line.substr(0, cut);
        EXPECT_FALSE(ParseHistoryLine(line + "x", out));
        EXPECT_FALSE(ParseHistoryLine(line + line, out));
        EXPECT_FALSE(ParseHistoryLine("[" + line + "]", out));

        // every member, at every depth, taken away or given a value of another kind
        std::vector<Json::json_pointer> members;
        Json document = Json::parse(line);
        // Flattening lists a path for each leaf, and the walk to the parents adds the containers:
        // /actions/0/street also yields /actions. Paths ending in an index, such as /actions/0,
        // are left out, because a list may have any length while a named member may not be
        // missing. Parents shared by several leaves are added once.
        Json flat = document.flatten();
        for (auto& [path, value] : flat.items())
            for (Json::json_pointer at(path); !at.empty(); at = at.parent_pointer())
                if (at.back().find_first_not_of("0123456789") != std::string::npos &&
                    std::find(members.begin(), members.end(), at) == members.end())
                    members.push_back(at);
        // Guards against a loop over nothing; even the game line has eight members.
        ASSERT_GT(members.size(), 6u);
        for (const Json::json_pointer& at : members)
        {
            Json without = document;
            without[at.parent_pointer()].erase(at.back());
            EXPECT_FALSE(ParseHistoryLine(without.dump(), out)) << "without " << at.to_string();
            const Json& value = document[at];
            // The replacements are close to the real thing: the text "true" for a boolean, and
            // true for a number, which a lenient reader could take as 1.
            Json other = value.is_string() ? Json(1) : value.is_boolean() ? Json("true") : Json(true);
            if (value.is_object() || value.is_array())
                other = Json("x");
            Json changed = document;
            changed[at] = other;
            EXPECT_FALSE(ParseHistoryLine(changed.dump(), out)) << at.to_string() << " = " << other.dump();
        }
    }

    // names outside the format, numbers that are not whole or past 32 bits
    const std::pair<const char*, Json> changes[] = {
        {"/type", "round"},
        {"/dealer", "nobody"},
        {"/actions/0/street", "dawn"},
        {"/actions/0/street", ""},
        {"/actions/0/seat", "me"},
        {"/result/winner", "both"},
        {"/cards/player/0", "Zz"},
        {"/cards/board", {1}},
        {"/blinds", {1, 2, 3}},
        {"/blinds", {1}},
        {"/game", 1.5},
        {"/game", 4294967296LL},
        {"/stacks/player", -2147483649LL},
        {"/actions/0/amount", 1e3},
    };
    // The paths are those of a hand. 4294967296 is 2 to the 32nd, whose low 32 bits are zero, so
    // cutting it down would hide the overflow; -2147483649 is one below the smallest 32-bit value.
    // 1e3 is whole, but as a floating-point value it is dumped as 1000.0 and is refused for its
    // form.
    Json document = Json::parse(lines[0]);
    for (const auto& [where, value] : changes)
    {
        // A fresh copy each time, so that one change never hides behind another.
        Json changed = document;
        changed[Json::json_pointer(where)] = value;
        EXPECT_FALSE(ParseHistoryLine(changed.dump(), out)) << where << " = " << value.dump();
    }

    // JSON the game never wrote, even in a member the format does not use: null, fractions, numbers
    // longer than 12 characters, nesting deeper than 8, escapes other than \" \\ \/ \n \t \r \u00XX
    const std::string game = lines[1].substr(0, lines[1].size() - 1);
    for (const char* member : {"\"x\":null", "\"x\":1.5", "\"x\":1234567890123", "\"x\":[[[[[[[[1]]]]]]]]",
                               "\"x\":\"\\b\"", "\"x\":\"\\f\"", "\"x\":\"\\u0100\""})
        EXPECT_FALSE(ParseHistoryLine(game + "," + member + "}", out)) << member;
    // The closest forms that still pass, each next to a refused one above: twelve digits against
    // thirteen, and seven brackets, which with the object around them make a depth of 8, against
    // eight brackets, which make 9. An unknown member is no reason to refuse a line.
    for (const char* member : {"\"x\":123456789012", "\"x\":[[[[[[[1]]]]]]]", "\"x\":\"\\n\\/\\u00ff\""})
        EXPECT_TRUE(ParseHistoryLine(game + "," + member + "}", out)) << member;
}

TEST(HandHistoryLines, LinesReadBackAsWritten)
{
    SHandRecord hand = SampleHand();
    std::string line = FormatHandLine(hand);
    // The file holds one record per line, so a newline inside a record would split it in two.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_NE(line.find("\"cards\":{\"player\":[\"As\",\"Kd\"]"), std::string::npos) << line;
    SHistoryLine back;
    ASSERT_TRUE(ParseHistoryLine(line, back)) << line;
    ASSERT_FALSE(back.isGame);
    EXPECT_EQ(FormatHandLine(back.hand), line);
    EXPECT_EQ(back.hand.actions[6].amount, -400);
    EXPECT_TRUE(back.hand.actions[3].automatic);

    SGameRecord game{12, "O'\"Brien\\\t", 3, 100, true, 26800, "lost"};
    std::string gameLine = FormatGameLine(game);
    ASSERT_TRUE(ParseHistoryLine(gameLine, back)) << gameLine;
    ASSERT_TRUE(back.isGame);
    EXPECT_EQ(back.game.name, game.name);
    EXPECT_EQ(FormatGameLine(back.game), gameLine);

    // anything short of a whole line of the format is refused
    for (size_t cut : {size_t(1), line.size() / 2, line.size() - 1})
        EXPECT_FALSE(ParseHistoryLine(line.substr(0, cut), back)) << cut;
    // Valid JSON with a known type but none of the other members.
    EXPECT_FALSE(ParseHistoryLine("{\"type\":\"hand\"}", back));
    EXPECT_FALSE(ParseHistoryLine("[1,2]", back));
}

// The file's reader hands on the lines of the format, its text beside each, and counts the rest.
TEST(HandHistoryLines, ReadTheFileOfLines)
{
    CScratchFolder folder;
    std::string hand = FormatHandLine(SampleHand());
    std::string game = FormatGameLine(SGameRecord{12, "ANN", 1, 0, false, 1600, "lost"});
    // Four lines: a hand, an object with only its type, a game, and a hand cut after 40 bytes with
    // no newline, like a write that was broken off.
    ASSERT_TRUE(WriteTextFile(HandHistoryPath(),
                              hand + "\n{\"type\":\"hand\"}\n" + game + "\n" + hand.substr(0, 40)));
    std::vector<SHistoryLine> lines;
    std::vector<std::string> raw;
    int32_t skipped = 0;
    ASSERT_TRUE(ReadHandHistory(HandHistoryPath(), lines, &skipped, &raw));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].isGame);
    EXPECT_TRUE(lines[1].isGame);
    // Only accepted lines are kept as text, so raw[i] is the source of lines[i].
    EXPECT_EQ(raw, (std::vector<std::string>{hand, game}));
    // The bare object and the cut last line.
    EXPECT_EQ(skipped, 2);
}

// Text that is not UTF-8 (the game never writes any: names are typed from letters) is written
// with U+FFFD in its place, so that the line stays JSON that reads back.
TEST(HandHistoryLines, TextThatIsNotUtf8IsReplaced)
{
    // 0xA3 is a continuation byte with no lead, and 0xC3 is a lead byte with nothing after it. The
    // literals are split because B is a hex digit and would otherwise become part of the escape.
    std::string line = FormatGameLine(SGameRecord{1,
                                                  "A\xA3"
                                                  "B\xC3",
                                                  0, 0, false, 0, "lost"});
    // EF BF BD is U+FFFD in UTF-8. Each bad byte gets its own, so the four bytes of the name
    // become eight.
    EXPECT_NE(line.find("\"name\":\"A\xEF\xBF\xBD"
                        "B\xEF\xBF\xBD\""),
              std::string::npos)
        << line;
    SHistoryLine back;
    ASSERT_TRUE(ParseHistoryLine(line, back));
    // The replacement is permanent: reading back gives the U+FFFD characters, not the original
    // bytes.
    EXPECT_EQ(back.game.name, "A\xEF\xBF\xBD"
                              "B\xEF\xBF\xBD");
}
