// Worker thread start: the stand-in for creating a thread and setting its priority. The engine
// passes the priority on the Windows scale (-2 lowest .. +2 highest) that the user option
// "ThreadPrioritySetting" names; here it becomes the thread's nice value.
//
// Called by the media library's loader thread and the audio thread and decoders.
#pragma once

#include <functional>
#include <thread>

namespace Platform
{

// Starts `body` on a new thread that first takes the given priority. Raising priority above normal
// needs privileges the process may not have; the thread then runs at normal priority.
std::thread StartThread(std::function<void()> body, int windowsPriority);

// The nice value used for a Windows-scale priority (exposed for tests).
int NiceForPriority(int windowsPriority);

} // namespace Platform
