#include "sequencer/playback.h"

#include <algorithm>
#include <array>
#include <limits>
#include <thread>

#include "core/core.h"
#include "resources/resource_ids.h"

constexpr UINT periodFloor = 5;
constexpr UINT firstDelayMs = 1000;
static_assert(sizeof(TIMECAPS) == 8);

HMIDIOUT midiOut = nullptr;
HMENU playMenu = nullptr;
HWND playToolbar = nullptr;
std::int32_t playTempo = 0;
UINT timerPeriod = 0;
std::int32_t playCursor = 0;
std::atomic<UINT> timerId{0};
std::atomic<std::int32_t> stopRequested{0};
std::atomic<std::int32_t> firstCallback{0};
constinit const ChainObserver* chainObserver = nullptr;

namespace {

// ---- the command states ----

//   target               command          enable
constexpr std::array<CommandSwitch, 5> playingSwitches{{
    {Switched::MenuItem, commandPlay, false},
    {Switched::MenuItem, commandStop, true},
    {Switched::MenuItem, commandCompose, false},
    {Switched::Button, commandStop, true},
    {Switched::Button, commandPlay, false},
}};
constexpr std::array<CommandSwitch, 5> idleSwitches{{
    {Switched::MenuItem, commandPlay, true},
    {Switched::MenuItem, commandStop, false},
    {Switched::MenuItem, commandCompose, true},
    {Switched::Button, commandStop, false},
    {Switched::Button, commandPlay, true},
}};
static_assert(playingSwitches.size() == 5 && idleSwitches.size() == 5);

}  // namespace

MMRESULT sendShortMessage(HMIDIOUT device, std::int32_t status, std::int32_t channel, std::int32_t data1,
                          std::int32_t data2)
{
    const DWORD word = static_cast<DWORD>(status) | static_cast<DWORD>(channel) |
                       (static_cast<DWORD>(data1) << 8) | (static_cast<DWORD>(data2) << 16);
    return midiOutShortMsg(device, word);
}

static void sendEvent(const ChainEvent& event)
{
    sendShortMessage(midiOut, event.status, event.channel, event.data1, event.data2);
}

// ---- time ----

UINT timerPeriodFor(const TIMECAPS& caps)
{
    return std::min(std::max(caps.wPeriodMin, periodFloor), caps.wPeriodMax);
}

UINT firstEventDelay(UINT period)
{
    return std::max(firstDelayMs, period);
}

double millisecondsPerTick(std::int32_t tempo)
{
    // The product wraps as the original 32-bit arithmetic did, without the
    // undefined behaviour of a signed overflow.
    const auto product =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(tempo) * static_cast<std::uint32_t>(ticksPerBeat));
    return 60000.0 / static_cast<double>(product);
}

// Tempos outside the Settings' range could give a delay no UINT holds (or
// none at all, at tempo 0); those saturate instead of being undefined.
UINT delayForTicks(std::uint32_t ticks, double msPerTick)
{
    const double ms = static_cast<double>(ticks) * msPerTick;
    if (!(ms >= 0.0)) return 0;
    if (ms >= static_cast<double>(std::numeric_limits<UINT>::max())) return std::numeric_limits<UINT>::max();
    return static_cast<UINT>(ms);
}

// ---- the chain ----
//
// One chain at a time. The Stop command only raises stopRequested; the chain
// itself ends at its pending event, which can be seconds away (the first event
// comes a second after Play, a half note lasts 4 s at tempo 30), while Play is
// offered again at once. A second chain must not start before the first has
// ended: its pending event would carry on with the new chain's cursor, and the
// first device handle would be lost.
//
// Play does not wait for that event: the user-interface thread must never
// wait for the timer thread, because the ending chain switches the commands
// back through EnableMenuItem and TB_ENABLEBUTTON, which wait for the
// user-interface thread. Play cancels the pending event instead and ends the
// old playback itself, at once:
//   - chainState is ChainPending from the moment Play sets a first event,
//     ChainEnding while a callback ends playback (or reports a fatal error;
//     both wait for the user-interface thread), ChainIdle once it is done.
//   - Play, finding ChainPending, kills the event in timerId. The timer
//     layer removes a pending event under its lock, so success means that
//     callback will never run, and Play restores the resolution, closes the
//     device and switches the commands itself. Failure means the callback is
//     running just now (or timerId is a moment stale): it either sets its
//     next event, whose identifier the next attempt reads, or moves to
//     ChainEnding. Every callback step before that is short and waits for
//     nothing, so the loop spins for microseconds at most.
//   - Play, finding ChainEnding, returns 0 and changes nothing: the last
//     event is ending the old chain right now and needs the user-interface
//     thread to finish. It leaves its wish in playWanted instead, and the
//     ending chain, once idle, posts the Play command to the window. Both
//     sides take the wish by exchange, so exactly one of them acts on it:
//     Play looks again after leaving it, in case the chain ended meanwhile.
// The release and acquire on chainState and timerId order everything one
// thread did to the playback state before the other touches it.
namespace {
enum ChainState : std::int32_t { ChainIdle = 0, ChainPending = 1, ChainEnding = 2 };
std::atomic<std::int32_t> chainState{ChainIdle};
std::atomic<HWND> playWindow{nullptr};
std::atomic<std::int32_t> playWanted{0};
}  // namespace

