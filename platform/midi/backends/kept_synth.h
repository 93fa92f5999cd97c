// The program's synthesiser with its SoundFont, private to the synthesiser
// backend: made once, in the background from the program's start, and kept
// for every Play, so that an open only waits for the load if it still runs.
#pragma once

#include <fluidsynth.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

struct LoadedSynth {
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    std::array<char, 4096> soundFont;   // the file loaded into synth
    std::int64_t frames;                // rendered in its life: the phase of its blocks
};

// The SoundFont the configured choice names, else the system's; empty, with
// the reason reported when report is set, when there is none to load.
std::string findSoundFont(bool report);

// Makes the synthesiser and loads soundFont into it; on failure reports why
// (when report is set), leaves loaded empty and returns 0.
std::int32_t loadSynth(LoadedSynth* loaded, const char* soundFont, bool report);
void releaseLoaded(LoadedSynth* loaded);

// Returns once the background load, if one runs, has ended.
void joinSynthLoader();

// The kept synthesiser, once the background load has ended; the devices
// that play it (one at a time) say so with setKeptSynthHeld, so that no
// load starts into it meanwhile.
LoadedSynth* keptSynth();
void setKeptSynthHeld(bool held);
// 1 when loaded holds soundFont.
std::int32_t synthHolds(const LoadedSynth* loaded, const char* soundFont);

// Ends every note and its release, and resets the controllers and
// programs, so the next Play starts as a fresh synthesiser would.
void resetSynth(LoadedSynth* loaded);
