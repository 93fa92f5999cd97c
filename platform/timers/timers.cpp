// Multimedia timers: one dedicated thread that calls one-shot events, one at
// a time, at the moment timeSetEvent was called plus the event's delay.
//
// The thread sleeps to the earliest deadline as an absolute time on the
// monotonic clock. It sleeps in a condition variable (libstdc++ waits there
// with pthread_cond_clockwait on CLOCK_MONOTONIC, the same kernel high
// resolution timer and timer slack as clock_nanosleep with TIMER_ABSTIME)
// so that a new, earlier event or a kill wakes it before the deadline. On
// every wake it looks at the clock again: nothing fires early.
//
// Without real-time priority the thread still only sleeps. Waking 2 ms early
// and spinning on the clock to the deadline was measured: it takes the
// lateness to a few microseconds while a core is free, but once every core
// is busy the spinning thread has used up its fair share when its deadline
// comes, the scheduler preempts it until its next tick (4 ms here), and the
// lateness got worse than a thread that wakes from its sleep at the deadline.
// A shorter time slice asked for with sched_setattr (granted to any user)
// did not help either.
//
// No lock is held while a callback runs. timeKillEvent therefore never waits
// for a callback, so it cannot deadlock against a callback that waits for
// the user-interface thread, and a callback may set and kill events itself.
#include <sys/prctl.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/realtime/realtime.h"
#include "platform/timers/timer_state.h"

TimerState& timers()
{
    static TimerState* state = new TimerState;
    return *state;
}

std::atomic<std::int32_t> faultCountdown{0};
std::atomic<UINT> capsMinOverride{0};
std::atomic<UINT> capsMaxOverride{0};
std::atomic<std::int64_t> appliedSlackNs{0};
std::atomic<std::int32_t> realTime{0};
std::atomic<std::int64_t> timerThreadTid{0};

namespace {

using Clock = TimerClock;

constexpr int realTimePriority = 1;   // the lowest SCHED_FIFO priority

// Directly where allowed, at once; else RealtimeKit is asked from another
// thread, so that the events due meanwhile are not held up by the bus.
void tryRealTimePriority()
{
    const std::int64_t tid = currentThreadId();
    timerThreadTid.store(tid);
    if (makeThreadRealtimeDirectly(tid, realTimePriority) != 0) {
        realTime.store(realtimeDirect);
        return;
    }
    requestRealtimeLater(tid, realTimePriority, &realTime);
}

void applySlack(std::int64_t slackNs)
{
    if (appliedSlackNs.load() == slackNs) return;
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slackNs), 0, 0, 0);
    appliedSlackNs.store(slackNs);
}


void timerThreadMain()
{
    tryRealTimePriority();
    // A real-time thread already has no slack (the kernel gives it 0); a
    // raised period then has nothing to lower.
    const std::int64_t defaultSlackNs = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    const std::int64_t raisedSlackNs = std::min<std::int64_t>(defaultSlackNs, 1);
    appliedSlackNs.store(defaultSlackNs);
    TimerState& state = timers();
    std::unique_lock guard(state.lock);
    for (;;) {
        applySlack(state.raised > 0 ? raisedSlackNs : defaultSlackNs);
        state.passes++;
        state.passed.notify_all();
        PendingEvent* next = state.exiting ? nullptr : earliestEvent(state);
        if (next == nullptr) {
            state.wake.wait(guard);
            continue;
        }
        if (Clock::now() < next->deadline) {
            state.wake.wait_until(guard, next->deadline);
            continue;
        }
        const PendingEvent event = *next;
        next->id = 0;
        state.runningId = event.id;
        guard.unlock();
        event.procedure(event.id, 0, event.user, 0, 0);
        guard.lock();
        state.runningId = 0;
    }
}

// Once the program is ending, no further callback starts: the callbacks of
// the playback reach into the window system, which is being torn down.
void stopFiringAtExit()
{
    TimerState& state = timers();
    std::lock_guard guard(state.lock);
    state.exiting = true;
    state.wake.notify_all();
}


bool injectedFault()
{
    std::int32_t left = faultCountdown.load();
    while (left > 0) {
        if (faultCountdown.compare_exchange_weak(left, left - 1)) return left == 1;
    }
    return false;
}

bool idInUse(const TimerState& state, UINT id)
{
    if (id == state.runningId) return true;
    for (const PendingEvent& event : state.pending)
        if (event.id == id) return true;
    return false;
}

UINT takeId(TimerState& state)
{
    for (;;) {
        const UINT id = state.nextId++;
        if (id != 0 && !idInUse(state, id)) return id;
    }
}

RaisedPeriod* raisedRow(TimerState& state, UINT period)
{
    for (RaisedPeriod& row : state.periods)
        if (row.count > 0 && row.period == period) return &row;
    return nullptr;
}

} // namespace

PendingEvent* earliestEvent(TimerState& state)
{
    PendingEvent* earliest = nullptr;
    for (PendingEvent& event : state.pending) {
        if (event.id == 0) continue;
        if (earliest == nullptr || event.deadline < earliest->deadline ||
            (event.deadline == earliest->deadline && event.order < earliest->order))
            earliest = &event;
    }
    return earliest;
}

void startTimerThread(TimerState& state)
{
    if (state.started) return;
    state.started = true;
    std::atexit(stopFiringAtExit);
    std::thread(timerThreadMain).detach();
}

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size)
{
    if (caps == nullptr || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    const bool overridden = capsMaxOverride.load() != 0;
    caps->wPeriodMin = overridden ? capsMinOverride.load() : minPeriodMs;
    caps->wPeriodMax = overridden ? capsMaxOverride.load() : maxPeriodMs;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period)
{
    if (period < minPeriodMs || period > maxPeriodMs) return TIMERR_NOCANDO;
    TimerState& state = timers();
    std::lock_guard guard(state.lock);
    RaisedPeriod* row = raisedRow(state, period);
    for (std::size_t i = 0; row == nullptr && i < state.periods.size(); i++)
        if (state.periods[i].count == 0) row = &state.periods[i];
    if (row == nullptr) return TIMERR_NOCANDO;
    row->period = period;
    row->count++;
    state.raised++;
    startTimerThread(state);
    state.wake.notify_all();
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period)
{
    TimerState& state = timers();
    std::lock_guard guard(state.lock);
    RaisedPeriod* row = raisedRow(state, period);
    if (row == nullptr) return TIMERR_NOCANDO;
    row->count--;
    state.raised--;
    state.wake.notify_all();
    return TIMERR_NOERROR;
}

UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK procedure, DWORD_PTR user, UINT event)
{
    const Clock::time_point calledAt = Clock::now();
    if (injectedFault()) return 0;
    if (procedure == nullptr || delay > maxPeriodMs || resolution > maxPeriodMs || event != TIME_ONESHOT)
        return 0;
    TimerState& state = timers();
    std::lock_guard guard(state.lock);
    for (PendingEvent& row : state.pending) {
        if (row.id != 0) continue;
        row = {takeId(state), state.nextOrder++, calledAt + std::chrono::milliseconds(delay), procedure, user};
        startTimerThread(state);
        state.wake.notify_all();
        return row.id;
    }
    return 0;
}

MMRESULT timeKillEvent(UINT timerId)
{
    TimerState& state = timers();
    std::lock_guard guard(state.lock);
    for (PendingEvent& row : state.pending) {
        if (timerId == 0 || row.id != timerId) continue;
        row.id = 0;
        state.wake.notify_all();
        return TIMERR_NOERROR;
    }
    return MMSYSERR_INVALPARAM;
}
