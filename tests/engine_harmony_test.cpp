// Harmonisation: the ChordGrid from the MeasureKinds and the measure store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <algorithm>
#include <cstdio>

#include "compose/compose_testing.h"
#include "tests/support/fatal_report.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;

// Prepares the global composition and measure store, runs the harmonising code and compares the
// chord grid it leaves. A free measure gets a degree worked out from each beat pitch; the other
// kinds copy the degrees stored with the measure. Position m reads the measure that
// measureOrder[m] names, but writes row m. No test expects this mark as a degree, so a cell that
// still holds it was left alone, which lets the tests check where the code writes as well as what.
constexpr std::int32_t unwritten = -99;

// Sixteen free measures of the given beat pitches, the identity order, and a
// grid marked as unwritten.
void setUpPiece(std::array<std::int32_t, 4> beatPitches)
{
    composition.measureCount = 16;
    for (std::int32_t m = 0; m < 16; ++m) {
        composition.measureOrder[m] = m;
        composition.measureKinds[m] = Free;
        // The stored 7s would show if a free measure copied its chords, since the degrees derived
        // from pitches are 1, 4 and 5.
        measureStore[m] = Measure{4, {}, beatPitches, {7, 7, 7, 7}};
        composition.chordGrid[m].fill(unwritten);
    }
}

TEST(ScaleStep, NamesTheTwelveScalePitchesAndNothingElse)
{
    for (std::int32_t pitch = -1; pitch <= 128; ++pitch) {
        SCOPED_TRACE(pitch);
        const std::array<std::int32_t, 12> scale = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
        const auto found = std::find(scale.begin(), scale.end(), pitch);
        // The expected step is the index in the table and counts on through the second octave: 71
        // is 6, 72 is 7.
        const std::int32_t expected = found == scale.end() ? -1 : static_cast<std::int32_t>(found - scale.begin());
        EXPECT_EQ(scaleStep(pitch), expected);
        EXPECT_EQ(isScalePitch(pitch), expected >= 0 ? 1 : 0);
    }
    for (std::int32_t pitch : {0, 59, 61, 63, 66, 68, 70, 73, 75, 78, 80}) EXPECT_EQ(scaleStep(pitch), -1) << pitch;
}

