#include "app/EngineCore.h"
#include "app/OptionStore.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{

// Park-Miller by the plain modulus formula, independent of the engine's division-free version.
uint32_t NextByModulus(uint32_t seed)
{
    // The product needs 64 bits: a seed near 2147483646 times 16807 is about 3.6e13, far beyond 32
    // bits.
    return static_cast<uint32_t>((uint64_t(seed) * 16807u) % 2147483647u);
}

} // namespace

TEST(EngineCoreRandom, MatchesTheModulusFormula)
{
    // The seeds include both ends of the generator's range, 1 and 2147483646, which is one below
    // the modulus.
    for (uint32_t start : {1u, 42u, 123456789u, 2147483646u, 0x7FFF0000u})
    {
        engineCore.SetRandomSeed(start);
        uint32_t expected = start;
        for (int i = 0; i < 1000; ++i)
        {
            expected = NextByModulus(expected);
            // The limit is larger than any state of the generator, so the draw comes back
            // unreduced and can be compared with the state itself.
            ASSERT_EQ(engineCore.Random(0xFFFFFFFFu), expected) << "seed " << start << " draw " << i;
        }
    }
    // the first values for seed 1 are the generator's published sequence
    engineCore.SetRandomSeed(1);
    // From seed 1 the first draw is 16807, and the second is 16807 * 16807 = 282475249, still
    // below the modulus.
    EXPECT_EQ(engineCore.Random(0xFFFFFFFFu), 16807u);
    EXPECT_EQ(engineCore.Random(0xFFFFFFFFu), 282475249u);
    EXPECT_EQ(engineCore.Random(0xFFFFFFFFu), 1622650073u);
}

TEST(EngineCoreRandom, ZeroAndOneAndFloat)
{
    // Random(0) and Random(1) both return 0 but differ in the seed they leave, which decides all
    // later draws.
    engineCore.SetRandomSeed(99);
    EXPECT_EQ(engineCore.Random(0), 0u);
    EXPECT_EQ(engineCore.GetRandomSeed(), 99u); // Random(0) does not advance
    EXPECT_EQ(engineCore.Random(1), 0u);
    EXPECT_EQ(engineCore.GetRandomSeed(), NextByModulus(99)); // Random(1) does

    engineCore.SetRandomSeed(7);
    uint32_t seed = 7;
    for (int i = 0; i < 500; ++i)
    {
        seed = NextByModulus(seed);
        float value = engineCore.RandomFloat(4.0f, 1000);
        // The second argument is the number of steps per unit: the draw is reduced modulo 4 * 1000
        // and divided by 1000, so the largest value is 3.999 and 4 is not reached.
        EXPECT_FLOAT_EQ(value, float(seed % 4000) / 1000.0f);
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 4.0f);
    }
    engineCore.SetRandomSeed(7);
    // A precision of 0 acts as 1000. Seed 7 gives 7 * 16807 = 117649, and 117649 % 2000 = 1649
    // becomes 1.649.
    EXPECT_FLOAT_EQ(engineCore.RandomFloat(2.0f, 0), float(NextByModulus(7) % 2000) / 1000.0f);
}

TEST(EngineCoreScramble, RoundTripAndContinuation)
{
    const uint8_t key[] = {3, 250, 17, 99};
    // The values near 255 make sums that wrap: data[7] is 251 and meets the key byte 250, which
    // gives 501 - 256 = 245. Subtraction has to wrap the same way to restore it.
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 250, 251, 252, 255};
    uint8_t original[10];
    std::copy(data, data + 10, original);
    int32_t position = 2;
    CEngineCore::ScrambleAdd(data, 10, key, 4, &position);
    EXPECT_EQ(position, 0); // 2 + 10 = 12, wrapped at 4
    EXPECT_EQ(data[0], uint8_t(0 + 17));
    EXPECT_EQ(data[6], uint8_t(250 + 3)); // key position (2 + 6) % 4 = 0
    // The first call moved the position to 0, so it must be set back to where the adding began.
    position = 2;
    CEngineCore::ScrambleSubtract(data, 10, key, 4, &position);
    EXPECT_TRUE(std::equal(data, data + 10, original));

    // two calls of five continue the key stream of one call of ten
    uint8_t once[10] = {}, twice[10] = {};
    // From 1, five bytes lead to 6 % 4 = 2 and five more to 7 % 4 = 3; ten at once lead to 11 % 4
    // = 3 as well.
    int32_t a = 1, b = 1;
    CEngineCore::ScrambleAdd(once, 10, key, 4, &a);
    CEngineCore::ScrambleAdd(twice, 5, key, 4, &b);
    CEngineCore::ScrambleAdd(twice + 5, 5, key, 4, &b);
    EXPECT_TRUE(std::equal(once, once + 10, twice));
    EXPECT_EQ(a, b);

    // nothing happens without key, data or position
    uint8_t untouched[2] = {5, 6};
    int32_t p = 0;
    CEngineCore::ScrambleAdd(untouched, 2, key, 0, &p);
    CEngineCore::ScrambleAdd(untouched, 2, nullptr, 4, &p);
    CEngineCore::ScrambleAdd(untouched, 2, key, 4, nullptr);
    EXPECT_EQ(untouched[0], 5);
    EXPECT_EQ(untouched[1], 6);
}