void setPlayWindow(HWND window) { playWindow.store(window); }

static void carryOutWantedPlay()
{
    if (playWanted.exchange(0) == 0) return;
    HWND window = playWindow.load();
    if (window != nullptr) PostMessageA(window, WM_COMMAND, commandPlay, 0);
}

std::int32_t playbackChainLive()
{
    return chainState.load(std::memory_order_acquire) != ChainIdle ? 1 : 0;
}

static void endPlayback()
{
    chainState.store(ChainEnding, std::memory_order_release);
    timeEndPeriod(timerPeriod);
    midiOutClose(midiOut);
    midiOut = nullptr;
    stopPlayback();
    chainState.store(ChainIdle, std::memory_order_release);
    carryOutWantedPlay();
}

// Returns 1 when the chain has ended meanwhile and this Play can go on now.
static std::int32_t wishToPlayLater()
{
    if (playWindow.load() == nullptr) return 0;
    playWanted.store(1);
    if (chainState.load(std::memory_order_acquire) != ChainIdle) return 0;
    return playWanted.exchange(0);
}

// Returns 1 when no chain is left, 0 when one is ending on the timer thread.
static std::int32_t endEarlierChain()
{
    for (;;) {
        const std::int32_t state = chainState.load(std::memory_order_acquire);
        if (state == ChainIdle) return 1;
        if (state == ChainEnding) return 0;
        if (timeKillEvent(timerId.load(std::memory_order_acquire)) == TIMERR_NOERROR) {
            endPlayback();
            return 1;
        }
        std::this_thread::yield();
    }
}

std::int32_t play(HMENU menu, HWND toolbar, std::int32_t tempo)
{
    if (endEarlierChain() == 0 && wishToPlayLater() == 0) return 0;
    playMenu = menu;
    playToolbar = toolbar;
    playTempo = tempo;
    buildPlaybackList();
    if (copyPlaybackListForChain() == 0) return 0;
    if (midiOutOpen(&midiOut, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        midiOut = nullptr;
        return 0;
    }
    applyCommandSwitches(playingSwitches, playMenu, playToolbar);

    // Where the device cannot tell its range, the playback's own 5 ms: a
    // raise the device refuses is not acted on, and the restore names the
    // same period.
    TIMECAPS caps{periodFloor, periodFloor};
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) caps = TIMECAPS{periodFloor, periodFloor};
    timerPeriod = timerPeriodFor(caps);

    firstCallback.store(1);
    timeBeginPeriod(timerPeriod);
    stopRequested.store(0);
    const UINT delay = firstEventDelay(timerPeriod);
    if (chainObserver != nullptr) {
        chainObserver->begun();
        chainObserver->asked(delay);
    }
    chainState.store(ChainPending, std::memory_order_release);
    const UINT id = timeSetEvent(delay, timerPeriod, onPlaybackTimer, 0, TIME_ONESHOT);
    timerId.store(id, std::memory_order_release);
    if (id != 0) return 1;
    endPlayback();
    return 0;
}

void stopPlayback()
{
    stopRequested.store(1);
    applyCommandSwitches(idleSwitches, playMenu, playToolbar);
}

// Neither allocates nor searches: one instant of the chain's copy, one
// event set. It reads only what the chain owns, never the event lists.
void onPlaybackTimer(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // Pairs with play's release, for the state play wrote before the event.
    static_cast<void>(chainState.load(std::memory_order_acquire));
    if (chainObserver != nullptr) chainObserver->fired();
    const double msPerTick = millisecondsPerTick(playTempo);
    // The stop request first: nothing is sent once Stop has been chosen,
    // not even the first instant of a playback stopped within its lead-in.
    if (stopRequested.load() == 1) {
        endPlayback();
        return;
    }
    if (firstCallback.exchange(0) == 1) playCursor = 0;
    if (playCursor >= chainEventCount) {
        endPlayback();
        return;
    }

    sendEvent(chainEvents[playCursor]);
    ++playCursor;
    while (playCursor < chainEventCount && chainEvents[playCursor].delta == 0) {
        sendEvent(chainEvents[playCursor]);
        ++playCursor;
    }
    if (playCursor >= chainEventCount) {
        endPlayback();
        return;
    }

    const UINT delay = delayForTicks(chainEvents[playCursor].delta, msPerTick);
    if (chainObserver != nullptr) chainObserver->asked(delay);
    const UINT id = timeSetEvent(delay, 0, onPlaybackTimer, 0, TIME_ONESHOT);
    timerId.store(id, std::memory_order_release);
    if (id == 0) {
        // The box waits for the user-interface thread; Play must not spin
        // on this chain meanwhile.
        chainState.store(ChainEnding, std::memory_order_release);
        reportError("ERROR: timer ID", 1);
    }
}
