/*
 * Checks that poker hands typed as text are parsed, judged and answered alike inside this process
 * and by the admin program's "hand" and "hands" commands. Answer turns a hand into its answer line
 * or error text; a table of known results pins it down first, and the bulk test then uses it to
 * build the output expected from the program. RunAdmin feeds the program its standard input from a
 * file in the scratch folder. The random tests use fixed seeds, so a failure comes back on the
 * next run.
 */
#include "poker/HandEvaluator.h"
#include "poker/HandText.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

const std::string kAdmin = TIDEWICK_BINARY_DIR "/tools/admin/tidewick-admin";

using SRun = SCommandResult;

// Runs the admin program through the shell with the given arguments and standard input text.
SRun RunAdmin(const CScratchFolder& scratch, const std::string& arguments, const std::string& input)
{
    std::string inputPath = scratch.File("input.txt");
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and does not compile
    // in a function that returns one. The file is written even for empty input, so the program
    // meets an end of file instead of waiting on the terminal.
    EXPECT_TRUE(WriteTextFile(inputPath, input));
    return RunCapturedCommand("'" + kAdmin + "' " + arguments + " < '" + inputPath + "'",
                              scratch.File("stderr.txt"));
}

std::string Answer(const char* hand)
{
    CardCode cards[kMaxHandCards];
    int32_t count = 0;
    std::string error;
    if (!ParseHandText(hand, std::strlen(hand), cards, count, error))
        return "error: " + error;
    char line[64];
    FormatHandAnswer(cards, count, line, sizeof(line));
    return line;
}

} // namespace

TEST(AdminHand, ParsesCardsAndFormatsAnswers)
{
    struct SCase
    {
        const char* text;
        const char* answer; // the answer line, or the start of "error: ..."
    };
    // A good answer starts with a number for the kind of hand (2 one pair, 5 straight, 6 flush, 10
    // royal flush). Its third field has one digit per card in the order given: in "9c 9d Kh 4s 3c
    // 2d" the pair gets 1, the three side cards 2 and the unused 2d 0, hence 112220.
    const SCase cases[] = {
        {"As Ks Qs Js Ts 2c 3d", "10 60 1111100 Royal Flush"},
        {"  As\tKs Qs  Js Ts\r\n", "10 60 11111 Royal Flush"},
        {"5c 4d 3h 2s Ac", "5 15 11111 Straight"},
        {"9c 9d Kh 4s 3c 2d", "2 2901450 112220 One Pair"},
        {"Ah Kh Qh Jh 9h", "6 231474 11111 Flush"},
        {"as Ks Qs Js Ts", "error: bad card \"as\""},
        {"1s Ks Qs Js Ts", "error: bad card \"1s\""},
        {"AS Ks Qs Js Ts", "error: bad card \"AS\""},
        {"Asx Ks Qs Js Ts", "error: bad card \"Asx\""},
        {"A s Ks Qs Js Ts", "error: bad card \"A\""},
        {"As,Ks,Qs,Js,Ts", "error: bad card"},
        {"10s Ks Qs Js Ts", "error: bad card \"10s\""},
        {"As Ks Qs Js", "error: a hand needs 5 to 7 cards, this one has 4"},
        {"", "error: a hand needs 5 to 7 cards, this one has 0"},
        {"As Ks Qs Js Ts 2c 3d 4h", "error: more than 7 cards"},
        {"As Ks Qs Js As", "error: card As given twice"},
    };
    for (const SCase& c : cases)
    {
        std::string answer = Answer(c.text);
        // Only the start is compared, so an error row may stop early, as "error: bad card" does.
        // Rows that do not begin with the 'e' of "error" are compared again in full below, or
        // extra text after a good answer would pass.
        EXPECT_EQ(answer.compare(0, std::strlen(c.answer), c.answer), 0) << c.text << " gave " << answer;
        if (c.answer[0] != 'e')
        {
            EXPECT_EQ(answer, c.answer);
        }
    }
    for (int32_t i = 0; i < 52; ++i)
    {
        // The suit comes first, then the rank counted from the ace as 0: i = 39 gives MakeCard(3,
        // 0), the As, and i = 9 gives MakeCard(0, 9), the Tc. Starting back at 0xFF exposes a
        // parser that reports success without storing a card.
        CardCode card = MakeCard(i / 13, i % 13), back = 0xFF;
        std::string text = CardText(card);
        ASSERT_TRUE(ParseCardText(text.data(), text.size(), back)) << text;
        EXPECT_EQ(back, card);
    }
    EXPECT_EQ(CardText(MakeCard(3, 0)), "As");
    EXPECT_EQ(CardText(MakeCard(0, 9)), "Tc");
    EXPECT_EQ(CardText(MakeCard(1, 1)), "2d");
    EXPECT_EQ(CardText(0x4F), "??");
}

