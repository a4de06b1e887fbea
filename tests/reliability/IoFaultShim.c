// A failing flash card on demand, preloaded into a program under test (LD_PRELOAD): the k-th of its
// writes to a regular file, fsyncs of one and renames (IOFAULT_AT=k, counted from 1; unset or 0:
// none fails) fails once with the errno IOFAULT_ERRNO (default EIO; 28 is ENOSPC), without doing
// anything; IOFAULT_TIMES=n makes n calls from the k-th on fail (0: every one from then on: a disk
// that stays full). Only files under the folder IOFAULT_UNDER count (every file when unset), leaving out
// its output/ subfolder (the error log). At exit the number of calls counted is written to the
// file IOFAULT_REPORT ("calls N", then "failed CALL PATH" when one failed), so that a sweep knows
// how far to go. Children of the program (the platform simulator) run without the library.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static long long calls;
static long long failAt;
static long long failTimes = 1;
static int failErrno = EIO;
static char under[4096];
static char failed[4200];

__attribute__((constructor)) static void Start(void)
{
    const char* at = getenv("IOFAULT_AT");
    const char* number = getenv("IOFAULT_ERRNO");
    const char* folder = getenv("IOFAULT_UNDER");
    const char* times = getenv("IOFAULT_TIMES");
    failAt = at ? strtoll(at, NULL, 10) : 0;
    if (times)
        failTimes = strtoll(times, NULL, 10);
    if (number && atoi(number) > 0)
        failErrno = atoi(number);
    if (folder)
        snprintf(under, sizeof under, "%s", folder);
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void Stop(void)
{
    const char* report = getenv("IOFAULT_REPORT");
    if (!report)
        return;
    char text[4300];
    int length = snprintf(text, sizeof text, "calls %lld\n%s", calls, failed);
    int fd = (int)syscall(SYS_open, report, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
    {
        syscall(SYS_write, fd, text, (size_t)length);
        syscall(SYS_close, fd);
    }
}

static int Counts(const char* path)
{
    size_t length = strlen(under);
    if (length == 0)
        return 1;
    if (strncmp(path, under, length) != 0 || (path[length] != '/' && path[length] != '\0'))
        return 0;
    return strncmp(path + length, "/output/", 8) != 0;
}

static char lastPath[4096];

static int CountsFd(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    snprintf(lastPath, sizeof lastPath, "%s", path);
    return Counts(path);
}

static int CountsPath(const char* path)
{
    if (path[0] == '/')
        return Counts(path);
    char absolute[8192], folder[4096];
    if (!getcwd(folder, sizeof folder))
        return 0;
    snprintf(absolute, sizeof absolute, "%s/%s", folder, path);
    return Counts(absolute);
}

// True when this counted call is the one to fail.
static int FailsNow(const char* call, const char* path)
{
    ++calls;
    if (failAt <= 0 || calls < failAt || (failTimes > 0 && calls >= failAt + failTimes))
        return 0;
    // the report names the first call that failed
    if (!failed[0])
        snprintf(failed, sizeof failed, "failed %s %s\n", call, path);
    return 1;
}

ssize_t write(int fd, const void* data, size_t size)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (CountsFd(fd) && FailsNow("write", lastPath))
    {
        errno = failErrno;
        return -1;
    }
    return real(fd, data, size);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (CountsFd(fd) && FailsNow("fsync", lastPath))
    {
        errno = failErrno;
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (CountsPath(from) && FailsNow("rename", to))
    {
        errno = failErrno;
        return -1;
    }
    return real(from, to);
}
