#include "compose/measure_generators.h"

#include "compose/scale.h"
#include "core/core.h"
#include "compose/variations.h"

std::array<CandidatePitch, candidatePitchCount> CandidatePitches{};

namespace {

constexpr std::int32_t quarter = ticksPerBeat;
constexpr std::int32_t half = ticksPerHalf;

// The beat pitches of a cadence are the notes standing on each beat, the
// half note on beats 2 and 3; nothing reads them, since a cadence carries
// its chords, but a repeat or a dump of the store then shows a true measure.
constexpr Measure cadencePattern(std::int32_t first, std::int32_t second, std::int32_t third,
                                 std::array<std::int32_t, 4> degrees)
{
    return Measure{3, {{{first, quarter}, {second, quarter}, {third, half}}}, {first, second, third, third}, degrees};
}

// opening beat pitch, chord degree (D takes the subdominant here, not the dominant)
struct OpeningChord {
    std::int32_t pitch;
    std::int32_t degree;
};
constexpr std::array<OpeningChord, 6> openingChords = {{{60, 1}, {62, 4}, {64, 1}, {65, 4}, {67, 5}, {69, 4}}};

constexpr bool openingTableIsSound()
{
    for (std::size_t i = 0; i < openingChords.size(); ++i) {
        if (openingChords[i].degree < 1 || openingChords[i].degree > 7) return false;
        if (i > 0 && openingChords[i].pitch <= openingChords[i - 1].pitch) return false;
    }
    return true;
}
static_assert(openingTableIsSound());

// The widest leap, in semitones, from previousPitch to a free-measure note.
constexpr std::int32_t freeMeasureReach = 8;

std::int32_t distance(std::int32_t a, std::int32_t b) { return a > b ? a - b : b - a; }

template <std::size_t Count>
void writeCadence(Composition& piece, const Measure* preceding, Measure& measure,
                  const std::array<Measure, Count>& patterns, const char* message)
{
    // Two passes: the nearest distance first, then every pattern at it, so
    // that patterns equally near are drawn alike rather than the first winning.
    const std::int32_t last = requireSoundingPitch(preceding, message);
    std::int32_t nearest = distance(patterns[0].notes[0].pitch, last);
    for (const Measure& pattern : patterns) {
        const std::int32_t d = distance(pattern.notes[0].pitch, last);
        if (d < nearest) nearest = d;
    }
    std::array<std::int32_t, Count> tied{};
    std::int32_t tiedCount = 0;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(Count); ++i)
        if (distance(patterns[i].notes[0].pitch, last) == nearest) tied[tiedCount++] = i;
    const Measure& drawn = patterns[tied[randomBelow(tiedCount)]];
    copyMeasure(drawn, measure);
    piece.previousPitch = drawn.notes[2].pitch;
}

}  // namespace

// pitches (quarter, quarter, half), chord degrees of beats 0 to 3
constexpr std::array<Measure, finalCadencePatternCount> FinalCadencePatterns = {{
    cadencePattern(62, 62, 60, {2, 5, 1, 1}),  // pattern 0
    cadencePattern(64, 62, 60, {1, 5, 1, 1}),  // pattern 1
    cadencePattern(74, 71, 72, {2, 5, 1, 1}),  // pattern 2
    cadencePattern(69, 71, 72, {4, 5, 1, 1}),  // pattern 3
    cadencePattern(72, 71, 72, {1, 5, 1, 1}),  // pattern 4
}};

constexpr std::array<Measure, halfCadencePatternCount> HalfCadencePatterns = {{
    cadencePattern(65, 64, 62, {4, 1, 5, 5}),  // pattern 0
    cadencePattern(64, 60, 62, {1, 1, 5, 5}),  // pattern 1
    cadencePattern(62, 60, 71, {2, 1, 5, 5}),  // pattern 2
    cadencePattern(69, 72, 71, {4, 1, 5, 5}),  // pattern 3
    cadencePattern(72, 72, 71, {1, 4, 5, 5}),  // pattern 4
    cadencePattern(62, 64, 60, {5, 1, 4, 4}),  // pattern 5
}};

