// The synthesiser's rendering into a WAV file ("synth:FILE.wav"), private to
// the room: the device's worker thread renders through the render core,
// paced by the steady clock, as many frames as real time has passed since
// the start, so that the file's length is the time the device was open,
// and then the release after the close (release_tail.h) as fast as it
// renders. Every message sounds at the frame of the moment it was sent,
// however late the thread gets to it (the file's latency is 0).
#pragma once

#include "platform/midi/backends/release_tail.h"
#include "platform/midi/backends/render_core.h"

struct WavRender;

// Creates the file, a take (take_file.h) that is a whole WAV file at every
// moment, its header following the data at least every 100 ms. Null, with
// one line on stderr, when it cannot; then no file was touched.
WavRender* createWavRender(const char* path, int sampleRate);

// Counts a message sent to the synthesiser: a rendering that heard only
// program changes is not kept. Safe on the sending thread.
void noteWavMessage(WavRender* render, const ShortMessage& message);

// Makes core's frame 0 this moment and lets runWavRender begin. Called once
// the thread that runs it exists: making one takes a while, far longer
// under a sanitizer, and that time would otherwise come before the file's
// first note.
void startWavRender(WavRender* render, RenderCore* core);

// The rendering, on the thread that owns the synthesiser: renders in real
// time until the close, then the release, then writes the last block and
// the header's sizes and puts the file in the target's place (or removes
// it, when it heard no note or a write failed). The file work is done here,
// never at the close: a piece that ends by itself is closed on the timer
// thread, which must do no disk I/O.
void runWavRender(WavRender* render, ReleaseTail* tail);

// Frees a render once runWavRender has returned; one never run is removed
// as runWavRender would remove a take without notes.
void freeWavRender(WavRender* render);
