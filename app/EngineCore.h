// The engine core: one process-wide object owning the services every module leans on — where
// persistent files go (the variable folder and its "output" subfolder), the error log "error.txt"
// with its fatal-error mode, the version text, the shared pseudo-random generator, the byte
// scramblers of the settings and journal files, and the quit flag.
//
// Constructed before the application starts (a global object) and destroyed at process end.
// Called from every module. LogError may be called from any thread (the audio thread and the MP3
// decoders log too): one lock keeps lines whole and the last-line buffer consistent.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>

class CEngineCore
{
public:
    CEngineCore();
    ~CEngineCore();

    // The variable folder: the folder set by SetVariableFolder (created, one level), else
    // "<current directory>/variable". Computed anew at every call, so files follow the platform
    // attach.
    std::string GetVariableFolder();

    // The variable path the platform gave at its attach ("" when it gave none); the engine run sets
    // it after every attach.
    void SetVariableFolder(const char* path);

    // "<variable folder>/output/"
    std::string GetOutputFolder();

    // Appends one line "hh:mm:ss d/m/yyyy [ tag ] message" to output/error.txt (restarted at
    // 131072 bytes) and returns it. A null tag is written as "Unknown". In fatal-error mode
    // (cabinet option "10" equal to 3) it also shows a message box and sets quitRequested, at every
    // call. The returned text is the calling thread's own copy of the line, valid until that
    // thread logs again.
    //
    // A line with the same tag and text as the last one written, coming less than a minute (on the
    // process clock) after it was written, is only counted: a platform that stays away would
    // otherwise fill the log twice a second and restart it every few minutes, losing what came
    // before. The count goes out with the line the next time it is written, a minute later, before
    // a different line, or at FlushLog: "... (repeated 57 times since 01:02:03)", with the time of
    // the latest copy and the time the line was last written.
    const char* LogError(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    const char* LogErrorV(const char* tag, const char* format, va_list args);

    // Writes the count of a line held back by LogError, if any (called at process end).
    void FlushLog();

    // The latest complete log line of any thread (511 characters at most), copied for the calling
    // thread; valid until that thread asks again or logs.
    const char* LastLogLine() const;

    // "major.minor.patch.build" of the program file, or "" when it carries no version.
    const char* GetVersionText();

    // Park-Miller minimal standard generator. Random(n) returns 0..n-1; Random(0) returns 0 and
    // does not advance the generator.
    uint32_t Random(uint32_t n);

    // A float in steps of 1/resolution from 0 up to, not including, max (resolution 0 means 1000).
    float RandomFloat(float max, int32_t resolution);

    // Tests pin the generator with a known seed.
    void SetRandomSeed(uint32_t newSeed) { seed = newSeed; }
    uint32_t GetRandomSeed() const { return seed; }

    // Size in bytes of an existing file, or -1 when there is none (or it is not a plain file).
    static long GetFileSize(const char* path);

    // Byte-wise running key over a buffer: data[i] += key[pos] (or -=), pos advancing and wrapping
    // at keyLength. The final position goes back through keyPosition so that a sequence of calls
    // continues one key stream. Nothing happens for missing data, key or position or a length <= 0.
    static void ScrambleAdd(uint8_t* data, int32_t dataLength, const uint8_t* key, int32_t keyLength,
                            int32_t* keyPosition);
    static void ScrambleSubtract(uint8_t* data, int32_t dataLength, const uint8_t* key, int32_t keyLength,
                                 int32_t* keyPosition);

    // The folder that was current when the program started.
    const std::string& CurrentDirectory() const { return currentDirectory; }

    // The process-wide quit flag: once set every loop winds down; never cleared by the game. A
    // fatal error logged on another thread sets it too.
    std::atomic<bool> quitRequested{false};

    // Tests that run several engine lifetimes in one process put the core back to its
    // just-constructed state (the generator keeps its seed).
    void ResetForTests();

private:
    // The last line written to the log and the identical lines held back since.
    struct SRepeatedLine
    {
        std::string path;         // the error.txt it went to
        std::string tag;          // its tag as written ("Unknown" for none)
        std::string message;      // its text
        int64_t writtenAtNs = 0;  // process clock when it was last written, nanoseconds
        int writtenTime[3] = {};  // local hour, minute and second of that write
        uint32_t heldBack = 0;    // copies not written since
        std::string latestPrefix; // "hh:mm:ss d/m/yyyy" of the latest copy held back
    };

    // The output folder's path, made on disk only when `make` is set.
    std::string OutputFolderPath(bool make);
    // The held-back copies of the last line as one line ending CR LF, or "" when there are none.
    std::string RepeatedLineText() const;
    // Writes text to an error.txt (restarting it at its size limit); false when it cannot.
    static bool AppendToLog(const std::string& path, const std::string& text);

    mutable std::mutex logLock; // guards lastLogLine, repeated and the writing of "error.txt"
    SRepeatedLine repeated;
    char lastLogLine[512];
    char versionText[32];
    mutable std::mutex folderLock; // guards the folders: threads that log read them
    std::string currentDirectory;
    std::string variableFolder; // the platform's variable path; "" until an attach gives one
    uint32_t seed;
};

extern CEngineCore engineCore;

// Creates one folder level; true when it exists afterwards.
bool MakeFolder(const std::string& path);
