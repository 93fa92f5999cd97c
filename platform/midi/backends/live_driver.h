// The synthesiser's live output, private to the synthesiser backend: the
// first of FluidSynth's audio drivers that opens, rendering through a
// callback of the backend's.
#pragma once

#include <fluidsynth.h>

#include <atomic>
#include <cstdint>

struct AudioDriver;

struct LiveDriver {
    fluid_audio_driver_t* driver;   // null when none is open
    const AudioDriver* row;         // the table's row of driver
    std::atomic<int> lostTold;      // 1 once the stream's loss is told, or the close begun
};

// Opens the first driver of the table that opens with settings, rendering
// through render(data, ...). Returns 1, or 0 with one line on stderr
// naming every driver tried. From then until the close, an error of
// FluidSynth's means the stream has failed (a JACK server gone, a write to
// PulseAudio refused): it is told once as a lost output, with FluidSynth's
// words in the line, and never on stderr by itself.
std::int32_t openLiveDriver(fluid_settings_t* settings, fluid_audio_func_t render, void* data, LiveDriver* live);

// Stops the driver's thread, then releases what its row took.
void closeLiveDriver(LiveDriver* live);
