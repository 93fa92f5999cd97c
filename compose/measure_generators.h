// The four measure generators that fillMeasures calls, and the candidate
// pitches of free measures.
#pragma once

#include <array>
#include <cstdint>

#include "core/core.h"

// The pitches a free-measure note may be drawn from; compose rebuilds the
// table (60 to 67 rising) and filterCandidates sets the flags before every
// draw.
struct CandidatePitch {
    std::int32_t pitch;
    std::int32_t allowed;
};
constexpr int candidatePitchCount = 8;
extern std::array<CandidatePitch, candidatePitchCount> CandidatePitches;

// A cadence pattern: a quarter, a quarter and a half note with the chords of
// beats 0 to 3.
constexpr int finalCadencePatternCount = 5;
constexpr int halfCadencePatternCount = 6;
extern const std::array<Measure, finalCadencePatternCount> FinalCadencePatterns;
extern const std::array<Measure, halfCadencePatternCount> HalfCadencePatterns;

// Four quarter notes from the tonic triad and the scale, their chords from
// the opening table, then perhaps one split (OpeningVariations).
void writeOpeningMeasure(std::int32_t position, Composition& piece, Measure& measure);

// Four quarter notes drawn around previousPitch, then perhaps a rest and up
// to two splits or merges. Fatal "Error: 4080" when no note sounds.
void writeFreeMeasure(Composition& piece, Measure& measure);

// The pattern whose first note lies nearest the last sounding note of the
// preceding measure (null at position 0), ties drawn at random. Fatal
// "Error: 4090" / "Error: 4100" when there is no such note.
void writeHalfCadence(std::int32_t position, Composition& piece, const Measure* preceding, Measure& measure);
void writeFinalCadence(std::int32_t position, Composition& piece, const Measure* preceding, Measure& measure);

// Sets the allowed flags for the next free-measure note; fatal "Error: 4110"
// when none is allowed.
void filterCandidates(const Composition& piece);

// One of the allowed candidate pitches, each equally likely.
std::int32_t drawCandidate();

// The chord degree of an opening measure's beat pitch; fatal "Error: 4070"
// for a pitch the opening table does not hold.
std::int32_t openingChordDegree(std::int32_t pitch);

// The pitch of the last note that is not a rest, or 0.
std::int32_t lastSoundingPitch(const Measure& measure);

// lastSoundingPitch of the measure, fatal with the message when the measure
// is missing or has no sounding note.
std::int32_t requireSoundingPitch(const Measure* measure, const char* message);
