// A power cut on demand, preloaded into a program under test (LD_PRELOAD): every write to a regular
// file, every fsync and every rename is, with a chance of one in POWERCUT_ONE_IN (unset or 0:
// never), the last thing the process does: it is killed with SIGKILL before the call, after it, or
// (for a write) half way through its bytes. POWERCUT_SEED seeds the choice (default: the process
// id). Standard output, pipes and sockets are left alone. With POWERCUT_LOG set, the call and file
// of each cut are appended to that file first ("write /path/Journal.dat.tmp half").
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned long long state;
static long odds = -1;

static unsigned Next(void)
{
    if (odds < 0)
    {
        const char* seed = getenv("POWERCUT_SEED");
        const char* oneIn = getenv("POWERCUT_ONE_IN");
        state = seed ? strtoull(seed, NULL, 10) : (unsigned long long)getpid();
        odds = oneIn ? strtol(oneIn, NULL, 10) : 0;
    }
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (unsigned)(state >> 33);
}

// 0: go on; 1: cut before the call; 2: cut after it; 3: cut half way (writes only).
static int Decide(void)
{
    unsigned draw = Next();
    if (odds <= 0 || draw % (unsigned)odds != 0)
        return 0;
    return 1 + (int)(Next() % 3);
}

static void Cut(const char* call, const char* path, int how)
{
    const char* log = getenv("POWERCUT_LOG");
    if (log)
    {
        static const char* const kHow[] = {"", "before", "after", "half"};
        char line[4200];
        int length = snprintf(line, sizeof line, "%s %s %s\n", call, path, kHow[how]);
        int fd = (int)syscall(SYS_open, log, O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0)
        {
            syscall(SYS_write, fd, line, (size_t)length);
            syscall(SYS_close, fd);
        }
    }
    kill(getpid(), SIGKILL);
    for (;;)
        pause();
}

static const char* PathOf(int fd, char* buffer, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, buffer, size - 1);
    buffer[length > 0 ? length : 0] = '\0';
    return buffer;
}

static int IsRegularFile(int fd)
{
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    int cut = IsRegularFile(fd) ? Decide() : 0;
    char path[4096];
    if (cut)
        PathOf(fd, path, sizeof path);
    if (cut == 3 && size < 2)
        cut = 2;
    if (cut == 1)
        Cut("write", path, cut);
    if (cut == 3)
    {
        real(fd, data, size / 2);
        Cut("write", path, cut);
    }
    ssize_t written = real(fd, data, size);
    if (cut)
        Cut("write", path, cut);
    return written;
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    int cut = IsRegularFile(fd) ? Decide() : 0;
    if (cut == 3)
        cut = 2;
    char path[4096];
    if (cut)
        PathOf(fd, path, sizeof path);
    if (cut == 1)
        Cut("fsync", path, cut);
    int result = real(fd);
    if (cut)
        Cut("fsync", path, cut);
    return result;
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    int cut = Decide();
    if (cut == 3)
        cut = 2;
    if (cut == 1)
        Cut("rename", to, cut);
    int result = real(from, to);
    if (cut)
        Cut("rename", to, cut);
    return result;
}
