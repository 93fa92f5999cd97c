// Phrase plans and the four measure generators.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compose/compose.h"
#include "compose/compose_testing.h"
#include "core/core_testing.h"
#include "tests/support/fatal_report.h"
#include "tests/support/scripted_draws.h"

namespace {

using testing::HasSubstr;

// Builds four quarter notes whose beat pitches equal the notes. The chord degrees are left at 0,
// so this suits tests that read pitches and not harmony.
Measure quarters(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    return Measure{4, {{{a, 384}, {b, 384}, {c, 384}, {d, 384}}}, {a, b, c, d}, {0, 0, 0, 0}};
}

std::vector<std::int32_t> pitchesOf(const Measure& measure)
{
    std::vector<std::int32_t> pitches;
    for (std::int32_t i = 0; i < measure.noteCount; ++i) pitches.push_back(measure.notes[i].pitch);
    return pitches;
}

bool sameNotes(const Measure& a, const Measure& b)
{
    // Note slots past noteCount are not compared, since they may hold leftovers that do not sound.
    // Beat pitches and chord degrees do count, because a repeat has to carry its harmony along.
    if (a.noteCount != b.noteCount || a.beatPitches != b.beatPitches || a.chordDegrees != b.chordDegrees) return false;
    for (std::int32_t i = 0; i < a.noteCount; ++i)
        if (a.notes[i].pitch != b.notes[i].pitch || a.notes[i].duration != b.notes[i].duration) return false;
    return true;
}

// What compose does before the plan is filled, with a fixed seed.
void startMelody(long long seconds)
{
    // The second must be fixed before seedGenerator, which takes its seed from it. The value -1
    // means that no pitch has sounded yet, so the first filter sets no distance limit. Measures
    // and their kinds from earlier runs are left in place.
    fixSeedSeconds(seconds);
    seedGenerator();
    buildCandidatePitches();
    composition.previousPitch = -1;
}

TEST(PhrasePlans, HoldTheThreePlans)
{
    // An entry below 16 names an earlier position to repeat. Each such number is smaller than its
    // own index, so filling from left to right finds the source already written; in the second
    // plan, 13 repeats 9, which repeats 1.
    const std::array<PhrasePlan, 3> expected = {{
        {100, 200, 200, 1000, 100, 1, 2, 2000, 100, 200, 200, 1000, 100, 9, 10, 2000},
        {100, 200, 200, 1000, 0, 1, 200, 2000, 100, 1, 2, 1000, 8, 9, 10, 2000},
        {100, 200, 200, 1000, 100, 200, 200, 2000, 100, 1, 2, 1000, 100, 1, 200, 2000},
    }};
    EXPECT_EQ(phrasePlans, expected);
}

TEST(PhrasePlans, TheDrawSelectsPlanZeroOneOrTwo)
{
    for (std::int32_t plan = 0; plan < 3; ++plan) {
        SCOPED_TRACE(plan);
        // The two raw values are the first and the last that should give this plan, so the borders
        // between the three bands are tested and not just their insides.
        for (std::int32_t r : {generatorValueFor(plan, 3), generatorValueFor(plan + 1, 3) - 1}) {
            scriptGeneratorForTest(&r, 1);
            drawPhrasePlan();
            // Ends the script within the iteration, before r goes out of scope.
            scriptGeneratorForTest(nullptr, 0);
            EXPECT_EQ(currentPlan, phrasePlans[plan]);
        }
    }
}

TEST(OpeningMeasure, FourQuartersWhoseChordsFollowTheOpeningTable)
{
    // Set to another kind beforehand, so that finding Opening afterwards proves that the generator
    // wrote it.
    composition.measureKinds[5] = Free;
    composition.previousPitch = 62;
    Measure measure{};
    {
        // 67 of (60 64 67); 62, 60, 69 of (60 62 64 65 67 69); no variation
        const ScriptedDraws draws{{2, 3}, {1, 6}, {0, 6}, {5, 6}, {7, 20}};
        writeOpeningMeasure(5, composition, measure);
    }
    EXPECT_EQ(composition.measureKinds[5], Opening);
    EXPECT_EQ(pitchesOf(measure), (std::vector<std::int32_t>{67, 62, 60, 69}));
    for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(measure.notes[i].duration, 384);
    EXPECT_EQ(measure.beatPitches, (std::array<std::int32_t, 4>{67, 62, 60, 69}));
    // The degree follows from the pitch alone: 67 gives 5, 62 and 69 give 4, 60 gives 1.
    EXPECT_EQ(measure.chordDegrees, (std::array<std::int32_t, 4>{5, 4, 1, 4}));
    EXPECT_EQ(composition.previousPitch, 69);
}

TEST(OpeningMeasure, ItsFirstNoteIsFromTheTonicTriadAndTheOthersFromTheScale)
{
    for (std::int32_t first = 0; first < 3; ++first)
        for (std::int32_t other = 0; other < 6; ++other) {
            SCOPED_TRACE(testing::Message() << first << " " << other);
            Measure measure{};
            // The three later notes use the same draw, so one pass covers a scale pitch on each of
            // those beats. The last draw, 19 of 20, leaves the measure at four plain quarters.
            const ScriptedDraws draws{{first, 3}, {other, 6}, {other, 6}, {other, 6}, {19, 20}};
            writeOpeningMeasure(0, composition, measure);
            const std::array<std::int32_t, 3> triad = {60, 64, 67};
            const std::array<std::int32_t, 6> scale = {60, 62, 64, 65, 67, 69};
            const std::array<std::int32_t, 6> degrees = {1, 4, 1, 4, 5, 4};
            EXPECT_EQ(pitchesOf(measure), (std::vector<std::int32_t>{triad[first], scale[other], scale[other], scale[other]}));
            EXPECT_EQ(measure.chordDegrees[1], degrees[other]);
        }
}

TEST(OpeningMeasure, TheVariationNeverTouchesTheLastNote)
{
    // Covers all twenty outcomes of the variation draw. Values 0 to 6 split a note, giving five
    // notes, and the rest leave four; the length stays 4 * 384 = 1536 either way.
    for (std::int32_t draw = 0; draw < 20; ++draw) {
        SCOPED_TRACE(draw);
        Measure measure{};
        const ScriptedDraws draws{{1, 3}, {3, 6}, {4, 6}, {5, 6}, {draw, 20}};
        writeOpeningMeasure(0, composition, measure);
        EXPECT_EQ(measure.notes[measure.noteCount - 1].pitch, 69);
        EXPECT_EQ(measure.notes[measure.noteCount - 1].duration, 384);
        EXPECT_EQ(composition.previousPitch, 69);
        EXPECT_EQ(measure.noteCount, draw < 7 ? 5 : 4);
        EXPECT_EQ(measureLength(measure), 1536);
    }
}

TEST(OpeningMeasure, ABeatPitchOutsideTheOpeningTableIsFatal)
{
    EXPECT_EQ(openingChordDegree(62), 4);
    // 61 is not in the scale at all, while 71 is a scale pitch that the opening draws from neither
    // the triad nor its six pitches. Both lack an entry.
    EXPECT_FATAL_REPORT(openingChordDegree(61), "Error: 4070");
    EXPECT_FATAL_REPORT(openingChordDegree(71), "Error: 4070");
}

TEST(FilterCandidates, AllowsTheScalePitchesWithinEightSemitonesButTheTonics)
{
    // The limit of eight semitones is inclusive: from 72, 64 is 8 away and stays, 62 is 10 away
    // and goes. From 54 just 62 is in reach, as 60 is a tonic. With -1 no distance applies.
    struct Case {
        std::int32_t previous;
        std::vector<std::int32_t> allowed;
    } cases[] = {
        {-1, {62, 64, 65, 67}}, {60, {62, 64, 65, 67}}, {62, {62, 64, 65, 67}}, {64, {62, 64, 65, 67}},
        {65, {62, 64, 65, 67}}, {67, {62, 64, 65, 67}}, {69, {62, 64, 65, 67}}, {71, {64, 65, 67}},
        {72, {64, 65, 67}},     {74, {67}},             {57, {62, 64, 65}},     {54, {62}},
    };
    // The table is built once for all cases, so each filtering has to set flags as well as clear
    // them: 74 leaves 67 alone, and 57 right after it must bring 62 back.
    buildCandidatePitches();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        composition.previousPitch = c.previous;
        filterCandidates(composition);
        std::vector<std::int32_t> allowed;
        for (const CandidatePitch& candidate : CandidatePitches)
            if (candidate.allowed != 0) allowed.push_back(candidate.pitch);
        EXPECT_EQ(allowed, c.allowed);
    }
}

