// The playback's state and its arithmetic, private to the sequencer; tests
// reach them through sequencer/sequencer_testing.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/timers/timers.h"
#include "sequencer/sequencer.h"

// ---- the playback state: one playback at a time ----
// play writes midiOut, playMenu, playToolbar, playTempo and timerPeriod
// before it sets the first event; the timer thread then only reads them.
// playCursor belongs to the timer thread. Read them from another thread only
// once playbackChainLive() has returned 0.
extern HMIDIOUT midiOut;
extern HMENU playMenu;
extern HWND playToolbar;
extern std::int32_t playTempo;
extern UINT timerPeriod;
extern EventNode* playCursor;
// Written by play (the first event) and by the timer thread (every later
// one), read by play when it must cancel a stopped chain.
extern std::atomic<UINT> timerId;
extern std::atomic<std::int32_t> stopRequested;
extern std::atomic<std::int32_t> firstCallback;

// 1 from a Play that set its first event until that chain has ended (device
// closed, resolution restored, commands switched back), 0 otherwise. A
// caller that sees 0 sees everything the chain did.
std::int32_t playbackChainLive();

// The timer resolution for a device's capabilities: the larger of its
// minimum and 5 ms, but never above its maximum.
UINT timerPeriodFor(const TIMECAPS& caps);
// The delay of the first event: one second, or the period when that is longer.
UINT firstEventDelay(UINT period);
// Milliseconds per tick at a tempo: 60000 / (tempo x 384), the product taken
// as a 32-bit integer, the division in double precision.
double millisecondsPerTick(std::int32_t tempo);
// The delay of a distance in ticks, truncated to whole milliseconds.
UINT delayForTicks(std::uint32_t ticks, double msPerTick);

// What a timing probe linked into a test or a benchmark hears of the chain
// (see playback_probe.h): that play begins one, each event it asks for with
// its delay, and each event's callback as it begins. Null in the program,
// which then pays one test of a pointer per event.
struct ChainObserver {
    void (*begun)();
    void (*asked)(UINT delayMs);
    void (*fired)();
};
// Set before main() by the probe's own initialisation, never after.
extern const ChainObserver* chainObserver;
