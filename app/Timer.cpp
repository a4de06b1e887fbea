/*
 * Measures time with the performance counter, or with millisecond ticks where the counter reports
 * frequency 0. Start resets the whole timer, so SetCountdown has to follow it, not precede it.
 * Expired is polled and itself re-arms the repeats.
 */
#include "app/Timer.h"

#include "platform/Clock.h"

namespace
{

// The largest countdown, for "never": the float nearest 999999.9 seconds.
constexpr float kForeverSeconds = 999999.875f;

int64_t CountsFor(float seconds, int64_t frequency)
{
    // Multiplied in double, since a float holds only about seven digits.
    return static_cast<int64_t>(static_cast<double>(seconds) * static_cast<double>(frequency));
}

} // namespace

void CTimer::Start()
{
    *this = CTimer();
    frequency = Clock::PerformanceFrequency();
    if (frequency != 0)
        startCounter = Clock::PerformanceCounter();
    else
        startTick = Clock::TickCount();
}

void CTimer::SetCountdown(float seconds, int32_t repeats, bool armed)
{
    if (seconds < 0)
        seconds = kForeverSeconds;
    // Lets a countdown work on a timer that was never started.
    if (frequency == 0)
        frequency = Clock::PerformanceFrequency();
    if (frequency != 0)
        deadline = Clock::PerformanceCounter() + CountsFor(seconds, frequency);
    else
        deadlineTick = Clock::TickCount() + static_cast<uint32_t>(seconds * 1000.0f);
    period = seconds;
    repeatsLeft = repeats;
    disarmed = !armed;
}

void CTimer::Extend(float seconds)
{
    if (frequency != 0)
        deadline += CountsFor(seconds, frequency);
    else
        deadlineTick += static_cast<uint32_t>(seconds * 1000.0f);
    // Later repeats become longer too, not just the current one.
    period += seconds;
}

bool CTimer::Expired()
{
    if (disarmed)
        return false;
    if (frequency != 0)
    {
        int64_t now = Clock::PerformanceCounter();
        if (now < deadline)
            return false;
        if (repeatsLeft > 0)
        {
            // Counted from the poll: with a 2 s period due at 2.0 and polled at 2.3, the next
            // expiry is 4.3.
            deadline = now + CountsFor(period, frequency);
            --repeatsLeft;
        }
        return true;
    }
    uint32_t now = Clock::TickCount();
    // The signed difference stays right when the tick count wraps, for deadlines less than 2^31 ms
    // away.
    if (static_cast<int32_t>(now - deadlineTick) < 0)
        return false;
    if (repeatsLeft > 0)
    {
        deadlineTick = now + static_cast<uint32_t>(period * 1000.0f);
        --repeatsLeft;
    }
    return true;
}

float CTimer::Elapsed() const
{
    if (frequency != 0)
        return static_cast<float>(static_cast<double>(Clock::PerformanceCounter() - startCounter) /
                                  static_cast<double>(frequency));
    return static_cast<float>(Clock::TickCount() - startTick) / 1000.0f;
}
