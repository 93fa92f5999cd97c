/*
 * Lets tests steer the timers through atomics that the timer calls read, and wait on the condition
 * variable the timer thread signals on each pass of its loop.
 */
#include "platform/timers/timers_testing.h"

#include <mutex>

#include "platform/timers/timer_state.h"

void overrideTimeCaps(UINT periodMin, UINT periodMax)
{
    capsMinOverride.store(periodMin);
    // The maximum alone switches the override on: (5, 0) still reports the layer's own periods.
    capsMaxOverride.store(periodMax);
}

void failNthTimeSetEvent(std::int32_t n) { faultCountdown.store(n > 0 ? n : 0); }

std::int32_t waitUntilTimerIdle(std::int32_t timeoutMs)
{
    TimerState& state = timers();
    std::unique_lock guard(state.lock);
    // An event leaves the pending table before its callback runs, so runningId must be checked
    // too.
    const auto idle = [&state]() { return state.runningId == 0 && earliestEvent(state) == nullptr; };
    return state.passed.wait_for(guard, std::chrono::milliseconds(timeoutMs), idle) ? 1 : 0;
}

std::int32_t raisedPeriodCount()
{
    TimerState& state = timers();
    std::lock_guard guard(state.lock);
    return state.raised;
}

std::int64_t timerThreadSlackNs() { return appliedSlackNs.load(); }

std::int32_t timerThreadRealTime() { return realTime.load(); }

std::int64_t timerThreadId() { return timerThreadTid.load(); }

std::int32_t syncTimerThread(std::int32_t timeoutMs)
{
    TimerState& state = timers();
    std::unique_lock guard(state.lock);
    startTimerThread(state);
    // The thread applies its slack before raising passes, under this lock, so going from 7 to 8
    // proves it saw the current raised count.
    const std::uint64_t before = state.passes;
    state.wake.notify_all();
    const auto passedOnce = [&state, before]() { return state.passes > before; };
    return state.passed.wait_for(guard, std::chrono::milliseconds(timeoutMs), passedOnce) ? 1 : 0;
}
