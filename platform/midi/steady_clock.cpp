/*
 * Reads the steady clock in nanoseconds and sleeps until absolute moments on it.
 */
#include "platform/midi/steady_clock.h"

#include <cerrno>
#include <chrono>

std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

timespec monotonicTimespec(std::int64_t ns)
{
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

void sleepUntilNs(std::int64_t ns)
{
    const timespec deadline = monotonicTimespec(ns);
    // The deadline is absolute, so sleeping again after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}
