// Seeded random mutation of platform replies: the reply parsers against an independent oracle,
// and the whole link against a peer that answers with mutated bytes. Replies that once broke
// something are kept in fixtures/platform-replies and replayed first.
#include "cabinet/MoneyRecord.h"
#include "cabinet/PlatformLink.h"

#include "app/EngineCore.h"
#include "tests/support/PlatformLinkFakes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace
{

// Starting points for the mutations: replies divided by bars, commas and spaces, bare words, both
// limits of a 32-bit number, a number with blanks and a sign, and a line of nothing but bars.
const std::vector<std::string> kSeeds = {
    "TELC|500|1200|0|0|\r\n",
    "BANK|300|0|0|0|\r\n",
    "KILL|0|0|0|0|\r\n",
    "CTEL,250\r\n",
    "BTEL,-7\r\n",
    "KILL\r\n",
    "CREDIT 150\r\n",
    "BANK 75\r\n",
    "OK\r\n",
    "YES\r\n",
    "TELC|2147483647|-2147483648|||\r\n",
    "  +42",
    "|||||",
};

// Replies kept from earlier failures (one file each), then a few written by hand.
std::vector<std::string> Fixtures()
{
    // In the last entry the literal is split so that \0 and 5 are not read as one octal escape,
    // and the explicit length keeps the bytes behind the NUL, which a plain C string would lose.
    std::vector<std::string> replies = {std::string(127, '|'), std::string(500, '9'),
                                        "BANK|" + std::string(200, '1') + "|", "TELC|-|+|\t|\x7f|",
                                        std::string("CTEL,\0"
                                                    "5\r\n",
                                                    8)};
    std::filesystem::path folder =
        std::filesystem::path(TIDEWICK_SOURCE_DIR) / "tests/cabinet/fixtures/platform-replies";
    // With an error code a missing folder gives an empty loop instead of an exception, and the
    // handwritten replies still run.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        replies.push_back(ReadTextFile(entry.path().string()));
    return replies;
}

std::string Mutate(std::mt19937& random, std::string text)
{
    const char alphabet[] = "|,- +0123456789\r\n\tTELCBANKILOKYES\x00\xff";
    int edits = 1 + int(random() % 4);
    for (int i = 0; i < edits; ++i)
    {
        // May equal the size, one past the last character. That is valid for inserting and
        // resizing; the cases that touch an existing character check for it first.
        size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        // sizeof less one leaves out the literal's closing NUL but still reaches the \x00 written
        // inside it, where strlen would have stopped.
        char c = alphabet[random() % (sizeof(alphabet) - 1)];
        switch (random() % 6)
        {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1);
                break;
            case 2:
                if (at < text.size())
                    text[at] = char(random());
                break;
            case 3:
                // Can only shorten the text, since `at` is never above its size.
                text.resize(at);
                break;
            case 4:
                text.insert(at, std::string(random() % 200, c));
                break;
            default:
                // Appends a prefix of the text to itself, at most doubling it, which puts a second
                // reply or part of one behind the first.
                text += text.substr(0, random() % (text.size() + 1));
        }
    }
    return text;
}

// The oracle for number reading: the C library's own conversion, refused outside 32 bits.
bool ReferenceNumber(const char* text, int32_t& value)
{
    // strtoll sets errno on failure but does not clear it on success, so an old ERANGE would look
    // like a refusal.
    errno = 0;
    long long number = std::strtoll(text, nullptr, 10);
    // Text without leading digits converts to 0 and is accepted, so "KILL" reads as 0, while
    // "2147483648" is refused.
    if (errno == ERANGE || number > INT32_MAX || number < INT32_MIN)
        return false;
    value = int32_t(number);
    return true;
}

int CountBars(const std::string& text)
{
    int bars = 0;
    for (char c : text)
    {
        // The parser is handed a C string, so bars behind an embedded NUL must not be counted.
        if (c == '\0')
            break;
        bars += c == '|';
    }
    return bars;
}

} // namespace

