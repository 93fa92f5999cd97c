// The synthesiser's rendering into a WAV file ("synth:FILE.wav"), private to
// the layer: a thread of its own renders, paced by the steady clock, as many
// frames as real time has passed since the start, so that the file's length
// is the time the device was open.
#pragma once

#include <fluidsynth.h>

struct WavRender;

// Creates the file and writes a provisional header, so that an unwritable
// name fails at the open. Null, with one line on stderr, when it cannot.
WavRender* createWavRender(const char* path, int sampleRate);

// Starts rendering synth from this moment.
void startWavRender(WavRender* render, fluid_synth_t* synth);

// Renders up to this moment, stops the thread, writes the header's sizes
// and closes the file. Also for a render never started.
void finishWavRender(WavRender* render);
