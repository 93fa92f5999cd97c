// The timer thread's state, private to the timers: the operations of
// platform/timers/timers.h and the test hooks of timers_testing.cpp share it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/timers/timers.h"

using TimerClock = std::chrono::steady_clock;

constexpr UINT minPeriodMs = 1;
constexpr UINT maxPeriodMs = 1000000;
constexpr std::size_t maxPendingEvents = 64;
constexpr std::size_t maxRaisedPeriods = 16;

struct PendingEvent {
    UINT id;                 // 0: the row is free
    std::uint64_t order;     // events with one deadline fire in the order set
    TimerClock::time_point deadline;
    LPTIMECALLBACK procedure;
    DWORD_PTR user;
};

struct RaisedPeriod {
    UINT period;
    std::int32_t count;      // 0: the row is free
};

struct TimerState {
    std::mutex lock;
    std::condition_variable wake;      // to the timer thread: look again
    std::condition_variable passed;    // from the timer thread: one more pass
    std::array<PendingEvent, maxPendingEvents> pending{};
    std::array<RaisedPeriod, maxRaisedPeriods> periods{};
    std::int32_t raised = 0;
    UINT nextId = 1;
    std::uint64_t nextOrder = 0;
    UINT runningId = 0;                // the event whose callback runs now
    std::uint64_t passes = 0;
    bool started = false;
    bool exiting = false;
};

// Never destroyed: the detached timer thread may use it until the process
// is gone.
TimerState& timers();

// Set by tests (timers_testing.h): the number of timeSetEvent calls until
// one fails, and the periods timeGetDevCaps reports instead of its own.
extern std::atomic<std::int32_t> faultCountdown;
extern std::atomic<UINT> capsMinOverride;
extern std::atomic<UINT> capsMaxOverride;
// What the timer thread last applied to itself.
extern std::atomic<std::int64_t> appliedSlackNs;
extern std::atomic<std::int32_t> realTime;
extern std::atomic<std::int64_t> timerThreadTid;

// Under the state's lock.
PendingEvent* earliestEvent(TimerState& state);
void startTimerThread(TimerState& state);