TEST(FilterCandidates, NothingAllowedIsFatal)
{
    // From 40 the window reaches up to 48, far below the lowest pitch that may be drawn, 62. The
    // filter itself stops, before any draw is made.
    EXPECT_FATAL_REPORT(
        {
            buildCandidatePitches();
            composition.previousPitch = 40;
            filterCandidates(composition);
        },
        "Error: 4110");
}

TEST(DrawCandidate, DrawsAmongTheAllowedInTableOrder)
{
    buildCandidatePitches();
    // From 71 the pitch 62 is 9 semitones away, which leaves 64, 65 and 67 for the three draws
    // below.
    composition.previousPitch = 71;
    filterCandidates(composition);
    for (std::int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const ScriptedDraws draws{{k, 3}};
        EXPECT_EQ(drawCandidate(), (std::array<std::int32_t, 3>{64, 65, 67})[k]);
    }
}

TEST(DrawCandidate, NoAllowedPitchIsFatal)
{
    // Clears the flags by hand instead of filtering, because the filter would stop first with its
    // own error. This reaches the test inside drawCandidate.
    EXPECT_FATAL_REPORT(
        {
            buildCandidatePitches();
            for (CandidatePitch& candidate : CandidatePitches) candidate.allowed = 0;
            drawCandidate();
        },
        "Error: 4050");
}

