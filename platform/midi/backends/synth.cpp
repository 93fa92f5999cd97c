// The embedded synthesiser backend ("synth", "synth:FILE.wav"): FluidSynth
// with a General MIDI SoundFont, playing through the first audio driver that
// opens, or rendering in real time into a WAV file.
//
// The synthesiser is made and its SoundFont loaded once, in the background
// from the program's start, and kept for every Play: an open only waits for
// that load if it still runs. The whole SoundFont is read then, so that no
// program change ever reads the disk on the audio thread. Messages reach
// the synthesiser through the render core, stamped with their send time.
#include <fluidsynth.h>
#include <sched.h>

#include <array>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/midi/backends.h"
#include "platform/midi/backends/fluid_log.h"
#include "platform/midi/backends/render_core.h"
#include "platform/midi/backends/sound_fonts.h"
#include "platform/midi/backends/sound_libraries.h"
#include "platform/midi/backends/synth_messages.h"
#include "platform/midi/backends/synth_settings.h"
#include "platform/midi/backends/wav_render.h"
#include "platform/midi/message_queue.h"
#include "platform/realtime/realtime.h"

namespace {

// FluidSynth's audio drivers, tried in this order. PulseAudio also serves
// PipeWire desktops. SDL's audio must be started by its user, not by
// FluidSynth: a row may say how to take and release what its driver needs.
struct AudioDriver {
    const char* name;
    int (*take)();
    void (*release)();
};

//   name          take           release
constexpr std::array<AudioDriver, 4> audioDrivers{{
    {"pulseaudio", nullptr, nullptr},
    {"alsa", nullptr, nullptr},
    {"jack", nullptr, nullptr},
    {"sdl2", takeSdlAudio, releaseSdlAudio},
}};
static_assert(std::size(audioDrivers) == 4);

// The live drivers' buffer, chosen by measurement on a PulseAudio server
// with a null sink, every core but one busy and the machine shared with
// other work: at 96 kHz, periods of 2048 frames (21 ms) still ran dry now
// and then over a piece, 4096 (43 ms) never did. ALSA and SDL buffer two
// periods; PulseAudio's stream asks for one period in all; JACK runs at its
// server's period. The latency this adds is constant, so it moves every
// onset alike and is hidden in Play's lead-in.
constexpr int livePeriodFrames = 4096;
constexpr int livePeriods = 2;
// FluidSynth starts notes on 64-frame blocks; at 96 kHz a block is 0.67 ms,
// so every onset lies within 0.33 ms of the moment its message asks for.
constexpr double synthSampleRate = 96000;
// Every message sounds this long after it was sent: a driver may render its
// whole buffer and one more period ahead of what is heard, and the margin
// covers a callback that comes a little late.
constexpr std::int64_t liveMarginNs = 5000000;
constexpr std::int64_t liveLatencyNs =
    static_cast<std::int64_t>((livePeriods + 1) * livePeriodFrames * 1e9 / synthSampleRate) + liveMarginNs;

// Above the timer thread's, as FluidSynth's own request would be.
constexpr std::int32_t audioThreadPriority = 10;

// The program's synthesiser with its SoundFont, made once and kept.
struct LoadedSynth {
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    std::array<char, 4096> soundFont;   // the file loaded into synth
    std::int64_t frames;                // rendered in its life: the phase of its blocks
    bool inUse;                         // a device plays it
};

struct Synth {
    LoadedSynth* loaded;            // the kept one, or one of this device's own
    fluid_audio_driver_t* driver;   // playing live; null when rendering
    const AudioDriver* driverRow;   // the row of driver
    WavRender* render;              // rendering into a file; null when live
    RenderCore core;
    MessageQueue queue;
    std::atomic<int> audioThreadSeen;   // the audio thread has been looked at
};

// ---- opening ----

// The SoundFont the configured choice names, else the system's; empty, with
// the reason reported when report is set, when there is none to load.
std::string findSoundFont(bool report)
{
    const char* why = nullptr;
    std::string soundFont = chosenSoundFont(&why);
    if (!soundFont.empty() || !report) return soundFont;
    const ConfiguredOutput chosen = configuredOutput();
    if (why != nullptr)
        reportOpenFailure("%s named by %s %s", chosen.soundFont.c_str(), chosen.soundFontOrigin.c_str(), why);
    else
        reportOpenFailure("no General MIDI SoundFont in %s (install fluid-soundfont-gm, or name one in %s)",
                          soundFontPlaces().c_str(), chosen.soundFontOrigin.c_str());
    return soundFont;
}

// ---- the synthesiser, loaded once ----

void releaseLoaded(LoadedSynth* loaded)
{
    if (loaded->synth != nullptr) delete_fluid_synth(loaded->synth);
    if (loaded->settings != nullptr) delete_fluid_settings(loaded->settings);
    loaded->synth = nullptr;
    loaded->settings = nullptr;
    loaded->soundFont[0] = '\0';
}

// Makes the synthesiser and loads soundFont into it; on failure reports why
// (when report is set) and leaves loaded empty.
int loadSynth(LoadedSynth* loaded, const char* soundFont, bool report)
{
    const QuietFluidLog quietSynth;
    const QuietSoundLibraries quietLibraries;   // the loader's GLib warnings on a damaged file
    releaseLoaded(loaded);
    loaded->settings = new_fluid_settings();
    if (loaded->settings == nullptr) return 0;
    applySynthSettings(loaded->settings, synthSampleRate);
    fluid_settings_setint(loaded->settings, "audio.period-size", livePeriodFrames);
    fluid_settings_setint(loaded->settings, "audio.periods", livePeriods);
    loaded->synth = new_fluid_synth(loaded->settings);
    if (loaded->synth == nullptr) {
        if (report) reportOpenFailure("cannot create the synthesiser%s", fluidReason().c_str());
        releaseLoaded(loaded);
        return 0;
    }
    if (fluid_synth_sfload(loaded->synth, soundFont, 1) == FLUID_FAILED) {
        if (report) reportOpenFailure("cannot load the SoundFont %s%s", soundFont, fluidReasonWithLibrary().c_str());
        releaseLoaded(loaded);
        return 0;
    }
    std::snprintf(loaded->soundFont.data(), loaded->soundFont.size(), "%s", soundFont);
    return 1;
}

// The kept synthesiser and its loader. The loader thread owns kept until
// it is joined; after that kept is the user-interface thread's.
std::mutex keptLock;
LoadedSynth kept{};
std::thread keptLoader;

void joinLoader()
{
    std::lock_guard guard(keptLock);
    if (keptLoader.joinable()) keptLoader.join();
}

// What the background load found, reported at the open that needs it: the
// load itself says nothing, as the window has nowhere to show it yet.
LoadedSynth* takeKeptSynth(const char* soundFont)
{
    joinLoader();
    if (kept.inUse) return nullptr;
    if (kept.synth == nullptr || std::strcmp(kept.soundFont.data(), soundFont) != 0) {
        if (loadSynth(&kept, soundFont, true) == 0) return nullptr;
    }
    kept.inUse = true;
    return &kept;
}

// ---- the device ----

int openAudioDriver(Synth* state);

void releaseSynth(Synth* state)
{
    if (state->driver != nullptr) delete_fluid_audio_driver(state->driver);
    if (state->driverRow != nullptr && state->driverRow->release != nullptr) state->driverRow->release();
    if (state->render != nullptr) finishWavRender(state->render);
    if (state->loaded == &kept) {
        // Ends every note and its tail, and resets the controllers and
        // programs, so the next Play starts as a fresh synthesiser would.
        fluid_synth_system_reset(kept.synth);
        kept.inUse = false;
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

MMRESULT openSynth(const char* argument, void** result)
{
    if (argument != nullptr && argument[0] == '\0') {
        reportOpenFailure("synth: needs a file name to render into (synth:FILE.wav)");
        return MMSYSERR_INVALPARAM;
    }
    joinLoader();
    const std::string soundFont = findSoundFont(true);
    if (soundFont.empty()) return MMSYSERR_NODRIVER;
    auto* state = new Synth{};
    state->loaded = takeKeptSynth(soundFont.c_str());
    if (state->loaded == nullptr && kept.inUse) {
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
        if (openAudioDriver(state) == 0) return failOpen(state, MMSYSERR_NODRIVER);
    }
    *result = state;
    return MMSYSERR_NOERROR;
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

int openAudioDriver(Synth* state)
{
    const QuietFluidLog quietSynth;
    const QuietSoundLibraries quietLibraries;
    fluid_settings_t* settings = state->loaded->settings;
    fluid_settings_setint(settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings, "audio.jack.id", "Velorin");
    for (const AudioDriver& row : audioDrivers) {
        if (fluid_settings_setstr(settings, "audio.driver", row.name) != FLUID_OK) continue;
        if (row.take != nullptr && row.take() == 0) continue;
        state->driver = new_fluid_audio_driver2(settings, renderLive, state);
        if (state->driver != nullptr) {
            state->driverRow = &row;
            return 1;
        }
        if (row.release != nullptr) row.release();
    }
    reportOpenFailure("no audio driver opened (tried pulseaudio, alsa, jack, sdl2)");
    return 0;
}

void sendToSynth(void* state, const ShortMessage& message)
{
    auto* synth = static_cast<Synth*>(state);
    if (synth->render != nullptr) noteWavMessage(synth->render, message);
    pushMessage(&synth->queue, StampedMessage{steadyNowNs(), message});
}

void closeSynth(void* state) { releaseSynth(static_cast<Synth*>(state)); }

void loadInBackground()
{
    const std::string soundFont = findSoundFont(false);
    if (soundFont.empty()) return;
    if (kept.synth != nullptr && std::strcmp(kept.soundFont.data(), soundFont.c_str()) == 0) return;
    loadSynth(&kept, soundFont.c_str(), false);
}

} // namespace

const MidiBackend synthBackend{"synth", openSynth, sendToSynth, closeSynth};

std::atomic<std::int64_t> liveAudioThreadId{0};

void startLoadingSynth()
{
    const char* argument = nullptr;
    if (backendOfSetting(configuredOutput().setting.c_str(), &argument) != &synthBackend) return;
    std::lock_guard guard(keptLock);
    if (keptLoader.joinable() || kept.inUse) return;
    // A program that ends while the load runs waits for it on the way out.
    static const bool joinAtExit = std::atexit(joinLoader) == 0;
    (void)joinAtExit;
    keptLoader = std::thread(loadInBackground);
}

// Each driver of the table, tried as an open tries it but on a synthesiser
// without a SoundFont, which costs next to nothing.
void listAudioDrivers(std::FILE* out)
{
    const QuietFluidLog quietSynth;
    const QuietSoundLibraries quietLibraries;
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = settings != nullptr ? new_fluid_synth(settings) : nullptr;
    for (const AudioDriver& row : audioDrivers) {
        bool opens = false;
        if (synth != nullptr && fluid_settings_setstr(settings, "audio.driver", row.name) == FLUID_OK &&
            (row.take == nullptr || row.take() != 0)) {
            fluid_audio_driver_t* driver = new_fluid_audio_driver(settings, synth);
            opens = driver != nullptr;
            if (driver != nullptr) delete_fluid_audio_driver(driver);
            if (row.release != nullptr) row.release();
        }
        std::fprintf(out, "# audio driver %s: %s\n", row.name, opens ? "opens" : "does not open");
    }
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
}
