// The phrase plans: for each of the sixteen measure positions, which kind of
// measure stands there. fillMeasures writes the melody's Measures from the
// plan that drawPhrasePlan drew.
#pragma once

#include <array>
#include <cstdint>

#include "compose/compose.h"


constexpr int phrasePlanCount = 3;
extern const std::array<PhrasePlan, phrasePlanCount> phrasePlans;

// Four quarter-note middle Cs, written where a plan holds an unknown code.
extern const Measure DefaultMeasure;


// Called by buildScore first: randomBelow(3) picks the plan.
void drawPhrasePlan();

// Called by buildScore after drawPhrasePlan: writes Measures 0 to 15 of the
// store in order, records each position's MeasureKind and moves
// previousPitch along the melody.
void fillMeasures(Composition& piece);
