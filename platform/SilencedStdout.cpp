/*
 * Points the standard output descriptor at /dev/null and later back at its duplicate, flushing
 * first each time so that buffered text reaches the right target.
 */
#include "platform/SilencedStdout.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{

CSilencedStdout::CSilencedStdout()
{
    std::fflush(stdout);
    saved = dup(STDOUT_FILENO);
    int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere >= 0)
    {
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
}

CSilencedStdout::~CSilencedStdout()
{
    std::fflush(stdout);
    if (saved >= 0)
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
}

} // namespace Platform
