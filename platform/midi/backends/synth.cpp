// The embedded synthesiser backend ("synth", "synth:FILE.wav"): the kept
// FluidSynth with a General MIDI SoundFont (kept_synth.h), playing through
// the first audio driver that opens (live_driver.h), or rendering in real
// time into a WAV file (wav_render.h). Messages reach the synthesiser
// through the render core, stamped with their send time.
//
// Each device has a worker thread that owns its synthesiser from the open
// until the sound has ended: it opens the audio stream (so that Play never
// waits for the sound server) or renders the file, and after the close it
// lets the release ring (release_tail.h) before it closes the stream or
// finishes the file. A device that rings on after its close is "ending".
// A new open takes the kept synthesiser over from an ending device: it
// asks the release to fade, and its worker starts once the ending device's
// worker has finished, so that the two never render at once.
#include <fluidsynth.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "platform/midi/backends.h"
#include "platform/midi/backends/kept_synth.h"
#include "platform/midi/backends/live_driver.h"
#include "platform/midi/backends/release_tail.h"
#include "platform/midi/backends/render_core.h"
#include "platform/midi/backends/sound_libraries.h"
#include "platform/midi/backends/synth_messages.h"
#include "platform/midi/backends/synth_settings.h"
#include "platform/midi/backends/wav_render.h"
#include "platform/midi/message_queue.h"
#include "platform/realtime/realtime.h"

