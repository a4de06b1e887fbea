// Keeps the process's own answers to the termination signals (SIGABRT, SIGTERM, SIGINT) across
// a call into a library that installs handlers of its own. The 3D engine's console device
// points all three at a handler that closes the last console device made, through a pointer
// that is left dangling once that device is gone: a later abort (an assert, or a sanitizer's
// own failure at exit) would then crash inside the handler and hang instead of ending.
//
// Used by the video device around making its console devices, on the main thread.
#pragma once

namespace Platform
{

class CKeepTerminationHandlers
{
public:
    CKeepTerminationHandlers();
    // puts back the handlers in force when this object was made
    ~CKeepTerminationHandlers();
    CKeepTerminationHandlers(const CKeepTerminationHandlers&) = delete;
    CKeepTerminationHandlers& operator=(const CKeepTerminationHandlers&) = delete;

private:
    static constexpr int kSignalCount = 3;
    // the saved actions, opaque here so that callers see no system header
    alignas(16) unsigned char saved[kSignalCount][256];
    bool savedOk[kSignalCount] = {};
};

} // namespace Platform
