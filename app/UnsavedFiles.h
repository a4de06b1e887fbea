// The kept files whose newest state is not on the disk yet: a save that failed (a full or failing
// flash card) leaves its file marked here, with the save to try again, until one succeeds. Each
// failure streak writes one line to the error log, not one a try.
//
// Tries come the next time Retry is called (the menu calls it every frame, the game loop before
// and after every game), then after a back-off that doubles from one second up to half a minute;
// the shut-down tries every file once more at once. While anything is marked, the menu takes no
// new stake: money the cabinet cannot record is not taken.
//
// One global instance, unsavedFiles. Reported to by the kept files' savers (journal, meters, hall
// of fame, saved variables, money record, hand history); asked by the menu, the game loop, the
// engine run and the payout lab. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CUnsavedFiles
{
public:
    // A save of `path` failed: the file stays marked, `retry` saves it again (true when it did).
    // The first failure of a streak logs "<message>; no stake is taken until it is saved" with
    // `tag`; later ones of the same streak log nothing.
    void Failed(const char* tag, const std::string& path, const std::string& message,
                std::function<bool()> retry);
    // A save of `path` succeeded: its mark (if any) goes, and its streak ends.
    void Saved(const std::string& path);

    // Tries the marked files whose back-off has passed, or every marked file when `now` is set.
    void Retry(bool now = false);

    bool Any() const { return !files.empty(); }
    bool IsMarked(const std::string& path) const;
    // The marked files' names, comma-separated, for a log line.
    std::string Names() const;
    // The failed tries of the streak of `path` so far (0 when not marked).
    int32_t FailedTries(const std::string& path) const;

    // Tests: forgets every mark.
    void Clear() { files.clear(); }

private:
    struct SUnsaved
    {
        std::string path;
        std::function<bool()> retry;
        int32_t failures = 0;   // failed tries in this streak
        uint32_t nextTryMs = 0; // the process clock's tick of the next try by Retry
        bool tryAtOnce = true;  // the first retry comes with the next Retry call
    };
    SUnsaved* Find(const std::string& path);
    std::vector<SUnsaved> files;
    bool retrying = false; // inside Retry: a save that fails again only counts its try
};

extern CUnsavedFiles unsavedFiles;
