// What the timers show to tests and only to tests (library
// velorin_timers_testing): fault injection and a look at the timer thread's
// state. The program never calls these.
#pragma once

#include <cstdint>

#include "platform/timers/timers.h"

// Makes timeGetDevCaps report these periods instead of the layer's own, to
// try how a caller copes with other devices; (0, 0) restores the truth.
// The periods that timeBeginPeriod and timeSetEvent accept do not change.
void overrideTimeCaps(UINT periodMin, UINT periodMax);

// Makes the n-th next call of timeSetEvent fail (n = 1: the very next one);
// 0 cancels a pending fault.
void failNthTimeSetEvent(std::int32_t n);

// Waits until no event is pending and no callback is running, for at most
// timeoutMs. Returns 1 when the timer thread is idle, 0 on timeout.
std::int32_t waitUntilTimerIdle(std::int32_t timeoutMs);

// The number of timeBeginPeriod calls not yet matched by timeEndPeriod.
std::int32_t raisedPeriodCount();

// The timer slack, in nanoseconds, the timer thread last applied to itself
// (0 before the thread has started), and whether it runs with a real-time
// priority: 0 refused (or not yet answered), 1 granted directly, 2 granted
// by RealtimeKit; and its kernel thread id (0 before it has started).
std::int64_t timerThreadSlackNs();
std::int32_t timerThreadRealTime();
std::int64_t timerThreadId();

// Makes the timer thread apply its slack now: returns once it has looked at
// the raised period count (at most timeoutMs). Returns 1 on success.
std::int32_t syncTimerThread(std::int32_t timeoutMs);
