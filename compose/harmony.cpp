#include "compose/harmony.h"

#include <algorithm>
#include <array>

#include "compose/scale.h"
#include "core/core.h"

namespace {

// chord degree by scale step 0 to 11 (C D E F G A B C D E F G): C and E
// the tonic, F and A the subdominant, D and B the dominant; the lower G is
// heard as part of the tonic, the upper as the dominant's root.
constexpr std::array<std::int32_t, 12> stepDegrees = {1, 5, 1, 4, 1, 4, 5, 1, 5, 1, 4, 5};
static_assert(stepDegrees.size() == ScalePitches.size());
static_assert(std::all_of(stepDegrees.begin(), stepDegrees.end(), [](std::int32_t d) { return d == 1 || d == 4 || d == 5; }));

}  // namespace

void copyChordDegrees(Composition& piece, std::int32_t m)
{
    const Measure& measure = soundingMeasure(piece, m);
    for (std::int32_t beat = 0; beat < 4; ++beat) piece.chordGrid[m][beat] = measure.chordDegrees[beat];
}

void deriveChordDegrees(Composition& piece, std::int32_t m)
{
    const Measure& measure = soundingMeasure(piece, m);
    for (std::int32_t beat = 0; beat < 4; ++beat) {
        const std::int32_t step = scaleStep(measure.beatPitches[beat]);
        if (step < 0) reportError("Error 1001", 1);
        piece.chordGrid[m][beat] = stepDegrees[step];
    }
}

void harmonise(Composition& piece)
{
    for (std::int32_t m = 0; m < piece.measureCount && m < measuresPerPiece; ++m) {
        const MeasureKind kind = piece.measureKinds[m];
        if (kind == Free) {
            deriveChordDegrees(piece, m);
        } else if (kind == Opening || kind == HalfCadence || kind == FinalCadence) {
            copyChordDegrees(piece, m);
        } else {
            reportError("Error: 1010", 1);
        }
    }
}
