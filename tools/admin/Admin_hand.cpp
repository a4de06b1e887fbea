// tidewick-admin hand / hands: the game's own hand evaluator on the command line, one hand given
// as arguments or any number of hands on standard input, so the ranking can be checked in bulk
// against another evaluator.
#include "tools/admin/AdminCommand.h"

#include "poker/HandEvaluator.h"
#include "poker/HandText.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Turns card text into one answer line per hand, through the same two calls for both commands:
// ParseHandText fills a card array and a count, and FormatHandAnswer writes the result from them.
// RunHand joins its arguments into one text and stops at a malformed hand. RunHands answers a
// stream line by line, keeps going past malformed lines and reports them in its exit code.
const char* const kHandUsage =
    "usage: tidewick-admin hand CARD CARD CARD CARD CARD [CARD [CARD]]\n\n"
    "Evaluates one poker hand of 5 to 7 cards the way the game does and prints\n"
    "  CATEGORY VALUE MARKS NAME\n"
    "for example \"10 60 1111100 Royal Flush\" for As Ks Qs Js Ts 2c 3d.\n"
    "A card is a rank A K Q J T 9 8 7 6 5 4 3 2 followed by a suit c d h s (suits 0 to 3\n"
    "of the game). CATEGORY is 1 (High Card) to 10 (Royal Flush); VALUE orders hands of\n"
    "one category (higher is better); MARKS has one digit per card in the order given:\n"
    "1 part of the combination, 2 kicker, 0 not used.\n"
    "A malformed hand prints an error and exits with status 1.\n";

const char* const kHandsUsage =
    "usage: tidewick-admin hands < FILE\n\n"
    "Reads one hand per line from standard input (cards as for \"tidewick-admin hand\",\n"
    "separated by spaces) and writes one line per hand to standard output:\n"
    "  CATEGORY VALUE MARKS NAME\n"
    "A malformed line gives the line \"error: line N: REASON: \"TEXT\"\" in its place, the\n"
    "other lines are still answered, and the exit status is 1 at the end.\n";

// Puts one space between words, so cards given as separate arguments and cards quoted as one
// argument reach the parser as the same text.
std::string JoinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

int RunHand(const std::vector<std::string>& args)
{
    if (args.empty())
    {
        std::fputs(kHandUsage, stderr);
        return 2;
    }
    std::string text = JoinWords(args);
    // ParseHandText is not told the size of this array, so it has to hold kMaxHandCards.
    CardCode cards[kMaxHandCards];
    int32_t count = 0;
    std::string error;
    if (!ParseHandText(text.data(), text.size(), cards, count, error))
    {
        std::fprintf(stderr, "tidewick-admin: %s: \"%s\"\n", error.c_str(), text.c_str());
        return 1;
    }
    char answer[64];
    FormatHandAnswer(cards, count, answer, sizeof(answer));
    std::printf("%s\n", answer);
    return 0;
}

/*
================
RunHands

Millions of lines go through here, so input and output use large stdio buffers and one answer
line is formatted into a fixed buffer per hand.
================
*/
int RunHands(const std::vector<std::string>& args)
{
    if (!args.empty())
    {
        std::fputs(kHandsUsage, stderr);
        return 2;
    }
    // Static because stdout goes on using the buffer after this function returns, up to the final
    // flush at exit. It has to be set before anything is written to the stream.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof(outputBuffer));
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    long lineNumber = 0;
    long malformed = 0;
    std::string error;
    while ((length = getline(&line, &capacity, stdin)) >= 0)
    {
        ++lineNumber;
        CardCode cards[kMaxHandCards];
        int32_t count = 0;
        if (!ParseHandText(line, size_t(length), cards, count, error))
        {
            ++malformed;
            // The line still carries its line ending; cutting it from the echoed text keeps the
            // error on a single output line, so output line N still answers input line N.
            size_t shown = size_t(length);
            while (shown > 0 && (line[shown - 1] == '\n' || line[shown - 1] == '\r'))
                --shown;
            std::printf("error: line %ld: %s: \"%.*s\"\n", lineNumber, error.c_str(), int(shown), line);
            continue;
        }
        char answer[64];
        int32_t answerLength = FormatHandAnswer(cards, count, answer, sizeof(answer));
        // The newline replaces the terminating zero, so answer is no longer a C string and is
        // written by length. "10 60 1111100 Royal Flush" has 25 characters: the newline goes to
        // index 25 and 26 bytes are written.
        answer[answerLength] = '\n';
        std::fwrite(answer, 1, size_t(answerLength) + 1, stdout);
    }
    std::free(line);
    // With a full buffer in use, a write error such as a full disk may only show at the flush;
    // ferror also catches one from an earlier flush.
    bool writeFailed = std::fflush(stdout) != 0 || std::ferror(stdout);
    // getline returns -1 both at the end of input and on a read error, and only this test tells
    // them apart.
    if (std::ferror(stdin))
    {
        std::fprintf(stderr, "tidewick-admin: reading standard input failed\n");
        return 1;
    }
    if (writeFailed)
    {
        std::fprintf(stderr, "tidewick-admin: writing standard output failed\n");
        return 1;
    }
    if (malformed)
    {
        std::fprintf(stderr, "tidewick-admin: %ld of %ld hands malformed\n", malformed, lineNumber);
        return 1;
    }
    return 0;
}

CAdminCommand registerHand({"hand", "evaluate one poker hand as the game does", kHandUsage, RunHand});
CAdminCommand registerHands({"hands", "evaluate hands read line by line from standard input", kHandsUsage,
                             RunHands});

} // namespace
