/*
 * Serves one nanosecond counter from either the steady clock or a stored virtual value, picked by
 * a flag on each read, and derives the millisecond ticks from it. SleepMs obeys the same flag,
 * while SleepRealMs ignores it.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using SteadyClock = std::chrono::steady_clock;

const SteadyClock::time_point processStart = SteadyClock::now();

std::atomic<bool> virtualOn{false};
std::atomic<int64_t> virtualNow{0}; // nanoseconds since process start

int64_t RealNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - processStart).count();
}

} // namespace

namespace Clock
{

int64_t PerformanceFrequency()
{
    return 1000000000;
}

int64_t PerformanceCounter()
{
    return virtualOn.load() ? virtualNow.load() : RealNow();
}

uint32_t TickCount()
{
    return static_cast<uint32_t>(PerformanceCounter() / 1000000);
}

void SleepMs(uint32_t milliseconds)
{
    if (virtualOn.load())
    {
        AdvanceVirtualClock(static_cast<int64_t>(milliseconds) * 1000000);
        return;
    }
    SleepRealMs(milliseconds);
}

void SleepRealMs(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void UseVirtualClock(bool on)
{
    // Only a switch from off to on copies the real reading, and it does so before raising the
    // flag, so time does not jump back to an old virtual value.
    if (on && !virtualOn.load())
        virtualNow.store(RealNow());
    virtualOn.store(on);
}

bool IsVirtual()
{
    return virtualOn.load();
}

void AdvanceVirtualClock(int64_t nanoseconds)
{
    if (virtualOn.load() && nanoseconds > 0)
        virtualNow.fetch_add(nanoseconds);
}

} // namespace Clock