// Mutated hand lines never crash the parser, and whatever it accepts is a hand of 5 to 7
// distinct cards that writes back to the same cards.
TEST(AdminHand, ParserSurvivesMutatedInput)
{
    std::mt19937 random(7);
    const std::string seeds[] = {"As Ks Qs Js Ts 2c 3d", "5c 4d 3h 2s Ac", "9c 9d Kh 4s 3c 2d\r\n", "Th Jh"};
    // The alphabet holds a zero byte in its middle, so its length comes from sizeof less the
    // closing zero; strlen would stop early. The parser is likewise given line.size(), so zero
    // bytes inside a line reach it.
    const char alphabet[] = "AKQJT98765432cdhs \t\r\n\0xZ1-";
    for (int iteration = 0; iteration < 200000; ++iteration)
    {
        std::string line = seeds[random() % 4];
        int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            // The position may equal the line's length. Insertion then appends, while erasing and
            // overwriting have no character there and skip the edit.
            size_t at = line.empty() ? 0 : random() % (line.size() + 1);
            char c = random() % 8 == 0 ? char(random() % 256) : alphabet[random() % (sizeof(alphabet) - 1)];
            switch (random() % 3)
            {
                case 0:
                    line.insert(line.begin() + long(at), c);
                    break;
                case 1:
                    if (at < line.size())
                        line.erase(at, 1);
                    break;
                default:
                    if (at < line.size())
                        line[at] = c;
                    break;
            }
        }
        CardCode cards[kMaxHandCards];
        int32_t count = -1;
        std::string error;
        if (!ParseHandText(line.data(), line.size(), cards, count, error))
        {
            ASSERT_FALSE(error.empty());
            continue;
        }
        ASSERT_GE(count, 5);
        ASSERT_LE(count, 7);
        std::string written;
        for (int32_t i = 0; i < count; ++i)
            written += CardText(cards[i]) + " ";
        CardCode again[kMaxHandCards];
        int32_t againCount = 0;
        ASSERT_TRUE(ParseHandText(written.data(), written.size(), again, againCount, error)) << written;
        ASSERT_EQ(againCount, count);
        // The counts must be known equal first, or this would compare cards the second parse never
        // stored.
        ASSERT_TRUE(std::equal(cards, cards + count, again));
        char answer[64];
        ASSERT_GT(FormatHandAnswer(cards, count, answer, sizeof(answer)), 0);
        ASSERT_NE(answer[0], '0') << "an accepted hand must evaluate";
    }
}

TEST(AdminHand, CommandLine)
{
    CScratchFolder scratch;
    SRun one = RunAdmin(scratch, "hand As Ks Qs Js Ts 2c 3d", "");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "10 60 1111100 Royal Flush\n");

    // The same command takes a hand as separate words or, as here, as one quoted argument.
    SRun quoted = RunAdmin(scratch, "hand '5c 4d 3h 2s Ac'", "");
    EXPECT_EQ(quoted.status, 0);
    EXPECT_EQ(quoted.out, "5 15 11111 Straight\n");

    SRun bad = RunAdmin(scratch, "hand As Ks Qs Js Xs", "");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("Xs"), std::string::npos) << bad.err;

    SRun none = RunAdmin(scratch, "hand", "");
    EXPECT_EQ(none.status, 2);

    for (const char* command : {"hand --help", "hands --help"})
    {
        SRun help = RunAdmin(scratch, command, "");
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("usage: tidewick-admin hand"), std::string::npos) << command;
    }

    // one answer line per input line, errors in place, status 1 at the end
    SRun mixed = RunAdmin(scratch, "hands", "As Ks Qs Js Ts\nAs As Kd Qd Jd\n\n5c 4d 3h 2s Ac\r\n");
    // A blank line counts as a hand of 0 cards and gets its own error, so output line n still
    // answers input line n. The "\r" of the last line is dropped.
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, "10 60 11111 Royal Flush\n"
                         "error: line 2: card As given twice: \"As As Kd Qd Jd\"\n"
                         "error: line 3: a hand needs 5 to 7 cards, this one has 0: \"\"\n"
                         "5 15 11111 Straight\n");
    EXPECT_NE(mixed.err.find("2 of 4 hands malformed"), std::string::npos) << mixed.err;

    SRun extra = RunAdmin(scratch, "hands something", "");
    EXPECT_EQ(extra.status, 2);
}

// A bulk run answers every line exactly as the evaluator does in this process.
TEST(AdminHand, BulkRunMatchesTheEvaluator)
{
    CScratchFolder scratch;
    std::mt19937 random(99);
    std::string input, expected;
    for (int h = 0; h < 20000; ++h)
    {
        int32_t count = 5 + int32_t(random() % 3);
        std::vector<int32_t> deck(52);
        for (int32_t i = 0; i < 52; ++i)
            deck[i] = i;
        std::string line;
        for (int32_t i = 0; i < count; ++i)
        {
            // A partial shuffle: place i is swapped with one from i to 51, so no card is dealt
            // twice. For i = 6 the draw is 0 to 45, giving places 6 to 51.
            std::swap(deck[i], deck[i + int32_t(random() % uint32_t(52 - i))]);
            line += (i ? " " : "") + CardText(MakeCard(deck[i] / 13, deck[i] % 13));
        }
        input += line + "\n";
        expected += Answer(line.c_str()) + "\n";
    }
    // the last line may come without a line end
    input.pop_back();
    // The expected text keeps its final line end, so the last answer must be a complete line even
    // though its input is not.
    SRun run = RunAdmin(scratch, "hands", input);
    EXPECT_EQ(run.status, 0) << run.err;
    // EXPECT_EQ would print both texts of 20000 lines on a mismatch.
    EXPECT_TRUE(run.out == expected) << "answers differ from the evaluator";
}