TEST(DrawCandidate, ADrawnPitchOutsideTheScaleIsFatal)
{
    // The table also holds pitches outside the scale. Allowing 61 alone by hand makes it the one
    // possible draw, so the scale test after the draw has to catch it.
    EXPECT_FATAL_REPORT(
        {
            buildCandidatePitches();
            for (CandidatePitch& candidate : CandidatePitches) candidate.allowed = candidate.pitch == 61 ? 1 : 0;
            drawCandidate();
        },
        "Error: 4060");
}

TEST(FreeMeasure, DrawsAllFourNotesFromTheWindowAroundWhereTheMelodyStood)
{
    buildCandidatePitches();
    // The window is set once for the whole measure. Were it moved after each note, the first 67
    // would bring 62 back and the next draw would be among 4, not 3.
    composition.previousPitch = 71;
    composition.measureKinds[2] = Opening;
    Measure measure{};
    {
        // 64 65 67 of (64 65 67) each time, no rest, no main variation twice
        const ScriptedDraws draws{{2, 3}, {0, 3}, {1, 3}, {2, 3}, {14, 15}, {19, 20}, {10, 20}};
        writeFreeMeasure(composition, measure);
    }
    EXPECT_EQ(pitchesOf(measure), (std::vector<std::int32_t>{67, 64, 65, 67}));
    EXPECT_EQ(measure.beatPitches, (std::array<std::int32_t, 4>{67, 64, 65, 67}));
    EXPECT_EQ(composition.previousPitch, 67);
    EXPECT_EQ(composition.measureKinds[2], Opening) << "fillMeasures records the kind, not the generator";
}

TEST(FreeMeasure, ALastNoteMadeARestLeavesThePitchBeforeIt)
{
    buildCandidatePitches();
    composition.previousPitch = -1;
    Measure measure{};
    {
        // The fifth draw, 4 of 15, turns the last note into a rest; both draws of 19 of 20 leave
        // the measure unvaried.
        const ScriptedDraws draws{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 15}, {19, 20}, {19, 20}};
        writeFreeMeasure(composition, measure);
    }
    EXPECT_EQ(pitchesOf(measure), (std::vector<std::int32_t>{62, 64, 65, 0}));
    // The beat keeps the drawn 67 although its note became a rest, so the harmony still has a
    // pitch to work from. previousPitch takes 65, the last one that sounds.
    EXPECT_EQ(measure.beatPitches, (std::array<std::int32_t, 4>{62, 64, 65, 67}));
    EXPECT_EQ(composition.previousPitch, 65);
}

