// The priority of the engine's worker threads (media loading, audio players and decoders): the
// user option "ThreadPrioritySetting" on the Windows scale, and the thread start that applies it.
//
// Called by the modules that start worker threads, on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

// "normal" 0, "below" -1, "above" +1, "highest" +2, "lowest" -2 (any case); anything else or a
// missing option: 0.
int32_t ConfiguredThreadPriority();

// Starts a worker thread with the configured priority.
std::thread StartWorkerThread(std::function<void()> body);
