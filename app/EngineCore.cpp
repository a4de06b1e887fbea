#include "app/EngineCore.h"

#include "app/OptionStore.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/VersionInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

CEngineCore engineCore;

namespace
{

const long kErrorLogRestartBytes = 131072;
// an identical line is written at most once a minute; the copies between are counted
const int64_t kRepeatWindowNs = int64_t(60) * 1000000000;

// Each thread gets back its own copy of a log line, so that a line another thread logs meanwhile
// cannot change the text under it.
thread_local char threadLogLine[512];

const char* CopyForThisThread(const char* line)
{
    std::snprintf(threadLogLine, sizeof(threadLogLine), "%s", line);
    return threadLogLine;
}

// Fatal-error mode: cabinet option "10" equal to 3. Read without Find, which remembers the value
// it found and so would write to the store from whichever thread logs; the store itself is filled
// before any worker thread starts.
bool FatalErrorMode()
{
    for (int i = 0; i < optionStore.Count(); ++i)
    {
        const SOption& option = optionStore.Entry(i);
        if (option.kind == OPTION_CABINET && option.key.compare(0, 2, "10") == 0)
            return !option.value.empty() && option.value[0] == 3;
    }
    return false;
}

} // namespace

bool MakeFolder(const std::string& path)
{
    return FileSystem::MakeFolder(path) == 0;
}

CEngineCore::CEngineCore()
{
    // Seed from the C library generator seeded with the time, then mix in the time in seconds and
    // the performance counter, so that two cabinets switched on together still differ.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    int first = std::rand();
    seed = 1;
    if (first != 0)
        seed = static_cast<uint32_t>(std::rand()) & 0x7FFFFFFF;
    seed += static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFFF;
    seed += static_cast<uint32_t>(Clock::PerformanceCounter());

    lastLogLine[0] = '\0';
    versionText[0] = '\0';
    currentDirectory = FileSystem::CurrentFolder();
    if (currentDirectory.empty())
        currentDirectory = ".";
}

CEngineCore::~CEngineCore()
{
    FlushLog();
}

void CEngineCore::ResetForTests()
{
    {
        std::lock_guard<std::mutex> guard(logLock);
        lastLogLine[0] = '\0';
        repeated = SRepeatedLine();
    }
    versionText[0] = '\0';
    quitRequested = false;
    std::lock_guard<std::mutex> guard(folderLock);
    variableFolder.clear();
    std::string folder = FileSystem::CurrentFolder();
    if (!folder.empty())
        currentDirectory = folder;
}

void CEngineCore::SetVariableFolder(const char* path)
{
    std::lock_guard<std::mutex> guard(folderLock);
    variableFolder = path ? path : "";
}

std::string CEngineCore::GetVariableFolder()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(folderLock);
        folder = variableFolder.empty() ? currentDirectory + "/variable" : variableFolder;
    }
    MakeFolder(folder);
    return folder;
}

std::string CEngineCore::GetOutputFolder()
{
    return GetVariableFolder() + "/output/";
}

std::string CEngineCore::OutputFolderPath(bool make)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(folderLock);
        folder = variableFolder.empty() ? currentDirectory + "/variable" : variableFolder;
    }
    if (make)
        MakeFolder(folder);
    folder += "/output/";
    if (make)
        MakeFolder(folder);
    return folder;
}

