// The embedded synthesiser backend ("synth", "synth:FILE.wav"): the kept
// FluidSynth with a General MIDI SoundFont (kept_synth.h), playing through
// the first audio driver that opens (live_driver.h), or rendering in real
// time into a WAV file (wav_render.h). Messages reach the synthesiser
// through the render core, stamped with their send time.
#include <fluidsynth.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/midi/backends.h"
#include "platform/midi/backends/kept_synth.h"
#include "platform/midi/backends/live_driver.h"
#include "platform/midi/backends/render_core.h"
#include "platform/midi/backends/synth_messages.h"
#include "platform/midi/backends/synth_settings.h"
#include "platform/midi/backends/wav_render.h"
#include "platform/midi/message_queue.h"
#include "platform/realtime/realtime.h"

namespace {

// Above the timer thread's, as FluidSynth's own request would be.
constexpr std::int32_t audioThreadPriority = 10;

struct Synth {
    LoadedSynth* loaded;   // the kept one, or one of this device's own
    LiveDriver live;       // playing live; no driver when rendering
    WavRender* render;     // rendering into a file; null when live
    RenderCore core;
    MessageQueue queue;
    std::atomic<int> audioThreadSeen;   // the audio thread has been looked at
};

void releaseSynth(Synth* state)
{
    closeLiveDriver(&state->live);
    if (state->render != nullptr) finishWavRender(state->render);
    if (state->loaded != nullptr && isKeptSynth(state->loaded) != 0) {
        returnKeptSynth(state->loaded);
    } else if (state->loaded != nullptr) {
        releaseLoaded(state->loaded);
        delete state->loaded;
    }
    delete state;
}

MMRESULT failOpen(Synth* state, MMRESULT result)
{
    releaseSynth(state);
    return result;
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

int renderLive(void* data, int len, int nfx, float* fx[], int nout, float* out[])
{
    auto* state = static_cast<Synth*>(data);
    if (state->audioThreadSeen.exchange(1) == 0) {
        liveAudioThreadId.store(currentThreadId());
        // FluidSynth asks for real-time priority for its audio thread itself;
        // where it was refused, the desktop's way is tried, from elsewhere.
        if ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER)
            requestRealtimeLater(currentThreadId(), audioThreadPriority, nullptr);
    }
    // fluid_synth_process adds to what the buffers hold.
    for (int i = 0; i < nfx; i++) std::memset(fx[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    for (int i = 0; i < nout; i++) std::memset(out[i], 0, sizeof(float) * static_cast<std::size_t>(len));
    LiveBlock block{nfx, fx, nout, out};
    renderFrames(&state->core, len, renderLiveSegment, &block);
    return FLUID_OK;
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
    auto* state = new Synth{};
    state->loaded = takeKeptSynth(soundFont.c_str());
    if (state->loaded == nullptr && keptSynthInUse() != 0) {
        // Another device plays the kept synthesiser: this one gets its own.
        state->loaded = new LoadedSynth{};
        if (loadSynth(state->loaded, soundFont.c_str(), true) == 0) {
            delete state->loaded;
            state->loaded = nullptr;
        }
    }
    if (state->loaded == nullptr) return failOpen(state, MMSYSERR_NODRIVER);
    state->core = RenderCore{state->loaded->synth, applyToSynth, &state->queue, &state->loaded->frames,
                             synthSampleRate, 0, 0, 0, false};
    if (argument != nullptr) {
        state->render = createWavRender(argument, static_cast<int>(synthSampleRate));
        if (state->render == nullptr) return failOpen(state, MMSYSERR_ERROR);
        startWavRender(state->render, &state->core);
    } else {
        state->core.latencyNs = liveLatencyNs;
        state->core.followsClock = true;
        startRenderCore(&state->core, 0);
        if (openLiveDriver(state->loaded->settings, renderLive, state, &state->live) == 0)
            return failOpen(state, MMSYSERR_NODRIVER);
    }
    *result = state;
    return MMSYSERR_NOERROR;
}

void sendToSynth(void* state, const ShortMessage& message)
{
    auto* synth = static_cast<Synth*>(state);
    if (synth->render != nullptr) noteWavMessage(synth->render, message);
    pushMessage(&synth->queue, StampedMessage{steadyNowNs(), message});
}

void closeSynth(void* state) { releaseSynth(static_cast<Synth*>(state)); }

} // namespace

const MidiBackend synthBackend{"synth", openSynth, sendToSynth, closeSynth};

std::atomic<std::int64_t> liveAudioThreadId{0};