namespace {

constexpr std::size_t maxEnding = 32;
// What the audio stream holds when the sound has ended is still to be
// heard: the stream stays open this long after.
constexpr std::int64_t drainNs = liveLatencyNs;
// A stream whose callbacks stop (its server gone or hung) is closed after
// all once none has come for this long, three periods and more: it will
// not play the release out.
constexpr std::int64_t stalledNs = 250000000;

struct Synth {
    LoadedSynth* loaded;   // the kept one, or one of this device's own
    bool onKept;
    LiveDriver live;       // playing live; no driver when rendering
    WavRender* render;     // rendering into a file; null when live
    RenderCore core;
    MessageQueue queue;
    ReleaseTail tail;
    std::atomic<std::int64_t> fadeAskedNs;
    std::atomic<int> audioThreadSeen;   // the audio thread has been looked at
    std::int64_t drainedFrames;         // the audio thread's: silence sent since the sound ended
    std::atomic<std::int64_t> lastCallbackNs;   // when the audio thread last asked for frames
    std::atomic<bool> playedOut;        // the stream has played the release to its end
    std::counting_semaphore<> wake{0};  // the worker's: the close, a fade, the end played out
    Synth* predecessor;    // rings on the same synthesiser before this one may; the worker frees it
    bool handedOn;         // under endingLock: a successor took the synthesiser and frees this device
    std::atomic<bool> finished;   // the worker has released everything but this record
    std::thread worker;
};

std::mutex endingLock;
std::array<Synth*, maxEnding> ending{};   // under endingLock: closed, not yet freed
bool programEnding = false;               // under endingLock: every close fades
Synth* keptHolder = nullptr;              // under endingLock: the device on the kept synthesiser

// ---- the synthesiser, taken and given back ----

// The kept synthesiser when no open device plays it, taken over from an
// ending one; else one of the device's own.
std::int32_t takeSynthesiser(Synth* state, const char* soundFont)
{
    LoadedSynth* kept = keptSynth();
    for (;;) {
        std::unique_lock guard(endingLock);
        Synth* holder = keptHolder;
        const bool holderEnding = holder != nullptr && holder->tail.closedAtNs.load() != 0;
        if (holder == nullptr) {
            keptHolder = state;
            setKeptSynthHeld(true);
            guard.unlock();
            if (synthHolds(kept, soundFont) == 0 && loadSynth(kept, soundFont, true) == 0) {
                guard.lock();
                keptHolder = nullptr;
                setKeptSynthHeld(false);
                return 0;
            }
            state->loaded = kept;
            state->onKept = true;
            return 1;
        }
        if (holderEnding && synthHolds(kept, soundFont) != 0) {
            state->predecessor = holder;
            holder->handedOn = true;
            keptHolder = state;
            state->loaded = kept;
            state->onKept = true;
            return 1;
        }
        if (!holderEnding) break;
        // Another SoundFont is asked for (the choice changed): the ending
        // device's fade is waited for, then the kept one loads it.
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Another device plays the kept synthesiser: this one gets its own.
    state->loaded = new LoadedSynth{};
    if (loadSynth(state->loaded, soundFont, true) == 0) {
        delete state->loaded;
        state->loaded = nullptr;
        return 0;
    }
    return 1;
}

void giveBackSynthesiser(Synth* state)
{
    if (state->loaded == nullptr) return;
    if (!state->onKept) {
        releaseLoaded(state->loaded);
        delete state->loaded;
        state->loaded = nullptr;
        return;
    }
    resetSynth(state->loaded);
    std::lock_guard guard(endingLock);
    if (keptHolder != state) return;
    keptHolder = nullptr;
    setKeptSynthHeld(false);
}

void forgetEnding(Synth* state)
{
    std::lock_guard guard(endingLock);
    for (Synth*& entry : ending)
        if (entry == state) entry = nullptr;
}

void freeDevice(Synth* state)
{
    if (state->worker.joinable()) state->worker.join();
    if (state->render != nullptr) freeWavRender(state->render);
    delete state;
}

// Devices whose worker has finished and that no successor frees.
void freeEndedDevices()
{
    std::array<Synth*, maxEnding> ended{};
    {
        std::lock_guard guard(endingLock);
        for (std::size_t i = 0; i < ending.size(); i++) {
            if (ending[i] == nullptr || ending[i]->handedOn || !ending[i]->finished.load()) continue;
            ended[i] = ending[i];
            ending[i] = nullptr;
        }
    }
    for (Synth* state : ended)
        if (state != nullptr) freeDevice(state);
}

void askToFade(Synth* state)
{
    if (state->tail.fadeRequested.exchange(true)) return;
    state->fadeAskedNs.store(steadyNowNs());
    state->wake.release();
}

// ---- playing live ----

// The buffers of one callback, for the segments the render core cuts it in.
struct LiveBlock {
    int nfx;
    float** fx;
    int nout;
    float** out;
};

constexpr int maxLiveBuffers = 16;

void renderLiveSegment(void* sink, fluid_synth_t* synth, int offset, int frames)
{
    const auto* block = static_cast<const LiveBlock*>(sink);
    std::array<float*, maxLiveBuffers> fx{};
    std::array<float*, maxLiveBuffers> out{};
    const int nfx = std::min(block->nfx, maxLiveBuffers);
    const int nout = std::min(block->nout, maxLiveBuffers);
    for (int i = 0; i < nfx; i++) fx[static_cast<std::size_t>(i)] = block->fx[i] + offset;
    for (int i = 0; i < nout; i++) out[static_cast<std::size_t>(i)] = block->out[i] + offset;
    fluid_synth_process(synth, frames, nfx, fx.data(), nout, out.data());
}

void noteAudioThread(Synth* state)
{
    if (state->audioThreadSeen.exchange(1) != 0) return;
    liveAudioThreadId.store(currentThreadId());
    // FluidSynth asks for real-time priority for its audio thread itself;
    // where it was refused, the desktop's way is tried, from elsewhere.
    if ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER)
        requestRealtimeLater(currentThreadId(), audioThreadPriority, nullptr);
}

// Once the sound has ended the stream sends silence until what it holds
// has been heard, then tells the worker.
int renderLive(void* data, int len, int nfx, float* fx[], int nout, float* out[])
{
    auto* state = static_cast<Synth*>(data);
    noteAudioThread(state);
    state->lastCallbackNs.store(steadyNowNs(), std::memory_order_relaxed);
    // fluid_synth_process adds to what the buffers hold.
    for (int i = 0; i < nfx; i++) std::memset(fx[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    for (int i = 0; i < nout; i++) std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    if (state->tail.silentFrom < 0) {
        LiveBlock block{nfx, fx, nout, out};
        renderFrames(&state->core, len, renderLiveSegment, &block);
        if (shapeReleaseTail(&state->tail, state->core, out, std::min(nout, maxLiveBuffers), len) == 0) return FLUID_OK;
        state->drainedFrames = state->core.framesRendered - state->tail.silentFrom;
    } else {
        state->drainedFrames += len;
    }
    const auto drainFrames = static_cast<std::int64_t>(static_cast<double>(drainNs) * synthSampleRate / 1e9);
    if (state->drainedFrames >= drainFrames && !state->playedOut.exchange(true)) state->wake.release();
    return FLUID_OK;
}

// 1 once a closed stream is to be closed whether or not it has played its
// release out: its callbacks have stopped, or it has run past where the
// release would have ended.
std::int32_t streamStalled(const Synth& state)
{
    const std::int64_t now = steadyNowNs();
    const std::int64_t closedAt = state.tail.closedAtNs.load();
    const std::int64_t fadeAsked = state.fadeAskedNs.load();
    if (now - std::max(closedAt, state.lastCallbackNs.load(std::memory_order_relaxed)) > stalledNs) return 1;
    std::int64_t deadline = closedAt + liveLatencyNs + longestReleaseNs + releaseFadeNs + drainNs + stalledNs;
    if (fadeAsked != 0) deadline = std::min(deadline, fadeAsked + releaseFadeNs + 2 * liveLatencyNs + stalledNs);
    return now > deadline ? 1 : 0;
}

void playLive(Synth* state)
{
    if (releaseBegun(state->tail) == 0)
        openLiveDriver(state->loaded->settings, renderLive, state, &state->live);
    while (!state->playedOut.load()) {
        if (state->tail.closedAtNs.load() == 0) {
            state->wake.acquire();
            continue;
        }
        if (state->live.driver == nullptr || streamStalled(*state) != 0) break;
        state->wake.try_acquire_for(std::chrono::milliseconds(20));
    }
    closeLiveDriver(&state->live);
    releaseSdlThreadState();
}

// ---- the worker ----

void workerMain(Synth* state)
{
    if (Synth* before = state->predecessor; before != nullptr) {
        before->worker.join();
        forgetEnding(before);
        freeDevice(before);
    }
    if (state->render != nullptr)
        runWavRender(state->render, &state->tail);
    else
        playLive(state);
    giveBackSynthesiser(state);
    state->finished.store(true);
}

// ---- the backend ----

MMRESULT openSynth(const char* argument, void** result)
{
    if (argument != nullptr && argument[0] == '\0') {
        reportOpenFailure("synth: needs a file name to render into (synth:FILE.wav)");
        return MMSYSERR_INVALPARAM;
    }
    joinSynthLoader();
    const std::string soundFont = findSoundFont(true);
    if (soundFont.empty()) return MMSYSERR_NODRIVER;
    freeEndedDevices();
    auto* state = new Synth{};
    if (takeSynthesiser(state, soundFont.c_str()) == 0) {
        delete state;
        return MMSYSERR_NODRIVER;
    }
    WavRender* render = argument != nullptr ? createWavRender(argument, static_cast<int>(synthSampleRate)) : nullptr;
    if (argument != nullptr && render == nullptr) {
        // The worker, closed before it began, only waits for the device it
        // took the synthesiser over from and gives the synthesiser back.
        state->tail.closedAtNs.store(steadyNowNs());
        state->worker = std::thread(workerMain, state);
        freeDevice(state);
        return MMSYSERR_ERROR;
    }
    state->render = render;
    state->core = RenderCore{state->loaded->synth, applyToSynth, &state->queue, &state->loaded->frames,
                             synthSampleRate, 0, 0, 0, false};
    if (render == nullptr) {
        state->core.latencyNs = liveLatencyNs;
        state->core.followsClock = true;
        startRenderCore(&state->core, 0);
    }
    state->worker = std::thread(workerMain, state);
    if (render != nullptr) startWavRender(render, &state->core);
    *result = state;
    return MMSYSERR_NOERROR;
}

void sendToSynth(void* state, const ShortMessage& message)
{
    auto* synth = static_cast<Synth*>(state);
    if (synth->render != nullptr) noteWavMessage(synth->render, message);
    pushMessage(&synth->queue, StampedMessage{steadyNowNs(), message});
}

// The mapper has sent the closing note-offs: from here the device rings
// on its own. Also on the timer thread, so nothing here waits.
void closeSynth(void* state)
{
    auto* synth = static_cast<Synth*>(state);
    bool kept = false;
    {
        std::lock_guard guard(endingLock);
        if (programEnding) askToFade(synth);
        synth->tail.closedAtNs.store(steadyNowNs(), std::memory_order_release);
        for (Synth*& entry : ending) {
            if (entry != nullptr) continue;
            entry = synth;
            kept = true;
            break;
        }
    }
    // Never more than a few ring at once; one the table cannot hold is
    // faded at once and left to its worker.
    if (!kept) askToFade(synth);
    synth->wake.release();
}

} // namespace

const MidiBackend synthBackend{"synth", openSynth, sendToSynth, closeSynth};

std::atomic<std::int64_t> liveAudioThreadId{0};

void fadeEndingSynths()
{
    std::lock_guard guard(endingLock);
    for (Synth* state : ending)
        if (state != nullptr) askToFade(state);
}

void endSynthsFromNow()
{
    std::lock_guard guard(endingLock);
    programEnding = true;
}

void endSynthsNow()
{
    fadeEndingSynths();
    std::array<Synth*, maxEnding> last{};
    {
        std::lock_guard guard(endingLock);
        for (std::size_t i = 0; i < ending.size(); i++) {
            if (ending[i] == nullptr || ending[i]->handedOn) continue;
            last[i] = ending[i];
            ending[i] = nullptr;
        }
    }
    for (Synth* state : last)
        if (state != nullptr) freeDevice(state);
    std::lock_guard guard(endingLock);
    programEnding = false;
}

std::int32_t synthsEnded()
{
    std::lock_guard guard(endingLock);
    for (const Synth* state : ending)
        if (state != nullptr && !state->finished.load()) return 0;
    return 1;
}
