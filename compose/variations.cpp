#include "compose/variations.h"

#include <cstdio>

#include "compose/scale.h"
#include "core/core.h"

namespace {

constexpr std::int32_t quarter = ticksPerBeat;
constexpr std::int32_t eighth = ticksPerEighth;
constexpr std::int32_t half = ticksPerHalf;

// How far up the scale the second eighth of a split moves.
enum class SplitMove : std::int32_t { Repeat = 0, StepUp = 1, SkipUp = 2 };

// The second eighth: the pitch a scale step or two above note k's, or note
// k's own pitch where that step is not in ScalePitches. Step 0 (middle C) is
// never moved, and neither is a rest (step -1): a split rest gives two
// eighth rests whatever the operator, so nothing but rests and the twelve
// scale pitches ever leaves this file.
std::int32_t secondEighth(std::int32_t pitch, SplitMove move)
{
    const std::int32_t distance = static_cast<std::int32_t>(move);
    const std::int32_t step = scaleStep(pitch);
    const std::int32_t highest = static_cast<std::int32_t>(ScalePitches.size()) - 1;
    if (distance == 0 || step < 1 || step + distance > highest) return pitch;
    return ScalePitches[step + distance];
}

// A split of a measure that already holds eight notes would have nowhere to
// put the new note: it is refused like any other unmet precondition.
void split(Measure& measure, std::int32_t k, SplitMove move, const char* message)
{
    if (k < 0 || k >= measure.noteCount) return;
    if (measure.noteCount >= static_cast<std::int32_t>(measure.notes.size())) return;
    if (measure.notes[k].duration != quarter) return;
    const bool last = k == measure.noteCount - 1;
    if (!last && measure.notes[k + 1].pitch == 0) return;

    Measure before{};
    copyMeasure(measure, before);
    measure.noteCount += 1;
    measure.notes[k].duration = eighth;
    measure.notes[k + 1] = MeasureNote{secondEighth(before.notes[k].pitch, move), eighth};
    for (std::int32_t i = k + 1; i < before.noteCount; ++i) measure.notes[i + 1] = before.notes[i];

    if (measureLength(measure) != ticksPerMeasure) reportError(message, 1);
}

}  // namespace

std::int32_t measureLength(const Measure& measure)
{
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < measure.noteCount; ++i) sum += measure.notes[i].duration;
    return sum;
}

void splitRepeat(Measure& measure, std::int32_t k) { split(measure, k, SplitMove::Repeat, "Error: 3005"); }
void splitStepUp(Measure& measure, std::int32_t k) { split(measure, k, SplitMove::StepUp, "Error: 3006"); }
void splitSkipUp(Measure& measure, std::int32_t k) { split(measure, k, SplitMove::SkipUp, "Error: 3006"); }

void mergeToHalf(Measure& measure, std::int32_t k)
{
    const std::int32_t before = measureLength(measure);
    if (before != ticksPerMeasure) {
        std::snprintf(messageBuffer.data(), messageBuffer.size(), "Error 3002 %d\n", before);
        reportError(messageBuffer.data(), 1);
    }
    if (k < 0 || k + 1 >= measure.noteCount) return;
    if (measure.notes[k].duration != quarter || measure.notes[k + 1].duration != quarter) return;

    // The end of note k; note k is a quarter, so it starts one beat earlier.
    std::int32_t end = 0;
    for (std::int32_t i = 0; i <= k; ++i) end += measure.notes[i].duration;
    if (end != quarter && end != 2 * quarter && end != 3 * quarter) reportError("Error: 3003", 1);
    const std::int32_t beat = end / quarter - 1;

    measure.notes[k].duration = half;
    measure.beatPitches[beat + 1] = measure.beatPitches[beat];
    measure.noteCount -= 1;
    for (std::int32_t i = k + 1; i < measure.noteCount; ++i) measure.notes[i] = measure.notes[i + 1];

    const std::int32_t after = measureLength(measure);
    if (after != ticksPerMeasure) {
        std::snprintf(messageBuffer.data(), messageBuffer.size(), "Error 3004 %d\n", after);
        reportError(messageBuffer.data(), 1);
    }
}

void makeRest(Measure& measure, std::int32_t k)
{
    if (k < 0 || k >= measure.noteCount) return;
    if (measure.notes[k].duration != quarter) return;
    if (k > 0 && measure.notes[k - 1].duration != quarter) return;
    measure.notes[k].pitch = 0;
}

// Rows are drawn by index: their order is the chance of each variation.
// operator, note index k
constexpr VariationTable OpeningVariations = {20, 7, {{
    {splitRepeat, 1},  // row 0
    {splitRepeat, 2},  // row 1
    {splitStepUp, 1},  // row 2
    {splitStepUp, 2},  // row 3
    {splitStepUp, 0},  // row 4
    {splitSkipUp, 1},  // row 5
    {splitSkipUp, 2},  // row 6
}}};

// The last note is listed twice: it becomes a rest twice as often.
constexpr VariationTable RestVariations = {15, 5, {{
    {makeRest, 0},  // row 0
    {makeRest, 1},  // row 1
    {makeRest, 2},  // row 2
    {makeRest, 3},  // row 3
    {makeRest, 3},  // row 4
}}};

constexpr VariationTable MainVariations = {20, 10, {{
    {splitRepeat, 1},  // row 0
    {splitRepeat, 2},  // row 1
    {splitStepUp, 1},  // row 2
    {splitStepUp, 2},  // row 3
    {splitStepUp, 0},  // row 4
    {splitStepUp, 1},  // row 5
    {splitSkipUp, 1},  // row 6
    {splitSkipUp, 2},  // row 7
    {mergeToHalf, 1},  // row 8
    {mergeToHalf, 2},  // row 9
}}};

constexpr bool wellFormed(const VariationTable& table)
{
    if (table.limit < 0 || table.limit > table.range || table.limit > variationRowCapacity) return false;
    for (std::int32_t row = 0; row < table.limit; ++row)
        if (table.rows[row].variationOperator == nullptr) return false;
    return true;
}
static_assert(wellFormed(OpeningVariations) && OpeningVariations.limit == 7);
static_assert(wellFormed(RestVariations) && RestVariations.limit == 5);
static_assert(wellFormed(MainVariations) && MainVariations.limit == 10);

void applyVariationTable(const VariationTable& table, Measure& measure)
{
    const std::int32_t row = randomBelow(table.range);
    if (row < table.limit) table.rows[row].variationOperator(measure, table.rows[row].argument);
}
