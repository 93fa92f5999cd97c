/*
 * Defines the score globals, copies measures, and resolves a position to its stored measure
 * through measureOrder.
 */
#include "core/core.h"

Composition composition{};
std::array<Measure, measuresPerPiece> measureStore{};

void copyMeasure(const Measure& source, Measure& destination)
{
    destination.noteCount = source.noteCount;
    for (int i = 0; i < source.noteCount; ++i) destination.notes[i] = source.notes[i];
    destination.beatPitches = source.beatPitches;
    destination.chordDegrees = source.chordDegrees;
}

const Measure& soundingMeasure(const Composition& piece, std::int32_t position)
{
    const std::int32_t stored = piece.measureOrder[position];
    // An entry of 16 at position 3 reads measure 3; position itself must be 0..15.
    return measureStore[stored >= 0 && stored < measuresPerPiece ? stored : position];
}
