// The composition engine's door.
#pragma once

#include <array>
#include <cstdint>

#include "core/core.h"  // the score model the piece is drawn into

// Called by the Compose command with the Settings' choices (the key position
// already turned into a signature by keySignatureFor). Draws a new piece into
// the Composition and has the event lists built; returns 0 when done. An
// internal inconsistency ends the program inside it.
std::int32_t compose(std::int32_t keyPosition, std::int32_t mode, std::int32_t style,
                     std::int32_t melodyProgram, std::int32_t accompanimentProgram);

// The key signature that Compose passes for a tonic position (-7..7, the
// major key's signature) and a mode (0 major, 1 minor).
std::int32_t keySignatureFor(std::int32_t tonicPosition, std::int32_t mode);

// Semitones that carry C to the tonic of the major key with that signature
// (and A to the tonic of the minor one), each key in its own octave: the
// last stage of compose moves the piece by it, and the score tool reads
// from it where the piece's registers lie. A position outside -7 to 7,
// which the Compose command never passes, gives 0.
std::int32_t transpositionFor(std::int32_t keyPosition);

// 0 to 14 repeat that earlier position; the others name a generator. Any
// other value writes DefaultMeasure.
using MeasureCode = std::int32_t;
constexpr MeasureCode OpeningCode = 100;
constexpr MeasureCode FreeCode = 200;
constexpr MeasureCode HalfCadenceCode = 1000;
constexpr MeasureCode FinalCadenceCode = 2000;

using PhrasePlan = std::array<MeasureCode, measuresPerPiece>;

// The plan of the piece being built, and after compose of the piece last
// composed; drawPhrasePlan copies it from phrasePlans, fillMeasures reads it.
extern PhrasePlan currentPlan;
