// The one way the synthesiser's messages become samples, shared by every
// sink (the live audio callback, the WAV file): the sender stamps each
// message with its send time and queues it; the sink renders frames, and
// each message takes effect at the frame of its send time plus the sink's
// constant latency, however the frames are cut into blocks.
//
// FluidSynth starts a note at a boundary of its 64-frame blocks, so a
// message goes at the boundary nearest its frame: every onset is then
// within half a block of its exact place, and the intervals between onsets
// within one block of the intervals between sends.
#pragma once

#include <fluidsynth.h>

#include <cstdint>

#include "platform/midi/message_queue.h"

using ApplyMessage = void (*)(fluid_synth_t* synth, const ShortMessage& message);

// Renders frames frames from offset of the sink's block: a sink's way of
// calling fluid_synth_process or fluid_synth_write_s16.
using RenderSegment = void (*)(void* sink, fluid_synth_t* synth, int offset, int frames);

struct RenderCore {
    fluid_synth_t* synth;
    ApplyMessage apply;
    MessageQueue* queue;
    std::int64_t* synthFrames;   // frames the synth has rendered in its life, for its block phase
    double sampleRate;
    std::int64_t latencyNs;
    std::int64_t originNs;       // steady-clock time of frame 0; 0 until the first block
    std::int64_t framesRendered;
    // A live sink's blocks are played as fast as real time, never faster;
    // when they fall behind it (a stream that starts late, or ran dry),
    // frame 0 moves on by as much, so that later messages still sound
    // their latency after their send.
    bool followsClock;
};

// Makes core ready to render synth from frame 0. With originNs 0, frame 0 is
// the moment of the first block rendered.
void startRenderCore(RenderCore* core, std::int64_t originNs);

// Renders the next frames frames, applying every queued message whose frame
// falls before their end at its frame; a message already late is applied at
// once.
void renderFrames(RenderCore* core, int frames, RenderSegment segment, void* sink);

// The frame a message sent at sentNs takes effect at.
std::int64_t frameOfSend(const RenderCore& core, std::int64_t sentNs);
