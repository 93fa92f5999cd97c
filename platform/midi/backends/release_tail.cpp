/*
 * Turns the frames a sink has just rendered into the ending of the sound: left alone, faded, or
 * silenced. State in ReleaseTail carries the ending from block to block, so a fade may start in
 * one call and finish in a later one. The close time and the fade request are atomics that other
 * threads set; the sink alone advances the rest. The frames must already be counted in
 * core.framesRendered, because their positions are worked out back from it.
 */
#include "platform/midi/backends/release_tail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// -90 dBFS: below the last bit of a 16-bit sample, and far below what a
// room lets anyone hear.
constexpr float silenceFloor = 3.1623e-5f;
// A sound counts as ended after this long below the floor: longer than
// half a period of the lowest piano key, whose swing passes near 0 twice in
// each period.
constexpr std::int64_t quietNs = 50000000;

std::int64_t framesOf(std::int64_t ns, double sampleRate)
{
    return static_cast<std::int64_t>(static_cast<double>(ns) * sampleRate / 1e9);
}

// The loudest channel decides, so sound left in one channel alone keeps the tail going.
float peakAt(float* const* channels, int channelCount, int i)
{
    float peak = 0;
    for (int c = 0; c < channelCount; c++) peak = std::max(peak, std::fabs(channels[c][i]));
    return peak;
}

void scaleAt(float* const* channels, int channelCount, int i, float gain)
{
    for (int c = 0; c < channelCount; c++) channels[c][i] *= gain;
}

}  // namespace

std::int32_t releaseBegun(const ReleaseTail& tail)
{
    return tail.closedAtNs.load(std::memory_order_acquire) != 0 || tail.fadeRequested.load() ? 1 : 0;
}

std::int32_t shapeReleaseTail(ReleaseTail* tail, const RenderCore& core, float* const* channels,
                              int channelCount, int frames)
{
    const std::int64_t closedAt = tail->closedAtNs.load(std::memory_order_acquire);
    const bool fade = tail->fadeRequested.load();
    if (closedAt == 0 && !fade && tail->silentFrom < 0) return 0;
    // With no close yet the end lies at the largest frame number, so no comparison below takes a
    // frame for one after the close.
    const std::int64_t endFrame = closedAt != 0 ? frameOfSend(core, closedAt) : std::numeric_limits<std::int64_t>::max();
    // At least 1, since the gain below divides by it.
    const std::int64_t fadeFrames = std::max<std::int64_t>(1, framesOf(releaseFadeNs, core.sampleRate));
    const std::int64_t quietFrames = framesOf(quietNs, core.sampleRate);
    const std::int64_t longest = framesOf(longestReleaseNs, core.sampleRate);
    const std::int64_t first = core.framesRendered - frames;
    const bool mayFade = fade && (!tail->forFile || closedAt != 0);
    for (int i = 0; i < frames; i++) {
        const std::int64_t frame = first + i;
        if (tail->silentFrom >= 0 || tail->faded) scaleAt(channels, channelCount, i, 0.0f);
        if (tail->silentFrom >= 0) continue;
        // Unasked, the fade starts at the length limit: at 48000 Hz, 144000 frames after endFrame.
        const bool fadeDue = (mayFade && (!tail->forFile || frame >= endFrame)) ||
                             (frame >= endFrame && frame - endFrame >= longest);
        if (tail->fadeFrom < 0 && fadeDue) tail->fadeFrom = frame;
        if (tail->fadeFrom >= 0 && !tail->faded) {
            const std::int64_t into = frame - tail->fadeFrom;
            tail->faded = into + 1 >= fadeFrames;
            // At 48000 Hz the fade has 480 frames: the first is scaled by 479/480, the last by
            // exactly 0.
            scaleAt(channels, channelCount, i, 1.0f - static_cast<float>(into + 1) / static_cast<float>(fadeFrames));
            if (tail->faded && !tail->forFile) tail->silentFrom = frame + 1;
        }
        if (frame < endFrame && !tail->faded) continue;
        // One frame at or above the floor starts the count again, so only an unbroken quiet
        // stretch ends the sound.
        tail->quietFrames = peakAt(channels, channelCount, i) < silenceFloor ? tail->quietFrames + 1 : 0;
        if (tail->quietFrames >= quietFrames) tail->silentFrom = frame + 1;
    }
    return tail->silentFrom >= 0 ? 1 : 0;
}
