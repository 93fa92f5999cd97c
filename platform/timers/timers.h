// The multimedia timers the playback calls (winmm by their own names): one
// dedicated thread that runs one-shot events, one callback at a time.
#pragma once

#include "platform/win_types.h"

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};

using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);

// Periods from 1 ms to 1000000 ms; a size below sizeof(TIMECAPS) gives
// TIMERR_NOCANDO.
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
// Counted per period: every timeEndPeriod must match an earlier
// timeBeginPeriod of the same period (else TIMERR_NOCANDO). While any
// period is raised the timer thread runs with the least timer slack.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Sets a one-shot event: the procedure is called once, on the timer thread,
// at the moment of this call plus delay milliseconds, never earlier.
// Callbacks run one at a time; events due together run in the order set.
// Returns the event's identifier, never 0, or 0 when it cannot be set: a
// null procedure, a delay or resolution above 1000000 ms, or TIME_PERIODIC,
// which is not offered. A delay of 0 fires as soon as the thread is free.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK procedure, DWORD_PTR user, UINT event);
// Cancels a pending event. TIMERR_NOERROR: the event was pending and its
// procedure will never be called. MMSYSERR_INVALPARAM: there was nothing to
// cancel: the identifier is unknown, already killed, or its callback has
// been taken to run (it may be running now, or done). It never waits for a
// callback, so it may be called from any thread, from inside a callback
// (its own event included) and while a callback waits for the calling
// thread.
MMRESULT timeKillEvent(UINT timerId);