TEST(FreeMeasure, TakesARestThenUpToTwoSplitsOrMerges)
{
    buildCandidatePitches();
    composition.previousPitch = 64;
    Measure measure{};
    {
        // 62 64 65 67; a rest on note 0; notes 1 and 2 merged; then a step up
        // from note 0, a rest, which splits into two eighth rests
        const ScriptedDraws draws{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {0, 15}, {8, 20}, {4, 20}};
        writeFreeMeasure(composition, measure);
    }
    // The merge takes four notes to three and the split takes them back to four: 192 + 192 + 768 +
    // 384 is still 1536.
    ASSERT_EQ(measure.noteCount, 4);
    EXPECT_EQ(pitchesOf(measure), (std::vector<std::int32_t>{0, 0, 64, 67}));
    EXPECT_EQ(measure.notes[0].duration, 192);
    EXPECT_EQ(measure.notes[1].duration, 192);
    EXPECT_EQ(measure.notes[2].duration, 768);
    // The merge rewrites beat 2 from 65 to 64, the pitch now sounding there. The rest and its
    // split leave beat 0 at the drawn 62.
    EXPECT_EQ(measure.beatPitches, (std::array<std::int32_t, 4>{62, 64, 64, 67}));
    EXPECT_EQ(composition.previousPitch, 67);
}

TEST(FreeMeasure, AMeasureWithoutASoundingNoteIsFatal)
{
    const Measure silent = quarters(0, 0, 0, 0);
    EXPECT_EQ(lastSoundingPitch(silent), 0);
    // The guard is called directly on a silent measure. It takes the error text from its caller,
    // so each generator can report its own number.
    EXPECT_FATAL_REPORT(requireSoundingPitch(&silent, "Error: 4080"), "Error: 4080");
}

TEST(LastSoundingPitch, SkipsTrailingRests)
{
    // The search runs from the end and skips zeros, so the result is 0 when the whole measure
    // rests.
    EXPECT_EQ(lastSoundingPitch(quarters(62, 64, 65, 67)), 67);
    EXPECT_EQ(lastSoundingPitch(quarters(62, 64, 0, 0)), 64);
    EXPECT_EQ(lastSoundingPitch(quarters(62, 0, 0, 0)), 62);
}

struct CadenceCase {
    std::int32_t last;    // the preceding measure's last sounding pitch
    // How many patterns are equally near. It is 1 when a single pattern is nearest, and a draw is
    // made even then.
    std::int32_t draws;   // tied patterns drawn among
    std::int32_t draw;
    std::vector<std::int32_t> pitches;
    // One degree per beat, not per note: the third note lasts two beats, so its degree appears
    // twice.
    std::array<std::int32_t, 4> degrees;
};

void checkCadence(const CadenceCase& c, bool half)
{
    SCOPED_TRACE(testing::Message() << (half ? "half " : "final ") << c.last << " draw " << c.draw);
    // The closing rest means that c.last has to be found by skipping back over it.
    const Measure preceding = quarters(62, 65, c.last, 0);
    // Filled with pitches that no pattern uses, so a slot left unwritten shows up in the
    // comparison.
    Measure measure = quarters(1, 2, 3, 4);
    // A cadence chooses by the preceding measure and not by previousPitch; 99 would pull the
    // choice towards the highest pattern if it were used.
    composition.previousPitch = 99;
    const std::int64_t before = generatorValuesTaken();
    {
        const ScriptedDraws draws{{c.draw, c.draws}};
        if (half) {
            writeHalfCadence(7, composition, &preceding, measure);
        } else {
            writeFinalCadence(7, composition, &preceding, measure);
        }
    }
    // Exactly one value is taken with or without a tie, so the number of patterns in reach does
    // not shift the draws of later measures.
    EXPECT_EQ(generatorValuesTaken() - before, 1);
    EXPECT_EQ(composition.measureKinds[7], half ? HalfCadence : FinalCadence);
    EXPECT_EQ(pitchesOf(measure), c.pitches);
    EXPECT_EQ(measure.notes[0].duration, 384);
    EXPECT_EQ(measure.notes[1].duration, 384);
    EXPECT_EQ(measure.notes[2].duration, 768);
    EXPECT_EQ(measure.chordDegrees, c.degrees);
    EXPECT_EQ(composition.previousPitch, c.pitches[2]);
}

