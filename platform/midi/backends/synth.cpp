// The embedded synthesiser backend ("synth", "synth:FILE.wav"): FluidSynth
// with a General MIDI SoundFont, playing through the first audio driver that
// opens, or rendering in real time into a WAV file.
//
// The SoundFont is loaded with dynamic sample loading: only the samples of
// the presets in use are read, so a large SoundFont costs little memory. A
// program change loads its preset's samples on the calling thread.
#include <fluidsynth.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/midi/backends.h"
#include "platform/midi/backends/wav_render.h"
#include "platform/midi/backends/sound_libraries.h"

namespace {

// The system's General MIDI SoundFonts, in order of preference.
constexpr std::array<const char*, 9> systemSoundFonts{{
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
    "/usr/share/sounds/sf2/default-GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf3/FluidR3_GM.sf3",
    "/usr/share/sounds/sf2/FluidR3_GM.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf3/TimGM6mb.sf3",
    "/usr/share/sounds/sf2/TimGM6mb.sf3",
}};
static_assert(std::size(systemSoundFonts) == 9);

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

struct Synth {
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    fluid_audio_driver_t* driver;   // playing live; null when rendering
    const AudioDriver* driverRow;   // the row of driver
    WavRender* render;              // rendering into a file; null when live
};

// ---- FluidSynth's log, quiet while a device opens ----
//
// A driver that does not open is an expected step of the search, not an
// error to show; the open reports its outcome in one line of its own. The
// last error FluidSynth gave is kept to name the reason in that line.

std::mutex logLock;
std::array<char, 200> lastFluidError{};

void keepLastError(int level, const char* message, void*)
{
    if (level > FLUID_ERR) return;
    std::lock_guard guard(logLock);
    std::snprintf(lastFluidError.data(), lastFluidError.size(), "%s", message);
}

struct QuietLog {
    std::array<fluid_log_function_t, LAST_LOG_LEVEL> previous{};
    QuietLog()
    {
        lastFluidError[0] = '\0';
        for (int level = 0; level < LAST_LOG_LEVEL; level++)
            previous[static_cast<std::size_t>(level)] = fluid_set_log_function(level, keepLastError, nullptr);
    }
    ~QuietLog()
    {
        for (int level = 0; level < LAST_LOG_LEVEL; level++)
            fluid_set_log_function(level, previous[static_cast<std::size_t>(level)], nullptr);
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

std::string lastError()
{
    std::lock_guard guard(logLock);
    return lastFluidError[0] != '\0' ? std::string(" (") + lastFluidError.data() + ")" : std::string();
}

// FluidSynth's reason and what the library under it said, in one bracket.
std::string reasonsWithLibrary()
{
    const std::string fluid = lastError();
    const std::string library = lastLibraryMessage();
    if (library.empty()) return fluid;
    if (fluid.empty()) return " (" + library + ")";
    return fluid.substr(0, fluid.size() - 1) + "; " + library + ")";
}

// ---- opening ----

const char* findSoundFont()
{
    const char* chosen = std::getenv("VELORIN_SOUNDFONT");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (access(chosen, R_OK) != 0) {
            reportOpenFailure("cannot read the SoundFont %s named by VELORIN_SOUNDFONT", chosen);
            return nullptr;
        }
        // Checked here: FluidSynth hands any other file to its DLS loader,
        // which complains on stderr in its own words.
        if (fluid_is_soundfont(chosen) == 0) {
            reportOpenFailure("%s named by VELORIN_SOUNDFONT is not a SoundFont", chosen);
            return nullptr;
        }
        return chosen;
    }
    for (const char* path : systemSoundFonts)
        if (access(path, R_OK) == 0 && fluid_is_soundfont(path) != 0) return path;
    reportOpenFailure("no General MIDI SoundFont in /usr/share/sounds/sf2 or sf3 "
                      "(install fluid-soundfont-gm, or name one in VELORIN_SOUNDFONT)");
    return nullptr;
}

int openAudioDriver(Synth* state)
{
    // A missing JACK server must fail at once, not after starting one.
    setenv("JACK_NO_START_SERVER", "1", 0);
    fluid_settings_setint(state->settings, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(state->settings, "audio.jack.id", "Velorin");
    for (const AudioDriver& row : audioDrivers) {
        if (fluid_settings_setstr(state->settings, "audio.driver", row.name) != FLUID_OK) continue;
        if (row.take != nullptr && row.take() == 0) continue;
        state->driver = new_fluid_audio_driver(state->settings, state->synth);
        if (state->driver != nullptr) {
            state->driverRow = &row;
            return 1;
        }
        if (row.release != nullptr) row.release();
    }
    reportOpenFailure("no audio driver opened (tried pulseaudio, alsa, jack, sdl2)");
    return 0;
}

void releaseSynth(Synth* state)
{
    if (state->driver != nullptr) delete_fluid_audio_driver(state->driver);
    if (state->driverRow != nullptr && state->driverRow->release != nullptr) state->driverRow->release();
    if (state->render != nullptr) finishWavRender(state->render);
    if (state->synth != nullptr) delete_fluid_synth(state->synth);
    if (state->settings != nullptr) delete_fluid_settings(state->settings);
    delete state;
}

MMRESULT failOpen(Synth* state, MMRESULT result)
{
    releaseSynth(state);
    return result;
}

void applyToSynth(fluid_synth_t* synth, const ShortMessage& message);

constexpr double synthGain = 0.6;

MMRESULT openSynth(const char* argument, void** result)
{
    const QuietLog quietSynth;
    const QuietSoundLibraries quietLibraries;
    const char* soundFont = findSoundFont();
    if (soundFont == nullptr) return MMSYSERR_NODRIVER;
    auto* state = new Synth{new_fluid_settings(), nullptr, nullptr, nullptr, nullptr};
    if (state->settings == nullptr) return failOpen(state, MMSYSERR_NOMEM);
    fluid_settings_setint(state->settings, "synth.dynamic-sample-loading", 1);
    // FluidSynth's default gain of 0.2 leaves a piece peaking near -17 dBFS,
    // too quiet beside other programs; 0.6 peaks near -7 dBFS with the
    // melody and the full closing chords sounding together, and never clips.
    fluid_settings_setnum(state->settings, "synth.gain", synthGain);
    double sampleRate = 44100;
    fluid_settings_getnum(state->settings, "synth.sample-rate", &sampleRate);
    if (argument != nullptr && argument[0] == '\0') {
        reportOpenFailure("synth: needs a file name to render into (synth:FILE.wav)");
        return failOpen(state, MMSYSERR_INVALPARAM);
    }
    state->synth = new_fluid_synth(state->settings);
    if (state->synth == nullptr) {
        reportOpenFailure("cannot create the synthesiser%s", lastError().c_str());
        return failOpen(state, MMSYSERR_NOMEM);
    }
    if (argument == nullptr) {
        if (openAudioDriver(state) == 0) return failOpen(state, MMSYSERR_NODRIVER);
    }
    if (fluid_synth_sfload(state->synth, soundFont, 1) == FLUID_FAILED) {
        reportOpenFailure("cannot load the SoundFont %s%s", soundFont, reasonsWithLibrary().c_str());
        return failOpen(state, MMSYSERR_NODRIVER);
    }
    // The file comes last, once nothing else can fail: a failed open must
    // not have touched the rendering it would replace.
    if (argument != nullptr) {
        state->render = createWavRender(argument, static_cast<int>(sampleRate));
        if (state->render == nullptr) return failOpen(state, MMSYSERR_ERROR);
        startWavRender(state->render, state->synth, applyToSynth);
    }
    *result = state;
    return MMSYSERR_NOERROR;
}

// ---- messages, by the status byte's high nibble from 0x80 ----

using ChannelMessage = void (*)(fluid_synth_t* synth, int channel, int data1, int data2);

//   status   what FluidSynth is told   ORDER 0x80..0xF0
constexpr std::array<ChannelMessage, 8> channelMessages{{
    [](fluid_synth_t* s, int c, int key, int) { fluid_synth_noteoff(s, c, key); },               // 0x80
    [](fluid_synth_t* s, int c, int key, int velocity) {                                         // 0x90
        if (velocity == 0) fluid_synth_noteoff(s, c, key);
        else fluid_synth_noteon(s, c, key, velocity);
    },
    [](fluid_synth_t* s, int c, int key, int value) { fluid_synth_key_pressure(s, c, key, value); },  // 0xA0
    [](fluid_synth_t* s, int c, int number, int value) { fluid_synth_cc(s, c, number, value); },      // 0xB0
    [](fluid_synth_t* s, int c, int program, int) { fluid_synth_program_change(s, c, program); },    // 0xC0
    [](fluid_synth_t* s, int c, int value, int) { fluid_synth_channel_pressure(s, c, value); },       // 0xD0
    [](fluid_synth_t* s, int c, int low, int high) { fluid_synth_pitch_bend(s, c, low | (high << 7)); },  // 0xE0
    [](fluid_synth_t* s, int, int, int) { (void)s; },   // 0xF0: system messages, below
}};
static_assert(std::size(channelMessages) == 8);

void applyToSynth(fluid_synth_t* synth, const ShortMessage& message)
{
    if (message.status == 0xFF) {
        fluid_synth_system_reset(synth);
        return;
    }
    const auto row = static_cast<std::size_t>((message.status >> 4) - 8);
    channelMessages[row](synth, message.status & 0x0F, message.data1, message.data2);
}

void sendToSynth(void* state, const ShortMessage& message)
{
    auto* synth = static_cast<Synth*>(state);
    if (synth->render != nullptr) queueWavMessage(synth->render, message);
    else applyToSynth(synth->synth, message);
}

void closeSynth(void* state) { releaseSynth(static_cast<Synth*>(state)); }

} // namespace

const MidiBackend synthBackend{"synth", openSynth, sendToSynth, closeSynth};
