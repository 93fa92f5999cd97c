// The phrase plans: for each of the sixteen measure positions, which kind of
// measure stands there. fillMeasures writes the melody's Measures from the
// plan that drawPhrasePlan drew.
#pragma once

#include <array>
#include <cstdint>

#include "compose/score.h"

// 0 to 14 repeat that earlier position; the others name a generator. Any
// other value writes DefaultMeasure.
using MeasureCode = std::int32_t;
constexpr MeasureCode OpeningCode = 100;
constexpr MeasureCode FreeCode = 200;
constexpr MeasureCode HalfCadenceCode = 1000;
constexpr MeasureCode FinalCadenceCode = 2000;

using PhrasePlan = std::array<MeasureCode, measuresPerPiece>;

constexpr int phrasePlanCount = 3;
extern const std::array<PhrasePlan, phrasePlanCount> phrasePlans;

// Four quarter-note middle Cs, written where a plan holds an unknown code.
extern const Measure DefaultMeasure;

// The plan of the piece being built; drawPhrasePlan copies it from
// phrasePlans, fillMeasures reads it.
extern PhrasePlan currentPlan;

// Called by buildScore first: randomBelow(3) picks the plan.
void drawPhrasePlan();

// Called by buildScore after drawPhrasePlan: writes Measures 0 to 15 of the
// store in order, records each position's MeasureKind and moves
// previousPitch along the melody.
void fillMeasures(Composition& piece);