TEST(FinalCadence, TakesThePatternNearestTheLastSoundingNote)
{
    // Nearness is measured to the first pitch of a pattern. From 67, 69 is 2 away and 64 is 3, so
    // the rising pattern wins. 73 lies midway between 74 and 72, so the draw decides.
    const CadenceCase cases[] = {
        {62, 1, 0, {62, 62, 60}, {2, 5, 1, 1}}, {64, 1, 0, {64, 62, 60}, {1, 5, 1, 1}},
        {65, 1, 0, {64, 62, 60}, {1, 5, 1, 1}}, {67, 1, 0, {69, 71, 72}, {4, 5, 1, 1}},
        {69, 1, 0, {69, 71, 72}, {4, 5, 1, 1}}, {71, 1, 0, {72, 71, 72}, {1, 5, 1, 1}},
        {72, 1, 0, {72, 71, 72}, {1, 5, 1, 1}}, {76, 1, 0, {74, 71, 72}, {2, 5, 1, 1}},
        {73, 2, 0, {74, 71, 72}, {2, 5, 1, 1}}, {73, 2, 1, {72, 71, 72}, {1, 5, 1, 1}},
    };
    for (const CadenceCase& c : cases) checkCadence(c, false);
}

TEST(HalfCadence, TakesThePatternNearestTheLastSoundingNoteTiesDrawnInTableOrder)
{
    // Two patterns begin on 62, so a measure ending there is a tie at distance 0. 67 ties as well,
    // 2 away from both 65 and 69.
    const CadenceCase cases[] = {
        {62, 2, 0, {62, 60, 71}, {2, 1, 5, 5}}, {62, 2, 1, {62, 64, 60}, {5, 1, 4, 4}},
        {64, 1, 0, {64, 60, 62}, {1, 1, 5, 5}}, {65, 1, 0, {65, 64, 62}, {4, 1, 5, 5}},
        {67, 2, 0, {65, 64, 62}, {4, 1, 5, 5}}, {67, 2, 1, {69, 72, 71}, {4, 1, 5, 5}},
        {69, 1, 0, {69, 72, 71}, {4, 1, 5, 5}}, {71, 1, 0, {72, 72, 71}, {1, 4, 5, 5}},
    };
    for (const CadenceCase& c : cases) checkCadence(c, true);
}

TEST(Cadences, NoSoundingNoteBeforeThemIsFatal)
{
    const Measure silent = quarters(0, 0, 0, 0);
    EXPECT_FATAL_REPORT(
        {
            Measure measure{};
            writeHalfCadence(3, composition, &silent, measure);
        },
        "Error: 4090");
    EXPECT_FATAL_REPORT(
        {
            Measure measure{};
            writeFinalCadence(3, composition, &silent, measure);
        },
        "Error: 4100");
}

TEST(Cadences, ACadenceAtPositionZeroIsFatal)
{
    // Position 0 has no measure before it, so a cadence there ends in the same error as one after
    // a silent measure. The plan is altered by hand, as none of the three begins with a cadence.
    for (MeasureCode code : {HalfCadenceCode, FinalCadenceCode}) {
        SCOPED_TRACE(code);
        EXPECT_FATAL_REPORT(
            {
                startMelody(1);
                currentPlan = phrasePlans[0];
                currentPlan[0] = code;
                fillMeasures(composition);
            },
            code == HalfCadenceCode ? "Error: 4090" : "Error: 4100");
    }
}

TEST(FillMeasures, RepeatsCopyTheirSourceAndTakeItsKindLeavingPreviousPitch)
{
    // Plan 1: 4 repeats 0 (an opening), 12 repeats 8, 13 repeats 9, itself
    // a repeat of 1.
    for (MeasureKind leftOver : {Free, HalfCadence, 7}) {
        SCOPED_TRACE(leftOver);
        // Filled before composing, so a repeat that kept the old kind of its position instead of
        // taking its source's would be seen.
        composition.measureKinds.fill(leftOver);
        startMelody(77);
        currentPlan = phrasePlans[1];
        fillMeasures(composition);
        // The pairs 13 to 1 and 14 to 2 follow the chain to its first source: the plan says 9 and
        // 10, which are themselves copies of 1 and 2.
        for (auto [copy, source] : {std::pair{4, 0}, {5, 1}, {9, 1}, {10, 2}, {12, 8}, {13, 1}, {14, 2}}) {
            SCOPED_TRACE(copy);
            EXPECT_TRUE(sameNotes(measureStore[copy], measureStore[source]));
            EXPECT_EQ(composition.measureKinds[copy], composition.measureKinds[source]);
        }
        EXPECT_EQ(composition.measureKinds[4], Opening);
        EXPECT_EQ(composition.measureKinds[12], Opening);
        EXPECT_EQ(composition.measureKinds[5], Free);
    }
}

