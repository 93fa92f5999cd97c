// The piece laid out for notation: each staff a line of notes, chords and
// rests in written values (whole to 64th, dotted or not), ties where a
// sound lasts past its written value or a barline, and the chord changes
// the harmony is written at.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/core.h"

// One written note, chord or rest of a staff.
struct Written {
    std::int32_t start;                 // ticks from the start of the piece
    std::int32_t duration;              // ticks
    std::int32_t type;                  // row of writtenValues
    std::array<std::uint8_t, 3> pitches;   // rising; count 0 is a rest
    std::int32_t count;
    bool tieStart;                      // the sound goes on into the next one
    bool tieStop;                       // continues the previous one
    bool wholeMeasureRest;
};

struct WrittenValue {
    std::int32_t ticks;
    const char* type;   // MusicXML's note type
    bool dotted;
};
extern const std::array<WrittenValue, 11> writtenValues;

// A change of chord: where, and the chord grid's degree sounding from there.
struct ChordChange {
    std::int32_t start;
    std::int32_t degree;
    bool finalCadence;   // in a final-cadence measure
};

// The chord of every beat the accompaniment sounds, written where it
// changes. A final cadence's last chord lasts its two beats.
std::vector<ChordChange> chordChanges(const Composition& piece);

// The melody, track 0, as one staff.
std::vector<Written> melodyStaff(const Composition& piece);

// The accompaniment, tracks 1 to 3, on two staves as a pianist reads it:
// staff 0 the treble, staff 1 the bass. Each slot of the three voices is
// one chord: full chords of the upper register (the composition's C4) on
// the treble staff, the rest on the bass. Rests are cut at the chord
// changes, so that each harmony has a note or a rest to stand on.
std::array<std::vector<Written>, 2> accompanimentStaves(const Composition& piece,
                                                        const std::vector<ChordChange>& changes);

// The common divisor of divisor and every duration written: the ticks of
// the shortest unit that counts them all in whole numbers.
std::int32_t commonTickDivisor(const std::vector<Written>& staff, std::int32_t divisor);
