// Quiets the process's standard output for as long as an object of this class lives: the 3D
// engine's console devices print their frames as text there. Standard output goes to /dev/null
// and comes back, flushed on both sides, when the object ends.
//
// Used by the video device around making and running console devices, on the main thread.
#pragma once

namespace Platform
{

class CSilencedStdout
{
public:
    CSilencedStdout();
    ~CSilencedStdout();
    CSilencedStdout(const CSilencedStdout&) = delete;
    CSilencedStdout& operator=(const CSilencedStdout&) = delete;

private:
    int saved = -1; // a copy of the standard output kept while it is quiet
};

} // namespace Platform
