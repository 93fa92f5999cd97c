// The synthesiser's rendering into a WAV file ("synth:FILE.wav"), private to
// the room: a thread of its own renders through the render core, paced by
// the steady clock, as many frames as real time has passed since the start,
// so that the file's length is the time the device was open. Every message
// sounds at the frame of the moment it was sent, however late the thread
// gets to it (the file's latency is 0).
#pragma once

#include "platform/midi/backends/render_core.h"

struct WavRender;

// Creates the file and writes a provisional header, so that an unwritable
// name fails at the open. Null, with one line on stderr, when it cannot.
WavRender* createWavRender(const char* path, int sampleRate);

// Starts rendering core from this moment, frame 0 being now.
void startWavRender(WavRender* render, RenderCore* core);

// Renders up to this moment, stops the thread, writes the header's sizes
// and closes the file. Also for a render never started.
void finishWavRender(WavRender* render);