bool CEngineCore::AppendToLog(const std::string& path, const std::string& text)
{
    long size = GetFileSize(path.c_str());
    const char* mode = (size >= 0 && size < kErrorLogRestartBytes) ? "ab" : "wb";
    FILE* file = std::fopen(path.c_str(), mode);
    if (!file)
        return false;
    // the text leaves in one write, from a buffer of our own: a platform that keeps answering
    // badly logs line after line, and each costs no more than it must
    char buffer[4608];
    std::setvbuf(file, buffer, _IOFBF, sizeof(buffer));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string CEngineCore::RepeatedLineText() const
{
    if (repeated.heldBack == 0)
        return "";
    char suffix[80];
    std::snprintf(suffix, sizeof(suffix), " (repeated %u times since %02d:%02d:%02d)\r\n", repeated.heldBack,
                  repeated.writtenTime[0], repeated.writtenTime[1], repeated.writtenTime[2]);
    return repeated.latestPrefix + " [ " + repeated.tag + " ] " + repeated.message + suffix;
}

const char* CEngineCore::LogError(const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* line = LogErrorV(tag, format, args);
    va_end(args);
    return line;
}

/*
==================
CEngineCore::LogErrorV

A line identical to the last one written (same file, tag and text) within a minute of that write is
counted instead of written. Whatever is written carries the count of the copies before it: a
different line first writes the held-back line with its count, and the same line a minute on is
written with the count in it. Either way the file sees one open and one write.
==================
*/
const char* CEngineCore::LogErrorV(const char* tag, const char* format, va_list args)
{
    char message[2048];
    std::vsnprintf(message, sizeof(message), format ? format : "", args);
    const char* tagText = tag ? tag : "Unknown";

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "%02d:%02d:%02d %d/%d/%02d", local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    int64_t nowNs = Clock::PerformanceCounter();
    // The stored line is cut at 511 characters; the file gets the whole line.
    char line[2200];
    std::snprintf(line, sizeof(line), "%s [ %s ] %s\n", prefix, tagText, message);
    const char* kept = nullptr;
    bool logged = true;
    std::string unwritten;
    {
        std::lock_guard<std::mutex> guard(logLock);
        std::string path = OutputFolderPath(false) + "error.txt";
        bool sameLine = repeated.path == path && repeated.tag == tagText && repeated.message == message;
        int64_t sinceWritten = nowNs - repeated.writtenAtNs;
        if (sameLine && sinceWritten >= 0 && sinceWritten < kRepeatWindowNs)
        {
            ++repeated.heldBack;
            repeated.latestPrefix = prefix;
        }
        else
        {
            // The log is a text file in the cabinet's own convention: every line ends CR LF on disk.
            std::string text;
            if (!sameLine && repeated.heldBack > 0)
            {
                std::string held = RepeatedLineText();
                // a line held back for a file no longer in use still goes to that file
                if (repeated.path == path)
                    text = held;
                else if (!AppendToLog(repeated.path, held))
                    std::fprintf(stderr, "%s", held.c_str());
            }
            std::string own = line;
            own.pop_back();
            if (sameLine && repeated.heldBack > 0)
            {
                // the copy written now counts among the repeats since the last write
                char suffix[64];
                std::snprintf(suffix, sizeof(suffix), " (repeated %u times since %02d:%02d:%02d)",
                              repeated.heldBack + 1, repeated.writtenTime[0], repeated.writtenTime[1],
                              repeated.writtenTime[2]);
                own += suffix;
                std::snprintf(line, sizeof(line), "%s\n", own.c_str());
            }
            text += own + "\r\n";
            OutputFolderPath(true);
            logged = AppendToLog(path, text);
            if (!logged)
            {
                // standard error takes plain line ends
                for (char c : text)
                    if (c != '\r')
                        unwritten += c;
            }

            repeated.path = path;
            repeated.tag = tagText;
            repeated.message = message;
            repeated.writtenAtNs = nowNs;
            repeated.writtenTime[0] = local.tm_hour;
            repeated.writtenTime[1] = local.tm_min;
            repeated.writtenTime[2] = local.tm_sec;
            repeated.heldBack = 0;
        }
        size_t length = std::min(std::strlen(line), sizeof(lastLogLine) - 1);
        std::memcpy(lastLogLine, line, length);
        lastLogLine[length] = '\0';
        kept = CopyForThisThread(lastLogLine);
    }
    // A full disk or a read-only variable folder must not swallow the line that says so.
    if (!logged)
        std::fprintf(stderr, "%s", unwritten.c_str());

    // The box blocks only the thread that logged; the lock is not held meanwhile.
    if (FatalErrorMode())
    {
        Platform::ShowMessageBox(kept, "Fatal application error");
        quitRequested = true;
    }
    return kept;
}

void CEngineCore::FlushLog()
{
    std::lock_guard<std::mutex> guard(logLock);
    std::string held = RepeatedLineText();
    if (held.empty())
        return;
    if (!AppendToLog(repeated.path, held))
        std::fprintf(stderr, "%s", held.c_str());
    repeated.heldBack = 0;
}

const char* CEngineCore::LastLogLine() const
{
    std::lock_guard<std::mutex> guard(logLock);
    return CopyForThisThread(lastLogLine);
}

const char* CEngineCore::GetVersionText()
{
    if (versionText[0] != '\0')
        return versionText;
    Platform::SFileVersion version{};
    if (!Platform::ReadFileVersion(version))
        return versionText;
    std::snprintf(versionText, sizeof(versionText), "%ld.%ld.%ld.%ld", long(version.mostSignificant >> 16),
                  long(version.mostSignificant & 0xFFFF), long(version.leastSignificant >> 16),
                  long(version.leastSignificant & 0xFFFF));
    return versionText;
}

uint32_t CEngineCore::Random(uint32_t n)
{
    if (n == 0)
        return 0;
    // Park-Miller (16807, 2^31 - 1) without division: the seed is multiplied in 16-bit halves and
    // the overflow past bit 31 folded back in, which is the modulus reduction.
    uint32_t lo = 16807u * (seed & 0xFFFFu);
    uint32_t hi = 16807u * (seed >> 16);
    lo += (hi & 0x7FFFu) << 16;
    if (lo > 0x7FFFFFFFu)
        lo = (lo & 0x7FFFFFFFu) + 1;
    lo += hi >> 15;
    if (lo > 0x7FFFFFFFu)
        lo = (lo & 0x7FFFFFFFu) + 1;
    seed = lo;
    return lo % n;
}

float CEngineCore::RandomFloat(float max, int32_t resolution)
{
    if (resolution == 0)
        resolution = 1000;
    uint32_t r = Random(static_cast<uint32_t>(max * static_cast<float>(resolution)));
    return static_cast<float>(r) / static_cast<float>(resolution);
}

long CEngineCore::GetFileSize(const char* path)
{
    return path ? FileSystem::RegularFileSize(path) : -1;
}

namespace
{

// One running-key pass; direction +1 adds the key, -1 subtracts it.
void Scramble(uint8_t* data, int32_t dataLength, const uint8_t* key, int32_t keyLength, int32_t* keyPosition,
              int direction)
{
    if (!data || !key || !keyPosition || dataLength <= 0 || keyLength <= 0)
        return;
    int32_t position = *keyPosition;
    // a position from a damaged file must not index outside the key
    if (position < 0 || position >= keyLength)
        position = 0;
    for (int32_t i = 0; i < dataLength; ++i)
    {
        data[i] = static_cast<uint8_t>(data[i] + direction * key[position]);
        if (++position >= keyLength)
            position = 0;
    }
    *keyPosition = position;
}

} // namespace

void CEngineCore::ScrambleAdd(uint8_t* data, int32_t dataLength, const uint8_t* key, int32_t keyLength,
                              int32_t* keyPosition)
{
    Scramble(data, dataLength, key, keyLength, keyPosition, +1);
}

void CEngineCore::ScrambleSubtract(uint8_t* data, int32_t dataLength, const uint8_t* key, int32_t keyLength,
                                   int32_t* keyPosition)
{
    Scramble(data, dataLength, key, keyLength, keyPosition, -1);
}
