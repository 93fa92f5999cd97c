// The synthesiser's rendering into a WAV file ("synth:FILE.wav"), private to
// the layer: a thread of its own renders, paced by the steady clock, as many
// frames as real time has passed since the start, so that the file's length
// is the time the device was open. Messages are queued with the time they
// were sent and handed to the synthesiser at that moment's frame, however
// late the thread gets to them.
#pragma once

#include <fluidsynth.h>

#include "platform/midi/short_message.h"

using ApplyMessage = void (*)(fluid_synth_t* synth, const ShortMessage& message);

struct WavRender;

// Creates the file and writes a provisional header, so that an unwritable
// name fails at the open. Null, with one line on stderr, when it cannot.
WavRender* createWavRender(const char* path, int sampleRate);

// Starts rendering synth from this moment; apply hands it a message.
void startWavRender(WavRender* render, fluid_synth_t* synth, ApplyMessage apply);

// Hands the message to the synthesiser at the frame of this moment.
void queueWavMessage(WavRender* render, const ShortMessage& message);

// Renders up to this moment, stops the thread, writes the header's sizes
// and closes the file. Also for a render never started.
void finishWavRender(WavRender* render);