TEST(FillMeasures, AFreeMeasureAfterRepeatsDrawsAroundTheCadenceBeforeThem)
{
    // In plan 1 the free measure at 6 follows the half cadence at 3 and two
    // repeats. After a cadence ending on 71, 62 is out of reach (9
    // semitones), which it would not be from where the repeats end.
    int endedOn71 = 0;
    // Where the half cadence ends depends on the seed, so many seconds are tried and those with
    // another ending are skipped.
    for (long long seconds = 0; seconds < 300; ++seconds) {
        SCOPED_TRACE(seconds);
        startMelody(seconds);
        currentPlan = phrasePlans[1];
        fillMeasures(composition);
        if (lastSoundingPitch(measureStore[3]) != 71) continue;
        ++endedOn71;
        // Beat pitches are read because they keep the drawn pitch even where a rest has replaced
        // the note.
        for (std::int32_t pitch : measureStore[6].beatPitches) EXPECT_NE(pitch, 62);
    }
    // Without a minimum the test would pass even if no half cadence had ended on 71.
    EXPECT_GT(endedOn71, 20);
}

TEST(FillMeasures, AnUnknownCodeWritesTheDefaultMeasure)
{
    startMelody(5);
    currentPlan = phrasePlans[2];
    // 4321 is neither a measure code nor a position. No entry of this plan repeats position 5, so
    // the default measure stays in that one place.
    currentPlan[5] = 4321;
    composition.measureKinds[5] = Opening;
    fillMeasures(composition);
    EXPECT_TRUE(sameNotes(measureStore[5], DefaultMeasure));
    EXPECT_EQ(pitchesOf(DefaultMeasure), (std::vector<std::int32_t>{60, 60, 60, 60}));
    // The degrees are 0, outside the 1 to 7 of real chords, so the default measure can be told
    // from a composed one.
    EXPECT_EQ(DefaultMeasure.chordDegrees, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(composition.measureKinds[5], Free);
}

TEST(FillMeasures, EveryPlanGivesItsKindsAndWellFormedMeasures)
{
    for (std::int32_t plan = 0; plan < 3; ++plan)
        for (long long seconds = 1000; seconds < 1100; ++seconds) {
            SCOPED_TRACE(testing::Message() << "plan " << plan << " seconds " << seconds);
            startMelody(seconds);
            currentPlan = phrasePlans[plan];
            fillMeasures(composition);
            for (std::int32_t position = 0; position < 16; ++position) {
                const MeasureCode code = currentPlan[position];
                const MeasureKind kind = composition.measureKinds[position];
                // A code that matches none of the four is a position, and the expected kind is
                // then that of the measure it names. This works after the fill because every
                // source is already settled.
                const MeasureKind expected = code == OpeningCode        ? Opening
                                             : code == FreeCode         ? Free
                                             : code == HalfCadenceCode  ? HalfCadence
                                             : code == FinalCadenceCode ? FinalCadence
                                                                        : composition.measureKinds[code];
                EXPECT_EQ(kind, expected);
                const Measure& measure = measureStore[position];
                EXPECT_EQ(measureLength(measure), 1536);
                // A cadence has three notes. A free measure begins with four and can be split
                // twice, which gives six.
                EXPECT_GE(measure.noteCount, 3);
                EXPECT_LE(measure.noteCount, 6);
            }
            // The pitch before every cadence is one the cadence tables expect.
            for (std::int32_t position : {2, 6, 10, 14}) {
                // These positions stand right before the cadences at 3, 7, 11 and 15. A silent
                // measure would give 0 and fail here too.
                const std::int32_t p = lastSoundingPitch(measureStore[position]);
                EXPECT_THAT(p, testing::AnyOf(62, 64, 65, 67, 69, 71));
            }
        }
}

}  // namespace
