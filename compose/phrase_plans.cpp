#include "compose/phrase_plans.h"

#include "compose/measure_generators.h"
#include "core/core.h"

// position: 0    1    2    3     4    5    6    7     8    9    10   11    12   13   14   15
constexpr std::array<PhrasePlan, phrasePlanCount> phrasePlans = {{
    {100, 200, 200, 1000, 100, 1, 2, 2000, 100, 200, 200, 1000, 100, 9, 10, 2000},    // plan 0
    {100, 200, 200, 1000, 0, 1, 200, 2000, 100, 1, 2, 1000, 8, 9, 10, 2000},         // plan 1
    {100, 200, 200, 1000, 100, 200, 200, 2000, 100, 1, 2, 1000, 100, 1, 200, 2000},  // plan 2
}};

// What fillMeasures and the cadence generators rely on: every plan opens
// with an opening measure, every repeat names an earlier position (so it
// copies a Measure of the same piece), and each four-measure phrase closes
// with a cadence, half and final in turn, after a measure of the same piece.
constexpr bool planIsSound(const PhrasePlan& plan)
{
    if (plan[0] != OpeningCode) return false;
    if (plan[3] != HalfCadenceCode || plan[7] != FinalCadenceCode) return false;
    if (plan[11] != HalfCadenceCode || plan[15] != FinalCadenceCode) return false;
    for (int position = 0; position < measuresPerPiece; ++position) {
        const MeasureCode code = plan[position];
        if (code >= 0 && code <= 14 && code >= position) return false;
        const bool cadence = code == HalfCadenceCode || code == FinalCadenceCode;
        if (cadence && position % 4 != 3) return false;
    }
    return true;
}
static_assert(planIsSound(phrasePlans[0]) && planIsSound(phrasePlans[1]) && planIsSound(phrasePlans[2]));

constexpr Measure DefaultMeasure = {4, {{{60, 384}, {60, 384}, {60, 384}, {60, 384}}}, {60, 60, 60, 60}, {0, 0, 0, 0}};

PhrasePlan currentPlan{};

void drawPhrasePlan() { currentPlan = phrasePlans[randomBelow(phrasePlanCount)]; }

void fillMeasures(Composition& piece)
{
    for (std::int32_t position = 0; position < measuresPerPiece; ++position) {
        const MeasureCode code = currentPlan[position];
        Measure& measure = measureStore[position];
        const Measure* preceding = position > 0 ? &measureStore[position - 1] : nullptr;
        if (code >= 0 && code <= 14) {
            // A repeat takes the kind of the measure it copies, so that it
            // is harmonised and accompanied as its source was, whatever an
            // earlier piece left at this position.
            copyMeasure(measureStore[code], measure);
            piece.measureKinds[position] = piece.measureKinds[code];
        } else if (code == HalfCadenceCode) {
            writeHalfCadence(position, piece, preceding, measure);
        } else if (code == FinalCadenceCode) {
            writeFinalCadence(position, piece, preceding, measure);
        } else if (code == OpeningCode) {
            writeOpeningMeasure(position, piece, measure);
        } else if (code == FreeCode) {
            writeFreeMeasure(piece, measure);
            piece.measureKinds[position] = Free;
        } else {
            copyMeasure(DefaultMeasure, measure);
            piece.measureKinds[position] = Free;
        }
    }
}