TEST(PlatformReplyFuzz, ParsersMatchTheirOracleOnMutatedReplies)
{
    // The fixed seed makes mt19937 give the same numbers in each run, so a failing input comes up
    // again.
    std::mt19937 random(20261213);
    std::vector<std::string> inputs = Fixtures();
    for (int i = 0; i < 30000; ++i)
        inputs.push_back(Mutate(random, kSeeds[random() % kSeeds.size()]));
    char fields[PlatformReply::kFieldCount][PlatformReply::kFieldSize];
    for (const std::string& input : inputs)
    {
        const char* text = input.c_str();
        int bars = CountBars(input);
        bool parsed = PlatformReply::ParsePipe(text, fields);
        // Either no bar at all or at least five: "BANK|1|2" has two and must be refused.
        ASSERT_EQ(parsed, bars == 0 || bars >= 5) << input;
        for (auto& field : fields)
            ASSERT_LT(std::strlen(field), size_t(PlatformReply::kFieldSize)) << input;
        if (bars == 0)
        {
            // Without a bar the whole text lands in the first field, cut to leave room for the
            // closing NUL.
            ASSERT_EQ(std::string(fields[0]), std::string(text).substr(0, PlatformReply::kFieldSize - 1));
        }

        int32_t expected = -1, value = -1;
        bool reference = ReferenceNumber(text, expected);
        ASSERT_EQ(PlatformReply::ReadNumber(text, value), reference) << input;
        if (reference)
        {
            ASSERT_EQ(value, expected) << input;
        }
    }
}

// Every dialect answered with mutated replies: the link must neither crash nor read out of
// step. Once the mutations stop, the first good reply is read as the answer to its own command.
TEST(PlatformReplyFuzz, LinkSurvivesMutatedRepliesOnEveryDialect)
{
    CScratchFolder scratch;
    // replies come at once; one that never ends its line costs the whole wait
    CPlatformCommunicationProtocols::SetReplyTimeoutForTests(60);
    std::mt19937 random(77);
    std::vector<std::string> fixtures = Fixtures();
    const char* goodCredit[] = {"", "TELC|0|4242|0|0|\r\n", "", "CTEL,4242\r\n", "", "CREDIT 4242\r\n"};
    for (uint32_t kind : {1u, 3u, 5u})
    {
        SCOPED_TRACE(kind);
        std::atomic<bool> mutating{true};
        size_t answered = 0;
        CFakeTcpPeer peer(
            [&](const std::string& command) -> SPeerStep
            {
                if (command == "SHOW_CURSOR\r\n")
                    return {"YES\r\n"};
                if (!mutating)
                    return {goodCredit[kind]};
                std::string reply = answered < fixtures.size()
                                        ? fixtures[answered]
                                        : Mutate(random, kSeeds[random() % kSeeds.size()]);
                ++answered;
                return {reply.empty() ? "?" : reply};
            });
        // an answer that does not fit its stake or prize makes the link start a fresh connection
        peer.acceptAgain = true;
        CPlatformCommunicationProtocols::SetPortsForTests(peer.port, peer.port);
        CPlatformCommunicationProtocols link;
        ASSERT_TRUE(link.Attach(kind));
        std::mt19937 choice(kind);
        for (int i = 0; i < 150 && !HasFatalFailure(); ++i)
        {
            moneyRecord.ForgetForTests(); // an item left open would stop every later stake
            switch (choice() % 4)
            {
                case 0:
                    link.GetCredit(true);
                    break;
                case 1:
                    link.GetBank(true);
                    break;
                case 2:
                    link.UseCredit(int32_t(choice() % 3) + 1);
                    break;
                default:
                    link.AddToBank(int32_t(choice() % 500));
            }
            ASSERT_LT(std::strlen(link.LastReply()), size_t(CPlatformCommunicationProtocols::kReceiveSize));
        }
        mutating = false;
        EXPECT_EQ(link.GetCredit(true), 4242);
        link.Detach();
        peer.Join();
    }
    CPlatformCommunicationProtocols::SetReplyTimeoutForTests(0);
    CPlatformCommunicationProtocols::SetPortsForTests(0, 0);
    engineCore.quitRequested = false;
}
