// The program's synthesiser with its SoundFont, private to the synthesiser
// backend: made once, in the background from the program's start, and kept
// for every Play, so that an open only waits for the load if it still runs.
#pragma once

#include <fluidsynth.h>

#include <array>
#include <cstdint>
#include <string>

struct LoadedSynth {
    fluid_settings_t* settings;
    fluid_synth_t* synth;
    std::array<char, 4096> soundFont;   // the file loaded into synth
    std::int64_t frames;                // rendered in its life: the phase of its blocks
    bool inUse;                         // a device plays it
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

// The kept synthesiser with soundFont loaded, marked in use; loaded again
// when it holds another. Null when a device plays it already or the load
// failed (then reported). Waits for the background load first.
LoadedSynth* takeKeptSynth(const char* soundFont);
// 1 while a device plays the kept synthesiser.
std::int32_t keptSynthInUse();
// Ends every note and its tail, and resets the controllers and programs,
// so the next Play starts as a fresh synthesiser would; then it is free.
void returnKeptSynth(LoadedSynth* loaded);
// 1 when loaded is the kept one.
std::int32_t isKeptSynth(const LoadedSynth* loaded);