TEST(EngineCoreLog, LineFormatFolderAndRestart)
{
    CScratchFolder scratch;
    const char* line = engineCore.LogError(nullptr, "value %d", 42);
    // A null module name is logged as Unknown. The returned line ends in a bare newline, while the
    // file below has a carriage return before it.
    std::regex format(R"(\d\d:\d\d:\d\d \d{1,2}/\d{1,2}/\d{4} \[ Unknown \] value 42\n)");
    EXPECT_TRUE(std::regex_match(std::string(line), format)) << line;

    std::string log = scratch.File("variable/output/error.txt");
    std::string onDisk = ReadTextFile(log);
    EXPECT_EQ(onDisk.substr(onDisk.size() - 2), "\r\n");
    EXPECT_NE(onDisk.find("[ Unknown ] value 42"), std::string::npos);

    // at 131071 bytes the next line is appended; at 131072 it starts a new file
    WriteTextFile(log, std::string(131071, 'x'));
    // The size before the write decides, so the file may grow past the limit by one line.
    engineCore.LogError("CEng", "appended");
    EXPECT_GT(CEngineCore::GetFileSize(log.c_str()), 131071);
    WriteTextFile(log, std::string(131072, 'x'));
    engineCore.LogError("CEng", "restarted");
    std::string restarted = ReadTextFile(log);
    // A size under 200 bytes shows that the old 131072 are gone and just the new line is left.
    EXPECT_LT(restarted.size(), 200u);
    EXPECT_NE(restarted.find("[ CEng ] restarted"), std::string::npos);
}

TEST(EngineCoreLog, LongMessageIsCutInTheLastLine)
{
    CScratchFolder scratch;
    std::string longText(3000, 'm');
    const char* line = engineCore.LogError("CEng", "%s", longText.c_str());
    // The 511 characters include the time and module at the front, so less of the message itself
    // remains.
    EXPECT_EQ(std::strlen(line), 511u);
}

