// How a decoded message is handed to FluidSynth, private to the
// synthesiser backend: the render core calls it at each message's frame.
#pragma once

#include <fluidsynth.h>

#include "platform/midi/short_message.h"

// Channel messages by their status; 0xFF (system reset) resets the
// synthesiser; other system messages change nothing.
void applyToSynth(fluid_synth_t* synth, const ShortMessage& message);
