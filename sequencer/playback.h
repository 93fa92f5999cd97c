// The playback's state and its arithmetic, private to the sequencer; tests
// reach them through sequencer/sequencer_testing.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/timers/timers.h"
#include "sequencer/sequencer.h"

// ---- the chain's own copy of the playback list ----
// The chain never reads the event lists: the user-interface thread may
// empty and rebuild them (a Compose right after Stop) while a callback of
// the stopped chain is still sending. Play copies the finished playback
// list into this table instead, while no chain is live, before it sets the
// first event; from then until the chain has ended only the timer thread
// reads it.
struct ChainEvent {
    std::uint32_t delta;   // ticks since the event before
    BYTE status;           // with the channel, the short message's low byte
    BYTE channel;
    BYTE data1;
    BYTE data2;
};
extern ChainEvent* chainEvents;
extern std::int32_t chainEventCount;

// Called by play: the playback list as the chain sends it, every event of
// an unknown kind left out. Returns 1, or 0 when the table cannot grow to
// the list's length (it is then empty).
std::int32_t copyPlaybackListForChain();

// ---- the playback state: one playback at a time ----
// play writes midiOut, playMenu, playToolbar, playTempo, timerPeriod and the
// chain's copy before it sets the first event; the timer thread then only
// reads them. playCursor, an index into the copy, belongs to the timer
// thread. Read them from another thread only once playbackChainLive() has
// returned 0.
extern HMIDIOUT midiOut;
extern HMENU playMenu;
extern HWND playToolbar;
extern std::int32_t playTempo;
extern UINT timerPeriod;
extern std::int32_t playCursor;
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
