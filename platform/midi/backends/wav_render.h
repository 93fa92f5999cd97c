// The synthesiser's rendering into a WAV file ("synth:FILE.wav"), private to
// the room: a thread of its own renders through the render core, paced by
// the steady clock, as many frames as real time has passed since the start,
// so that the file's length is the time the device was open. Every message
// sounds at the frame of the moment it was sent, however late the thread
// gets to it (the file's latency is 0).
#pragma once

#include "platform/midi/backends/render_core.h"

struct WavRender;

// Creates the file, a take (take_file.h) that is a whole WAV file at every
// moment, its header following the data at least every 100 ms. Null, with
// one line on stderr, when it cannot; then no file was touched.
WavRender* createWavRender(const char* path, int sampleRate);

// Counts a message sent to the synthesiser: a rendering that heard only
// program changes is not kept. Safe on the sending thread.
void noteWavMessage(WavRender* render, const ShortMessage& message);

// Starts rendering core from this moment, frame 0 being now.
void startWavRender(WavRender* render, RenderCore* core);

// Renders up to this moment, stops the thread, writes the last block and
// the header's sizes and puts the file in the target's place (or removes
// it, when it heard no note or a write failed). Also for a render never
// started.
void finishWavRender(WavRender* render);
