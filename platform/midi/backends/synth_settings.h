// The embedded synthesiser's settings, in one place for every use of it
// (the live output, the WAV take, an offline rendering of a piece), so that
// each sounds alike. Header only, over FluidSynth alone, so that a module
// of its own may share it.
#pragma once

#include <fluidsynth.h>

#include <array>
#include <cstdint>

// The live drivers' buffer, chosen by measurement on a PulseAudio server
// with a null sink, every core but one busy and the machine shared with
// other work: at 96 kHz, periods of 2048 frames (21 ms) still ran dry now
// and then over a piece, 4096 (43 ms) never did. ALSA and SDL buffer two
// periods; PulseAudio's stream asks for one period in all; JACK runs at its
// server's period. The latency this adds is constant, so it moves every
// onset alike and is hidden in Play's lead-in.
inline constexpr int livePeriodFrames = 4096;
inline constexpr int livePeriods = 2;
// FluidSynth starts notes on 64-frame blocks; at 96 kHz a block is 0.67 ms,
// so every onset lies within 0.33 ms of the moment its message asks for.
inline constexpr double synthSampleRate = 96000;
// FluidSynth's default gain of 0.2 leaves a piece peaking near -17 dBFS,
// too quiet beside other programs; 0.6 peaks near -7 dBFS with the melody
// and the full closing chords sounding together, and never clips.
inline constexpr double synthGain = 0.6;

// Every message sounds this long after it was sent on the live output: a
// driver may render its whole buffer and one more period ahead of what is
// heard, and the margin covers a callback that comes a little late.
inline constexpr std::int64_t liveMarginNs = 5000000;
inline constexpr std::int64_t liveLatencyNs =
    static_cast<std::int64_t>((livePeriods + 1) * livePeriodFrames * 1e9 / synthSampleRate) + liveMarginNs;

// The live audio thread's real-time priority where FluidSynth's own request
// was refused: above the timer thread's, as FluidSynth's would be.
inline constexpr std::int32_t audioThreadPriority = 10;

struct SynthIntSetting {
    const char* name;
    int value;
};

struct SynthNumberSetting {
    const char* name;
    double value;
};

// The whole SoundFont is read at its load, so that no program change ever
// reads the disk on the audio thread; no memory is locked for it.
//   name                            value
inline constexpr std::array<SynthIntSetting, 4> synthIntSettings{{
    {"synth.dynamic-sample-loading", 0},
    {"synth.lock-memory", 0},
    {"audio.period-size", livePeriodFrames},
    {"audio.periods", livePeriods},
}};
static_assert(std::size(synthIntSettings) == 4);

//   name                 value
inline constexpr std::array<SynthNumberSetting, 2> synthNumberSettings{{
    {"synth.sample-rate", synthSampleRate},
    {"synth.gain", synthGain},
}};
static_assert(std::size(synthNumberSettings) == 2);

// New FluidSynth settings carrying every row above; null when FluidSynth
// cannot make any.
inline fluid_settings_t* newSynthSettings()
{
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return nullptr;
    for (const SynthIntSetting& row : synthIntSettings) fluid_settings_setint(settings, row.name, row.value);
    for (const SynthNumberSetting& row : synthNumberSettings) fluid_settings_setnum(settings, row.name, row.value);
    return settings;
}