// The audio thread and the MP3 decoders log beside the game thread: every caller gets its own line
// back, and every line reaches the file whole.
TEST(EngineCoreLog, ThreadsLogAtTheSameTime)
{
    CScratchFolder scratch;
    const int kThreads = 4, kLines = 100;
    // Each thread writes its own element, so the counts need no lock, and they are checked after
    // the threads have ended.
    std::vector<int> wrongLines(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t, &wrongLines]()
            {
                for (int i = 0; i < kLines; ++i)
                {
                    std::string message = "thread " + std::to_string(t) + " line " + std::to_string(i);
                    std::string line = engineCore.LogError("CAudio", "%s", message.c_str());
                    // Another thread may have logged in between, so this line is checked for its
                    // general form, not for this thread's message.
                    std::string last = engineCore.LastLogLine();
                    if (line.find("] " + message + "\n") == std::string::npos ||
                        last.find(" [ CAudio ] thread ") == std::string::npos)
                        ++wrongLines[t];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(wrongLines[t], 0) << "thread " << t;

    std::istringstream log(ReadTextFile(scratch.File("variable/output/error.txt")));
    // getline removes the newline and leaves the carriage return, which the pattern therefore
    // expects. A line mixed from two threads would not match.
    std::regex format(R"(\d\d:\d\d:\d\d \d{1,2}/\d{1,2}/\d{4} \[ CAudio \] thread \d line \d+\r)");
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines)
        EXPECT_TRUE(std::regex_match(line, format)) << line;
    // 4 threads with 100 lines each must give 400, so a lost line is noticed too.
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST(EngineCoreFolders, VariableFolderFollowsThePlatformPath)
{
    CScratchFolder scratch;
    EXPECT_EQ(engineCore.GetVariableFolder(), scratch.Path() + "/variable");
    EXPECT_TRUE(FileExists(scratch.File("variable")));
    engineCore.SetVariableFolder("~system"); // the path an attached platform gave
    EXPECT_EQ(engineCore.GetVariableFolder(), "~system");
    // The relative path ends up inside the scratch folder, and setting it is enough for the folder
    // to exist.
    EXPECT_TRUE(FileExists(scratch.File("~system")));
    EXPECT_EQ(engineCore.GetOutputFolder(), "~system/output/");
    engineCore.SetVariableFolder(""); // none given: the start-up folder's again
    EXPECT_EQ(engineCore.GetVariableFolder(), scratch.Path() + "/variable");
    // A missing file gives -1, so it cannot be taken for one of size 0.
    EXPECT_EQ(CEngineCore::GetFileSize(scratch.File("missing").c_str()), -1);
    WriteTextFile(scratch.File("five"), "12345");
    EXPECT_EQ(CEngineCore::GetFileSize(scratch.File("five").c_str()), 5);
}

TEST(EngineCoreVersion, FourNumbers)
{
    std::string version = engineCore.GetVersionText();
    // Checks the form alone, so a new version number does not break the test.
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
}

namespace
{

struct SVirtualClock
{
    SVirtualClock() { Clock::UseVirtualClock(true); }
    ~SVirtualClock() { Clock::UseVirtualClock(false); }
};

std::vector<std::string> LogLines(const CScratchFolder& scratch)
{
    std::istringstream log(ReadTextFile(scratch.File("variable/output/error.txt")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// A platform that stays away makes the link log the same line twice a second: written once a
// minute with a count, the 128 KiB log keeps hours of history instead of eleven minutes.
TEST(EngineCoreLog, IdenticalLinesAreFoldedIntoOneAMinuteWithACount)
{
    CScratchFolder scratch;
    SVirtualClock virtualClock;
    const std::regex time(R"(\d\d:\d\d:\d\d)");
    auto burst = [](int lines)
    {
        for (int i = 0; i < lines; ++i)
        {
            const char* line =
                engineCore.LogError("CPlatformCommunicationProtocols", "No answer from %s", "pipe");
            EXPECT_NE(std::string(line).find("[ CPlatformCommunicationProtocols ] No answer from pipe"),
                      std::string::npos);
            Clock::AdvanceVirtualClockMs(500);
        }
    };

    burst(100); // 50 seconds: the first is written, 99 are counted
    std::vector<std::string> lines = LogLines(scratch);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], "[ CPlatformCommunicationProtocols ] No answer from pipe\r"));
    // the last line still reads as the line just logged
    EXPECT_NE(std::string(engineCore.LastLogLine()).find("No answer from pipe"), std::string::npos);

    // another tag with the same text is another line: the held copies go out first, with their count
    engineCore.LogError("CEng", "No answer from pipe");
    lines = LogLines(scratch);
    ASSERT_EQ(lines.size(), 3u);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(lines[0], first, time));
    EXPECT_TRUE(EndsWith(lines[1],
                         "[ CPlatformCommunicationProtocols ] No answer from pipe (repeated 99 times since " +
                             first.str() + ")\r"))
        << lines[1];
    EXPECT_TRUE(EndsWith(lines[2], "[ CEng ] No answer from pipe\r")) << lines[2];

    // a minute after the last write the line goes out again, counting itself among the repeats
    burst(121); // 60.5 seconds: the 121st comes 60 seconds after the first
    lines = LogLines(scratch);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(EndsWith(lines[3], "No answer from pipe\r")) << lines[3];
    EXPECT_NE(lines[4].find("] No answer from pipe (repeated 120 times since "), std::string::npos)
        << lines[4];

    // a line held back at the end goes out when the log is flushed, as at process end
    burst(3);
    EXPECT_EQ(LogLines(scratch).size(), 5u);
    engineCore.FlushLog();
    lines = LogLines(scratch);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_NE(lines[5].find("] No answer from pipe (repeated 3 times since "), std::string::npos) << lines[5];
    engineCore.FlushLog();
    EXPECT_EQ(LogLines(scratch).size(), 6u);
}

// Fatal-error mode ends the game at the first logged error, whether or not its line was written.
TEST(EngineCoreLog, FatalErrorModeActsOnEveryLineEvenWhenFolded)
{
    CScratchFolder scratch;
    SVirtualClock virtualClock;
    const uint8_t fatal = 3;
    ASSERT_TRUE(optionStore.Append(OPTION_CABINET, "10", &fatal, 1));
    // without a display the box is a line on standard error
    std::vector<std::pair<const char*, std::string>> displays;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name))
            displays.emplace_back(name, value);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (int i = 0; i < 3; ++i)
    {
        engineCore.quitRequested = false;
        engineCore.LogError("CAudio", "device lost");
        EXPECT_TRUE(engineCore.quitRequested) << i;
    }
    for (const auto& [name, value] : displays)
        setenv(name, value.c_str(), 1);
    EXPECT_EQ(LogLines(scratch).size(), 1u);
    optionStore.Clear();
    engineCore.quitRequested = false;
}
