/*
 * Turns pitches into scale steps by linear search: 67 gives step 4, 61 gives -1.
 */
#include "compose/scale.h"

std::int32_t scaleStep(std::int32_t pitch)
{
    for (std::int32_t step = 0; step < static_cast<std::int32_t>(ScalePitches.size()); ++step)
        if (ScalePitches[step] == pitch) return step;
    return -1;
}

std::int32_t isScalePitch(std::int32_t pitch) { return scaleStep(pitch) >= 0 ? 1 : 0; }
