// The settings every synthesiser of the room is made with, in one place:
// Play's live and real-time WAV synthesisers and the offline renderer sound
// alike because they are made alike.
#pragma once

#include <fluidsynth.h>

// FluidSynth's default gain of 0.2 leaves a piece peaking near -17 dBFS,
// too quiet beside other programs; 0.6 peaks near -7 dBFS with the melody
// and the full closing chords sounding together, and never clips.
constexpr double synthGain = 0.6;

// The whole SoundFont is read at its load, so that no program change ever
// reads the disk while rendering; the gain above; sampleRate in Hz.
void applySynthSettings(fluid_settings_t* settings, double sampleRate);
