// The release after the last note-off, private to the synthesiser backend,
// for both of its sinks (the live callback, the WAV take). A piano, a guitar,
// a flute fade over tenths of a second once their keys are released: closing
// the output must not cut that. So after the close the sink renders on until
// the sound has fallen below about -90 dBFS for a moment, or for at most 3 s;
// asked to make way (a new Play, the program's end) it fades the sound out
// over 10 ms instead, which is too short to hear as more than an ending and
// long enough not to click.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/midi/backends/render_core.h"

// At most this long after the closing note-offs, then the sound is faded.
inline constexpr std::int64_t longestReleaseNs = 3000000000;
inline constexpr std::int64_t releaseFadeNs = 10000000;

struct ReleaseTail {
    // Set by the close, once the mapper has sent the closing note-offs: the
    // last message is stamped no later. 0 while the device is open.
    std::atomic<std::int64_t> closedAtNs{0};
    std::atomic<bool> fadeRequested{false};
    // Set by the sink before it renders. A file's fade begins no earlier
    // than the closing note-offs (every frame up to the close is rendered
    // first) and is followed by a moment of silence, so that the take ends
    // in silence. A live stream's fade begins at once, to make way, and the
    // stream's own drain follows it.
    bool forFile = false;
    // The sink's own, frames counted as the render core counts them.
    std::int64_t quietFrames = 0;    // below the floor since then
    std::int64_t fadeFrom = -1;      // where the fade began
    bool faded = false;              // the fade has ended: silence follows
    std::int64_t silentFrom = -1;    // where the sound ended; -1 while it sounds
};

// Shapes the frames just rendered, the last frames of core's rendering, in
// each of the channels: nothing while the device is open and no fade was
// asked for; after the close, the sound's ending as above. The sound has
// ended once it has stayed below the floor for a moment, or once it has
// been faded out (for a file, a moment after); from that frame on the
// channels are silent. Returns 1 once the
// sound has ended (silentFrom).
std::int32_t shapeReleaseTail(ReleaseTail* tail, const RenderCore& core, float* const* channels,
                              int channelCount, int frames);

// 1 once the close has come or a fade was asked for: from then on what the
// sink renders is the release.
std::int32_t releaseBegun(const ReleaseTail& tail);
