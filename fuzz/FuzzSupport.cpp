/*
 * Gives fuzz runs a per-process scratch folder, file helpers that work on the paths they are
 * given, and a cursor that cuts fuzz input into pieces. The folder is made on first request and
 * removed at normal exit. Entering it is scoped: the working directory changes on construction and
 * goes back on destruction. Setup failures and failed checks abort, so the fuzzer sees them as
 * crashes.
 */
#include "fuzz/FuzzSupport.h"

#include "app/EngineCore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string scratch;

void RemoveScratch()
{
    std::error_code error;
    if (!scratch.empty())
        std::filesystem::remove_all(scratch, error);
}

} // namespace

const std::string& ScratchFolder()
{
    if (scratch.empty())
    {
        struct stat info;
        std::string base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
        scratch = base + "/tidewick-fuzz-" + std::to_string(getpid());
        if (mkdir(scratch.c_str(), 0700) != 0 && errno != EEXIST)
        {
            std::fprintf(stderr, "fuzz: cannot create %s\n", scratch.c_str());
            std::abort();
        }
        // Reached once per process, since the path is no longer empty on later calls.
        std::atexit(RemoveScratch);
    }
    return scratch;
}

void EnterScratchFolder()
{
    // Lasts only for this call: the engine resets inside the scratch folder, then the caller's
    // working directory returns.
    CInScratchFolder inside;
    engineCore.ResetForTests();
}

CInScratchFolder::CInScratchFolder() : previous(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (previous < 0 || chdir(ScratchFolder().c_str()) != 0)
    {
        std::fprintf(stderr, "fuzz: cannot enter %s\n", scratch.c_str());
        std::abort();
    }
}

CInScratchFolder::~CInScratchFolder()
{
    if (fchdir(previous) != 0)
        std::abort();
    close(previous);
}

void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    size_t written = 0;
    while (ok && written < size)
    {
        // A write may take fewer bytes than asked, so the loop goes on from what was written; zero
        // or an error ends it as failure.
        ssize_t n = write(fd, data + written, size - written);
        ok = n > 0;
        written += ok ? size_t(n) : 0;
    }
    if (fd >= 0 && close(fd) != 0)
        ok = false;
    if (!ok)
    {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

bool ScratchFileExists(const std::string& path)
{
    struct stat info
    {
    };
    // A dangling symbolic link counts as existing, because lstat does not follow it.
    return lstat(path.c_str(), &info) == 0;
}

void RemoveScratchFile(const std::string& path)
{
    unlink(path.c_str());
}

std::vector<uint8_t> CFuzzInput::Bytes(size_t count)
{
    // With 10 bytes, position 8 and count 5, this takes 2.
    size_t take = std::min(count, size - std::min(position, size));
    std::vector<uint8_t> out(data + position, data + position + take);
    position += take;
    return out;
}

std::vector<uint8_t> CFuzzInput::Until(uint8_t separator)
{
    size_t start = std::min(position, size);
    size_t end = start;
    while (end < size && data[end] != separator)
        ++end;
    std::vector<uint8_t> out(data + start, data + end);
    // Steps over the separator, which is not returned: 1 2 0 3 split at 0 gives 1 2, then 3.
    position = end < size ? end + 1 : end;
    return out;
}

void FuzzCheckFailed(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz: check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}
