/*
 * Holds the piece and its measures as zeroed globals; copyMeasure relies on noteCount being at
 * most 8, the capacity of notes.
 */
#include "compose/score.h"

Composition composition{};
std::array<Measure, measuresPerPiece> measureStore{};

void copyMeasure(const Measure& source, Measure& destination)
{
    destination.noteCount = source.noteCount;
    for (int i = 0; i < source.noteCount; ++i) destination.notes[i] = source.notes[i];
    destination.beatPitches = source.beatPitches;
    destination.chordDegrees = source.chordDegrees;
}
