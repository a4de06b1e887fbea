// The process clock: the stand-in for the performance counter, the millisecond tick count and
// Sleep. Every timer, frame cap and time stamp in the engine reads this one clock.
//
// Tests install a virtual clock: time then stands still until AdvanceVirtualClock moves it, and
// SleepMs advances it instead of sleeping, so frame loops run as fast as the machine allows and
// give the same results on every run.
//
// Owned by nobody (process-wide); called from every module on the main thread, and from worker
// threads only through SleepRealMs.
#pragma once

#include <cstdint>

namespace Clock
{

// Counts per second of PerformanceCounter (nanoseconds: 1,000,000,000).
int64_t PerformanceFrequency();

// Monotonic counter in PerformanceFrequency units since the process started.
int64_t PerformanceCounter();

// Milliseconds since the process started, wrapping at 2^32 like the system tick count.
uint32_t TickCount();

// Waits the given milliseconds through the process clock: under the virtual clock it advances
// time by that much and returns at once.
void SleepMs(uint32_t milliseconds);

// Worker threads (audio, decoding) pace themselves in real time whatever clock is installed, so
// that a test's virtual time is only moved by the thread that drives it.
void SleepRealMs(uint32_t milliseconds);

// Switches the virtual clock on (starting at the current real reading) or back off.
void UseVirtualClock(bool on);
bool IsVirtual();

// Moves the virtual clock forward; ignored when the real clock is in use.
void AdvanceVirtualClock(int64_t nanoseconds);
inline void AdvanceVirtualClockMs(int64_t milliseconds)
{
    AdvanceVirtualClock(milliseconds * 1000000);
}

} // namespace Clock