// Every pattern a whole measure of three notes with a chord on each beat: a
// row left out would show here as an empty measure.
template <std::size_t Count>
constexpr bool patternsAreSound(const std::array<Measure, Count>& patterns)
{
    for (const Measure& pattern : patterns) {
        if (pattern.noteCount != 3 || pattern.notes[0].duration != quarter || pattern.notes[1].duration != quarter ||
            pattern.notes[2].duration != half)
            return false;
        for (std::int32_t i = 0; i < 3; ++i)
            if (pattern.notes[i].pitch < 60 || pattern.notes[i].pitch > 79) return false;
        for (std::int32_t degree : pattern.chordDegrees)
            if (degree < 1 || degree > 7) return false;
    }
    return true;
}
static_assert(patternsAreSound(FinalCadencePatterns) && patternsAreSound(HalfCadencePatterns));

std::int32_t openingChordDegree(std::int32_t pitch)
{
    for (const OpeningChord& chord : openingChords)
        if (chord.pitch == pitch) return chord.degree;
    reportError("Error: 4070", 1);
    return 0;
}

std::int32_t lastSoundingPitch(const Measure& measure)
{
    for (std::int32_t i = measure.noteCount - 1; i >= 0; --i)
        if (measure.notes[i].pitch != 0) return measure.notes[i].pitch;
    return 0;
}

std::int32_t requireSoundingPitch(const Measure* measure, const char* message)
{
    const std::int32_t pitch = measure != nullptr ? lastSoundingPitch(*measure) : 0;
    if (pitch == 0) reportError(message, 1);
    return pitch;
}

void writeOpeningMeasure(std::int32_t position, Composition& piece, Measure& measure)
{
    piece.measureKinds[position] = Opening;
    measure.noteCount = 4;
    for (std::int32_t i = 0; i < 4; ++i) measure.notes[i].duration = quarter;
    measure.notes[0].pitch = pickOne(60, 64, 67, -1);
    for (std::int32_t i = 1; i < 4; ++i) measure.notes[i].pitch = pickOne(60, 62, 64, 65, 67, 69, -1);
    for (std::int32_t beat = 0; beat < 4; ++beat) measure.beatPitches[beat] = measure.notes[beat].pitch;
    // No row of OpeningVariations touches the last note.
    piece.previousPitch = measure.notes[3].pitch;
    for (std::int32_t beat = 0; beat < 4; ++beat)
        measure.chordDegrees[beat] = openingChordDegree(measure.beatPitches[beat]);
    applyVariationTable(OpeningVariations, measure);
}

void writeFreeMeasure(Composition& piece, Measure& measure)
{
    measure.noteCount = 4;
    for (std::int32_t i = 0; i < 4; ++i) {
        filterCandidates(piece);
        measure.notes[i] = MeasureNote{drawCandidate(), quarter};
    }
    for (std::int32_t beat = 0; beat < 4; ++beat) measure.beatPitches[beat] = measure.notes[beat].pitch;
    applyVariationTable(RestVariations, measure);
    applyVariationTable(MainVariations, measure);
    applyVariationTable(MainVariations, measure);
    piece.previousPitch = requireSoundingPitch(&measure, "Error: 4080");
}

void writeHalfCadence(std::int32_t position, Composition& piece, const Measure* preceding, Measure& measure)
{
    piece.measureKinds[position] = HalfCadence;
    writeCadence(piece, preceding, measure, HalfCadencePatterns, "Error: 4090");
}

void writeFinalCadence(std::int32_t position, Composition& piece, const Measure* preceding, Measure& measure)
{
    piece.measureKinds[position] = FinalCadence;
    writeCadence(piece, preceding, measure, FinalCadencePatterns, "Error: 4100");
}

void filterCandidates(const Composition& piece)
{
    const std::int32_t previous = piece.previousPitch;
    std::int32_t allowedCount = 0;
    for (CandidatePitch& candidate : CandidatePitches) {
        const bool near = previous == -1 || distance(candidate.pitch, previous) <= freeMeasureReach;
        // The tonic is never drawn for a free measure; of its two pitches only
        // 60 lies among the candidates (60 to 67), 72 above them.
        const bool tonic = candidate.pitch == 60;
        candidate.allowed = near && isScalePitch(candidate.pitch) != 0 && !tonic ? 1 : 0;
        allowedCount += candidate.allowed;
    }
    if (allowedCount == 0) reportError("Error: 4110", 1);
}

std::int32_t drawCandidate()
{
    std::array<std::int32_t, candidatePitchCount> allowed{};
    std::int32_t count = 0;
    for (const CandidatePitch& candidate : CandidatePitches)
        if (candidate.allowed != 0) allowed[count++] = candidate.pitch;
    if (count == 0) reportError("Error: 4050", 1);
    const std::int32_t pitch = allowed[randomBelow(count)];
    if (isScalePitch(pitch) == 0) reportError("Error: 4060", 1);
    return pitch;
}
