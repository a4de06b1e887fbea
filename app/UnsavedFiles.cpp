#include "app/UnsavedFiles.h"

#include "app/EngineCore.h"
#include "platform/Clock.h"

#include <algorithm>

CUnsavedFiles unsavedFiles;

namespace
{
const uint32_t kFirstBackOffMs = 1000;
const uint32_t kLongestBackOffMs = 30000;

// The wait after the n-th failed try of a streak (the first retry comes at once): 1 s after the
// second, then 2 s, 4 s ... at most 30 s.
uint32_t BackOffMs(int32_t failures)
{
    uint32_t wait = kFirstBackOffMs;
    for (int32_t i = 2; i < failures && wait < kLongestBackOffMs; ++i)
        wait *= 2;
    return std::min(wait, kLongestBackOffMs);
}
} // namespace

CUnsavedFiles::SUnsaved* CUnsavedFiles::Find(const std::string& path)
{
    auto found =
        std::find_if(files.begin(), files.end(), [&](const SUnsaved& file) { return file.path == path; });
    return found == files.end() ? nullptr : &*found;
}

void CUnsavedFiles::Failed(const char* tag, const std::string& path, const std::string& message,
                           std::function<bool()> retry)
{
    SUnsaved* file = Find(path);
    if (!file)
    {
        engineCore.LogError(tag, "%s; no stake is taken until it is saved", message.c_str());
        files.push_back({path, std::move(retry)});
        file = &files.back();
    }
    else if (retry)
        file->retry = std::move(retry);
    ++file->failures;
    // a failure outside Retry (a save the game asked for) still gets its try at the next call
    file->tryAtOnce = !retrying && file->failures == 1;
    file->nextTryMs = Clock::TickCount() + BackOffMs(file->failures);
}

void CUnsavedFiles::Saved(const std::string& path)
{
    files.erase(
        std::remove_if(files.begin(), files.end(), [&](const SUnsaved& file) { return file.path == path; }),
        files.end());
}

void CUnsavedFiles::Retry(bool now)
{
    if (retrying || files.empty())
        return;
    const uint32_t tick = Clock::TickCount();
    // the saves report back into the list, so the due ones are picked first
    std::vector<std::pair<std::string, std::function<bool()>>> due;
    for (SUnsaved& file : files)
        if (now || file.tryAtOnce || int32_t(tick - file.nextTryMs) >= 0)
            due.emplace_back(file.path, file.retry);
    retrying = true;
    for (auto& [path, retry] : due)
    {
        const int32_t before = FailedTries(path);
        if (retry && retry())
        {
            Saved(path);
            continue;
        }
        // a save that failed without saying so still counts its try
        SUnsaved* file = Find(path);
        if (file && file->failures == before)
        {
            ++file->failures;
            file->nextTryMs = tick + BackOffMs(file->failures);
        }
        if (file)
            file->tryAtOnce = false;
    }
    retrying = false;
}

bool CUnsavedFiles::IsMarked(const std::string& path) const
{
    return std::any_of(files.begin(), files.end(), [&](const SUnsaved& file) { return file.path == path; });
}

std::string CUnsavedFiles::Names() const
{
    std::string names;
    for (const SUnsaved& file : files)
        names += (names.empty() ? "" : ", ") + file.path;
    return names;
}

int32_t CUnsavedFiles::FailedTries(const std::string& path) const
{
    for (const SUnsaved& file : files)
        if (file.path == path)
            return file.failures;
    return 0;
}
