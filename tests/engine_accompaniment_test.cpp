// The accompaniment styles: tracks 1 to 3 from the ChordGrid.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "compose/compose_testing.h"
#include "tests/support/fatal_report.h"

namespace {

using testing::HasSubstr;

// Fills the global composition with a known chord grid, runs an accompaniment writer on it and
// reads tracks 1 to 3 back as slots, a slot being the three pitches that share a note index. A
// pitch of 0 is a rest. An ordinary measure gives four slots of 384 ticks, a final cadence three
// of 384, 384 and 768, so both last 1536. The tests share that global state, so each fills it
// afresh before a writer runs. The last ones cover the choice of writer by style and the errors
// for a bad degree.
struct Slot {
    std::int32_t voice1;
    std::int32_t voice2;
    std::int32_t voice3;
    std::int32_t duration;
    bool operator==(const Slot&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Slot; a
// failed comparison then prints (48, 52, 55) 384 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Slot& slot)
{
    return out << "(" << slot.voice1 << ", " << slot.voice2 << ", " << slot.voice3 << ") " << slot.duration;
}

// A piece of count measures, all of the given kind and degrees, but for
// the measures listed in finals, which are final cadences.
void setUpPiece(std::int32_t count, std::array<std::int32_t, 4> degrees, std::vector<std::int32_t> finals = {})
{
    composition.measureCount = count;
    // All sixteen rows are reset whatever the count, so no grid of an earlier test remains.
    for (std::int32_t m = 0; m < 16; ++m) {
        composition.measureKinds[m] = Free;
        composition.chordGrid[m].fill(0);
        for (std::int32_t beat = 0; beat < 4; ++beat) composition.chordGrid[m][beat] = degrees[beat];
    }
    for (std::int32_t m : finals) composition.measureKinds[m] = FinalCadence;
    for (Track& track : composition.tracks) {
        // Stale values for a writer to replace: the 999 and the nonzero notes show up if a count,
        // a rest or a flag is left unwritten.
        track.noteCount = 999;
        for (ScoreNote& note : track.notes) note = ScoreNote{1, 1, 1, 7};
    }
}

// Durations come from track 1 alone; the test of sixteen measures adds up those of each track.
// noteCount is not consulted, so the caller must ask only for slots the writer has written.
std::vector<Slot> slotsFrom(std::int32_t from, std::int32_t count)
{
    std::vector<Slot> result;
    for (std::int32_t n = from; n < from + count; ++n)
        result.push_back({composition.tracks[1].notes[n].pitch, composition.tracks[2].notes[n].pitch,
                          composition.tracks[3].notes[n].pitch, composition.tracks[1].notes[n].duration});
    return result;
}

using Writer = void (*)(Composition&);

struct MeasureCase {
    const char* name;
    Writer writer;
    std::array<std::int32_t, 4> degrees;
    std::vector<Slot> expected;
};

TEST(Accompaniment, AMeasureThatIsNotAFinalCadence)
{
    // Simple puts a low triad on each beat. Root-Chord plays a lone low root, then triads 12
    // higher, so degree 4 moves from 53 57 60 to 65 69 72. Broken Chord uses voice 1 alone, for
    // the root, fifth, third and fifth of each beat's own chord: in 1 4 5 2 the second beat takes
    // 60, the fifth of 53 57 60.
    const MeasureCase cases[] = {
        {"Simple 1 4 5 1", writeSimple, {1, 4, 5, 1},
         {{48, 52, 55, 384}, {53, 57, 60, 384}, {55, 59, 62, 384}, {48, 52, 55, 384}}},
        {"Simple 2 3 6 7", writeSimple, {2, 3, 6, 7},
         {{50, 53, 57, 384}, {52, 55, 59, 384}, {57, 60, 64, 384}, {59, 62, 65, 384}}},
        {"Root-Chord 1 4 5 1", writeRootChord, {1, 4, 5, 1},
         {{48, 0, 0, 384}, {65, 69, 72, 384}, {67, 71, 74, 384}, {60, 64, 67, 384}}},
        {"Root-Chord 7 6 7 6", writeRootChord, {7, 6, 7, 6},
         {{59, 0, 0, 384}, {69, 72, 76, 384}, {71, 74, 77, 384}, {69, 72, 76, 384}}},
        {"Broken Chord 5 5 5 5", writeBrokenChord, {5, 5, 5, 5},
         {{55, 0, 0, 384}, {62, 0, 0, 384}, {59, 0, 0, 384}, {62, 0, 0, 384}}},
        {"Broken Chord 1 4 5 2", writeBrokenChord, {1, 4, 5, 2},
         {{48, 0, 0, 384}, {60, 0, 0, 384}, {59, 0, 0, 384}, {57, 0, 0, 384}}},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUpPiece(1, c.degrees);
        c.writer(composition);
        // Voices 2 and 3 count four notes even where they rest, which keeps the tracks in step by
        // index.
        for (std::int32_t voice = 1; voice <= 3; ++voice) EXPECT_EQ(composition.tracks[voice].noteCount, 4);
        EXPECT_EQ(slotsFrom(0, 4), c.expected);
        for (std::int32_t voice = 1; voice <= 3; ++voice)
            for (std::int32_t n = 0; n < 4; ++n) {
                EXPECT_EQ(composition.tracks[voice].notes[n].velocity, 96);
                EXPECT_EQ(composition.tracks[voice].notes[n].cadenceFlag, 0);
            }
        EXPECT_EQ(composition.tracks[0].notes[0].pitch, 1) << "the melody is not touched";
    }
}

TEST(Accompaniment, AFinalCadenceAfterAnotherMeasure)
{
    // The chord of beat 2 also fills beat 3, hence 768. Root-Chord stays in its high register,
    // with 62 65 69 for degree 2, and Broken Chord turns to full low triads.
    const MeasureCase cases[] = {
        {"Simple", writeSimple, {2, 5, 1, 1}, {{50, 53, 57, 384}, {55, 59, 62, 384}, {48, 52, 55, 768}}},
        {"Root-Chord", writeRootChord, {2, 5, 1, 1}, {{62, 65, 69, 384}, {67, 71, 74, 384}, {60, 64, 67, 768}}},
        {"Broken Chord", writeBrokenChord, {2, 5, 1, 1}, {{50, 53, 57, 384}, {55, 59, 62, 384}, {48, 52, 55, 768}}},
        // beat 3 is never read, whatever it holds
        {"Simple, beat 3 zero", writeSimple, {4, 5, 1, 0}, {{53, 57, 60, 384}, {55, 59, 62, 384}, {48, 52, 55, 768}}},
        {"Root-Chord, beat 3 nine", writeRootChord, {4, 5, 1, 9}, {{65, 69, 72, 384}, {67, 71, 74, 384}, {60, 64, 67, 768}}},
        {"Broken Chord, beat 3 nine", writeBrokenChord, {1, 5, 1, 9}, {{48, 52, 55, 384}, {55, 59, 62, 384}, {48, 52, 55, 768}}},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUpPiece(2, {1, 1, 1, 1}, {1});
        for (std::int32_t beat = 0; beat < 4; ++beat) composition.chordGrid[1][beat] = c.degrees[beat];
        c.writer(composition);
        for (std::int32_t voice = 1; voice <= 3; ++voice) EXPECT_EQ(composition.tracks[voice].noteCount, 7);
        // Measure 0 fills slots 0 to 3, so the cadence starts at 4.
        EXPECT_EQ(slotsFrom(4, 3), c.expected);
        for (std::int32_t voice = 1; voice <= 3; ++voice)
            for (std::int32_t n = 0; n < 7; ++n) EXPECT_EQ(composition.tracks[voice].notes[n].cadenceFlag, n >= 4 ? 1 : 0);
    }
}

TEST(Accompaniment, RootChordInTheFirstMeasureStandsOnTheLowRegister)
{
    setUpPiece(2, {1, 4, 5, 1}, {0});
    // Set after setUpPiece, which would overwrite the row. With no measure before it, degree 2 is
    // the low 50 53 57, not 62 65 69.
    composition.chordGrid[0] = {2, 5, 1, 1, 0, 0, 0, 0};
    writeRootChord(composition);
    EXPECT_EQ(slotsFrom(0, 3), (std::vector<Slot>{{50, 53, 57, 384}, {55, 59, 62, 384}, {48, 52, 55, 768}}));
    // The cadence took three slots, so the next measure starts at 3, with a lone low root.
    EXPECT_EQ(slotsFrom(3, 2), (std::vector<Slot>{{48, 0, 0, 384}, {65, 69, 72, 384}}));
}

TEST(Accompaniment, SixteenMeasuresWithTwoFinalCadencesGiveSixtyTwoSlots)
{
    for (Writer writer : {writeSimple, writeRootChord, writeBrokenChord}) {
        setUpPiece(16, {1, 4, 5, 1}, {7, 15});
        writer(composition);
        for (std::int32_t voice = 1; voice <= 3; ++voice) {
            SCOPED_TRACE(voice);
            const Track& track = composition.tracks[voice];
            ASSERT_EQ(track.noteCount, 62);
            for (std::int32_t n = 0; n < 62; ++n) {
                // Measure 7 starts at 7 * 4 = 28 and measure 15 at 28 + 3 + 7 * 4 = 59. In all
                // that makes 14 * 4 + 2 * 3 = 62 slots.
                const bool cadence = (n >= 28 && n <= 30) || (n >= 59 && n <= 61);
                EXPECT_EQ(track.notes[n].cadenceFlag, cadence ? 1 : 0) << n;
            }
            // every measure lasts 1536 ticks, rests included
            std::int32_t n = 0;
            for (std::int32_t m = 0; m < 16; ++m) {
                const std::int32_t slotsOfMeasure = (m == 7 || m == 15) ? 3 : 4;
                std::int32_t length = 0;
                for (std::int32_t i = 0; i < slotsOfMeasure; ++i) length += track.notes[n++].duration;
                EXPECT_EQ(length, 1536) << m;
            }
            EXPECT_EQ(composition.tracks[0].noteCount, 999) << "the melody is not touched";
        }
    }
}

TEST(Accompaniment, WriteAccompanimentCallsTheWriterOfTheStyle)
{
    for (std::int32_t style : {Simple, RootChord, BrokenChord}) {
        SCOPED_TRACE(style);
        setUpPiece(16, {2, 5, 1, 4}, {7, 15});
        composition.style = style;
        writeAccompaniment(composition);
        // A copy, because the direct call below writes to the same composition. The piece is
        // filled again in between, so that voices left by the first run cannot pass for those of
        // the second.
        std::array<Track, 4> viaStyle = composition.tracks;
        setUpPiece(16, {2, 5, 1, 4}, {7, 15});
        (style == Simple ? writeSimple : style == RootChord ? writeRootChord : writeBrokenChord)(composition);
        for (std::int32_t voice = 1; voice <= 3; ++voice) {
            ASSERT_EQ(viaStyle[voice].noteCount, composition.tracks[voice].noteCount);
            for (std::int32_t n = 0; n < viaStyle[voice].noteCount; ++n)
                EXPECT_EQ(viaStyle[voice].notes[n].pitch, composition.tracks[voice].notes[n].pitch);
        }
    }
}

TEST(Accompaniment, AStyleOutsideTheThreeLeavesNoVoicesOfAnEarlierPiece)
{
    setUpPiece(16, {1, 1, 1, 1});
    composition.style = 3;
    writeAccompaniment(composition);
    // The count must fall from the 999 of setUpPiece to 0; the notes themselves are not examined.
    for (std::int32_t voice = 1; voice <= 3; ++voice) EXPECT_EQ(composition.tracks[voice].noteCount, 0);
}

void setUpBadDegree(std::int32_t degree, bool inFinalCadence)
{
    setUpPiece(16, {1, 4, 5, 1}, {7, 15});
    // Beat 2 is read in both kinds of measure, whereas a final cadence ignores beat 3 and would
    // let a bad degree there pass. Row 6 is free, row 7 a cadence.
    composition.chordGrid[inFinalCadence ? 7 : 6][2] = degree;
}

TEST(Accompaniment, ADegreeOutsideOneToSevenIsFatalWithTheMessageOfTheStyle)
{
    // The messages differ in letter case as well as number: the one for 1030 begins with a small
    // e.
    struct Case {
        const char* name;
        Writer writer;
        bool inFinalCadence;
        const char* message;
    } cases[] = {
        {"Simple", writeSimple, false, "Error: 1020"},          {"Simple, final", writeSimple, true, "Error: 1020"},
        {"Root-Chord", writeRootChord, false, "Error: 1031"},   {"Root-Chord, final", writeRootChord, true, "error: 1030"},
        {"Broken Chord", writeBrokenChord, false, "Error: 3041"}, {"Broken Chord, final", writeBrokenChord, true, "Error: 3030"},
    };
    for (const Case& c : cases)
        for (std::int32_t degree : {0, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << degree);
            // The outer parentheses make the two calls a single macro argument.
            EXPECT_FATAL_REPORT((setUpBadDegree(degree, c.inFinalCadence), c.writer(composition)), c.message);
        }
}

}  // namespace