TEST(DeriveChordDegrees, EachBeatPitchGivesItsChord)
{
    // The octave matters as well as the note: 67 gives 1, but 79, twelve higher, gives 5.
    struct Case {
        std::int32_t pitch;
        std::int32_t degree;
    } cases[] = {{60, 1}, {62, 5}, {64, 1}, {65, 4}, {67, 1}, {69, 4},
                 {71, 5}, {72, 1}, {74, 5}, {76, 1}, {77, 4}, {79, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        setUpPiece({c.pitch, c.pitch, c.pitch, c.pitch});
        deriveChordDegrees(composition, 3);
        for (std::int32_t beat = 0; beat < 4; ++beat) EXPECT_EQ(composition.chordGrid[3][beat], c.degree);
        EXPECT_EQ(composition.chordGrid[2][0], unwritten);
    }
}

TEST(Harmonise, AFreeMeasureByItsBeatPitches)
{
    setUpPiece({60, 62, 65, 79});
    harmonise(composition);
    for (std::int32_t m = 0; m < 16; ++m) {
        SCOPED_TRACE(m);
        // 60, 62, 65 and 79 give 1, 5, 4 and 5. A row has eight cells, of which harmonise writes
        // the first four.
        EXPECT_THAT(composition.chordGrid[m], testing::ElementsAre(1, 5, 4, 5, unwritten, unwritten, unwritten, unwritten));
    }
}

TEST(Harmonise, OtherKindsCopyTheirStoredChordsWhateverTheirPitches)
{
    setUpPiece({60, 60, 60, 60});
    composition.measureKinds[0] = Opening;
    measureStore[0].chordDegrees = {5, 4, 1, 4};
    composition.measureKinds[3] = HalfCadence;
    measureStore[3].chordDegrees = {4, 1, 5, 5};
    measureStore[3].beatPitches = {0, 61, 99, 0};  // never read
    composition.measureKinds[15] = FinalCadence;
    measureStore[15].chordDegrees = {2, 5, 1, 1};
    composition.measureKinds[8] = Opening;
    measureStore[8].chordDegrees = {0, 9, -3, 7};  // copied unchecked
    harmonise(composition);
    EXPECT_THAT(composition.chordGrid[0], testing::ElementsAre(5, 4, 1, 4, unwritten, unwritten, unwritten, unwritten));
    EXPECT_THAT(composition.chordGrid[3], testing::ElementsAre(4, 1, 5, 5, unwritten, unwritten, unwritten, unwritten));
    EXPECT_THAT(composition.chordGrid[15], testing::ElementsAre(2, 5, 1, 1, unwritten, unwritten, unwritten, unwritten));
    EXPECT_THAT(composition.chordGrid[8], testing::ElementsAre(0, 9, -3, 7, unwritten, unwritten, unwritten, unwritten));
    // Position 1 is still free, so its pitches of 60 give 1 and not the stored 7.
    EXPECT_THAT(composition.chordGrid[1], testing::ElementsAre(1, 1, 1, 1, unwritten, unwritten, unwritten, unwritten));
}

TEST(Harmonise, ReadsTheMeasureThatTheOrderNamesIntoTheRowOfThePosition)
{
    setUpPiece({60, 60, 60, 60});
    measureStore[9].beatPitches = {62, 65, 67, 71};
    composition.measureOrder[2] = 9;
    harmonise(composition);
    EXPECT_THAT(composition.chordGrid[2], testing::ElementsAre(5, 4, 1, 5, unwritten, unwritten, unwritten, unwritten));
    // measureOrder[9] is still 9, so the same measure fills its own row too: one measure may serve
    // two positions.
    EXPECT_THAT(composition.chordGrid[9], testing::ElementsAre(5, 4, 1, 5, unwritten, unwritten, unwritten, unwritten));
}

TEST(Harmonise, WritesOnlyTheRowsOfTheMeasureCount)
{
    setUpPiece({64, 64, 64, 64});
    composition.measureCount = 5;
    harmonise(composition);
    EXPECT_EQ(composition.chordGrid[4][3], 1);
    // Five measures own rows 0 to 4, so row 5 is the first that must keep its mark.
    EXPECT_EQ(composition.chordGrid[5][0], unwritten);
}

// Free measures of 60 62 64 65, but for beat 2 of position 4.
void setUpBadBeat(std::int32_t pitch)
{
    setUpPiece({60, 62, 64, 65});
    // The order is the identity here, so store index 4 is also position 4.
    measureStore[4].beatPitches[2] = pitch;
}

TEST(Harmonise, ABeatPitchOutsideTheScaleIsFatal)
{
    // 61 lies in a gap between scale pitches, 57 and 80 beyond its two ends.
    for (std::int32_t pitch : {61, 57, 80, 0}) {
        SCOPED_TRACE(pitch);
        EXPECT_FATAL_REPORT((setUpBadBeat(pitch), harmonise(composition)), "Error 1001");
    }
}

TEST(Harmonise, TheRowsBeforeAFailureStayWritten)
{
    // Looked at while the error box is up, and then dismissed.
    runDeathTestsInAFreshProcess();
    // The statement runs in a child process, whose changes to composition this process does not
    // see. The check is therefore made there and its result sent back through stderr.
    EXPECT_EXIT(
        {
            startQtApplication();
            setErrorReporter(reportInErrorBox);
            setUpBadBeat(61);
            whenModalOpens([](QWidget* modal) {
                // 60 62 64 65 gives 1 5 1 4, so row 3 ends in 4. Row 4 holds 1 and 5 but keeps its
                // mark at beat 2, where the bad pitch stands: degrees are written beat by beat,
                // not row by row.
                const bool kept = composition.chordGrid[3][3] == 4 && composition.chordGrid[4][0] == 1 &&
                                  composition.chordGrid[4][1] == 5 && composition.chordGrid[4][2] == unwritten;
                std::fputs(kept ? "rows kept\n" : "rows lost\n", stderr);
                // Without this press the box would stay open and the child would not exit.
                qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
            });
            harmonise(composition);
        },
        testing::ExitedWithCode(0), AllOf(HasSubstr("Error 1001"), HasSubstr("rows kept")));
}

TEST(Harmonise, AKindOutsideZeroToThreeIsFatal)
{
    // One value just above the valid kinds and one just below.
    for (MeasureKind kind : {4, -1}) {
        SCOPED_TRACE(kind);
        EXPECT_FATAL_REPORT(
            {
                setUpPiece({60, 62, 64, 65});
                composition.measureKinds[6] = kind;
                harmonise(composition);
            },
            "Error: 1010");
    }
}

}  // namespace
