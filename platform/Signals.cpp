/*
 * Reads the current action of each signal in kSignals without changing it, and the destructor
 * installs those bytes again; a signal whose read failed is left alone.
 */
#include "platform/Signals.h"

#include <csignal>
#include <cstring>

namespace Platform
{

namespace
{

// A signal's position is its slot in saved and savedOk, so the length must equal kSignalCount.
const int kSignals[] = {SIGABRT, SIGTERM, SIGINT};

} // namespace

static_assert(sizeof(struct sigaction) <= 256, "the saved action must fit its place");

CKeepTerminationHandlers::CKeepTerminationHandlers()
{
    for (int i = 0; i < kSignalCount; ++i)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        savedOk[i] = sigaction(kSignals[i], nullptr, &action) == 0;
        std::memcpy(saved[i], &action, sizeof action);
    }
}

CKeepTerminationHandlers::~CKeepTerminationHandlers()
{
    for (int i = 0; i < kSignalCount; ++i)
    {
        if (!savedOk[i])
            continue;
        struct sigaction action;
        std::memcpy(&action, saved[i], sizeof action);
        sigaction(kSignals[i], &action, nullptr);
    }
}

} // namespace Platform
