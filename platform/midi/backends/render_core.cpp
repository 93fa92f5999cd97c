/*
 * Cuts each block a sink asks for at the frames where queued messages take effect, and applies
 * each message between two segments. A send time becomes a frame through originNs and the latency,
 * then moves to the nearest block start of the synth. The synth's lifetime count and this
 * rendering's count advance together, which keeps their difference, the block phase, constant.
 */
#include "platform/midi/backends/render_core.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t synthBlockFrames = 64;   // FluidSynth's FLUID_BUFSIZE

// The frame nearest to frame at which a block of the synth begins, counted
// like frame from the start of this rendering.
std::int64_t nearestBlockStart(const RenderCore& core, std::int64_t frame)
{
    // The synth may have rendered before this core started. With base 10, frame 100 is the synth's
    // 110, rounds to 128 and comes back as 118.
    const std::int64_t base = *core.synthFrames - core.framesRendered;   // the synth's frame of our frame 0
    const std::int64_t absolute = base + frame;
    const std::int64_t start = (absolute + synthBlockFrames / 2) / synthBlockFrames * synthBlockFrames;
    return start - base;
}

void renderSegment(RenderCore* core, RenderSegment segment, void* sink, int offset, int frames)
{
    // Messages that share a boundary leave nothing to render between them.
    if (frames <= 0) return;
    segment(sink, core->synth, offset, frames);
    *core->synthFrames += frames;
    core->framesRendered += frames;
}

} // namespace

void startRenderCore(RenderCore* core, std::int64_t originNs)
{
    core->originNs = originNs;
    core->framesRendered = 0;
}

std::int64_t frameOfSend(const RenderCore& core, std::int64_t sentNs)
{
    const double ns = static_cast<double>(sentNs + core.latencyNs - core.originNs);
    return static_cast<std::int64_t>(std::llround(ns * core.sampleRate / 1e9));
}

void renderFrames(RenderCore* core, int frames, RenderSegment segment, void* sink)
{
    if (core->originNs == 0) core->originNs = steadyNowNs();
    if (core->followsClock) {
        const auto renderedNs = static_cast<std::int64_t>(static_cast<double>(core->framesRendered) * 1e9 / core->sampleRate);
        const std::int64_t behindNs = steadyNowNs() - core->originNs - renderedNs;
        // With 10 ms rendered and 15 ms passed, the origin moves 5 ms later, and later sends land
        // 5 ms earlier in frames.
        if (behindNs > 0) core->originNs += behindNs;
    }
    const std::int64_t first = core->framesRendered;
    const std::int64_t end = first + frames;
    StampedMessage next{};
    while (peekMessage(core->queue, &next) != 0) {
        // Never before what is already rendered, so a late message gets the current frame.
        const std::int64_t at = std::max(core->framesRendered, nearestBlockStart(*core, frameOfSend(*core, next.sentNs)));
        // The message stays queued, and the next block works out its frame again.
        if (at >= end) break;
        renderSegment(core, segment, sink, static_cast<int>(core->framesRendered - first),
                      static_cast<int>(at - core->framesRendered));
        core->apply(core->synth, next.message);
        dropOldestMessage(core->queue);
    }
    renderSegment(core, segment, sink, static_cast<int>(core->framesRendered - first),
                  static_cast<int>(end - core->framesRendered));
}
