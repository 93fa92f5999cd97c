// Melodic variations of opening and free measures: splits of a quarter note
// into two eighths, the merge of two quarters into a half note, and a quarter
// rest. A generator applies a VariationTable by one draw, which picks one row
// or, more often, nothing.
#pragma once

#include <array>
#include <cstdint>

#include "core/core.h"

// Each operator works on note k of the measure as it stands when it runs,
// and changes nothing when its preconditions do not hold (k not a note of
// the measure included). Fatal when the measure does not last 1536 ticks
// afterwards ("Error: 3005", "Error: 3006", "Error 3002 %d\n",
// "Error: 3003", "Error 3004 %d\n").
void splitRepeat(Measure& measure, std::int32_t k);
void splitStepUp(Measure& measure, std::int32_t k);
void splitSkipUp(Measure& measure, std::int32_t k);
void mergeToHalf(Measure& measure, std::int32_t k);
void makeRest(Measure& measure, std::int32_t k);

using VariationOperator = void (*)(Measure& measure, std::int32_t k);

struct VariationRow {
    VariationOperator variationOperator;
    std::int32_t argument;  // the note index k
};

constexpr int variationRowCapacity = 10;

// A draw below limit applies that row; a draw from limit to range - 1
// applies nothing.
struct VariationTable {
    std::int32_t range;
    std::int32_t limit;
    std::array<VariationRow, variationRowCapacity> rows;
};

extern const VariationTable OpeningVariations;
extern const VariationTable RestVariations;
extern const VariationTable MainVariations;

// Draws randomBelow(range) and applies the drawn row, if any.
void applyVariationTable(const VariationTable& table, Measure& measure);

// The sum of the durations of the measure's notes.
std::int32_t measureLength(const Measure& measure);
