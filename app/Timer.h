// The engine's stopwatch and countdown: every timed behaviour of the game (idle time-outs, the
// opponent's thinking time, message delays) polls one of these in its frame loop. It reads the
// process clock (platform/Clock.h), so tests run it on virtual time.
//
// A value type: each user owns its own timer. Main thread only.
#pragma once

#include <cstdint>

class CTimer
{
public:
    // Clears everything and takes the current counter as the start.
    void Start();

    // Arms (or, with armed false, disarms) a countdown of `seconds` from now that fires again
    // `repeats` more times, `seconds` apart. Negative seconds mean "practically never" (999999.9 s).
    void SetCountdown(float seconds, int32_t repeats, bool armed);

    // Pushes the deadline and the stored period back by `seconds`.
    void Extend(float seconds);

    // True once the deadline has passed (and still true at every later call when no repeats are
    // left); a repeat moves the deadline one period on from now.
    bool Expired();

    // Seconds since Start.
    float Elapsed() const;

    int64_t frequency = 0;     // counts per second; 0 = no performance counter (tick count used)
    int64_t startCounter = 0;  // counter at Start
    int64_t deadline = 0;      // counter value the countdown expires at
    uint32_t startTick = 0;    // tick count at Start (ms), used without a performance counter
    uint32_t deadlineTick = 0; // tick count of the deadline (ms), used without a performance counter
    float period = 0;          // seconds of one countdown
    int32_t repeatsLeft = 0;   // further expiries after the first
    bool disarmed = false;     // a disarmed timer never expires
};
