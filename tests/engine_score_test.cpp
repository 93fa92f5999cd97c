// The score model: zero at start, and copyMeasure.
#include <gtest/gtest.h>

#include "core/core.h"

namespace {

// Declared first: it must look at the records before any other test of this
// program has written them.
TEST(ScoreModel, EverythingIsZeroAtProgramStart)
{
    EXPECT_EQ(composition.measureCount, 0);
    EXPECT_EQ(composition.previousPitch, 0);
    for (int i = 0; i < measuresPerPiece; ++i) {
        EXPECT_EQ(composition.measureKinds[i], 0);
        EXPECT_EQ(composition.measureOrder[i], 0);
        for (std::int32_t degree : composition.chordGrid[i]) EXPECT_EQ(degree, 0);
        EXPECT_EQ(measureStore[i].noteCount, 0);
        // Joined with a bitwise or, the fields give 0 only if both are 0.
        for (const MeasureNote& note : measureStore[i].notes) EXPECT_EQ(note.pitch | note.duration, 0);
    }
    for (const Track& track : composition.tracks) EXPECT_EQ(track.noteCount, 0);
    EXPECT_EQ(composition.keyPosition | composition.mode | composition.style | composition.melodyProgram |
                  composition.accompanimentProgram,
              0);
}

TEST(ScoreModel, PiecesHaveTheirFixedSize)
{
    // Four quarters of 384 ticks.
    EXPECT_EQ(ticksPerMeasure, 1536);
    EXPECT_EQ(composition.tracks.size(), 4U);
    EXPECT_EQ(composition.tracks[0].notes.size(), 640U);
    EXPECT_EQ(composition.chordGrid.size(), 16U);
    EXPECT_EQ(composition.chordGrid[0].size(), 8U);
    EXPECT_EQ(measureStore.size(), 16U);
    EXPECT_EQ(measureStore[0].notes.size(), 8U);
}

TEST(CopyMeasure, ThreeNotesOverSixLeaveTheOldPairsBeyondTheCount)
{
    const Measure source = {3, {{{62, 384}, {64, 384}, {60, 768}}}, {62, 64, 60, 60}, {2, 5, 1, 1}};
    // All eight slots are filled with distinct pairs, so that a slot overwritten beyond the new
    // count would show. The last two are plain markers, not music.
    Measure destination = {6,
                           {{{65, 192}, {67, 192}, {69, 384}, {71, 384}, {72, 192}, {74, 192}, {1, 2}, {3, 4}}},
                           {65, 69, 71, 72},
                           {4, 4, 5, 1}};
    copyMeasure(source, destination);
    EXPECT_EQ(destination.noteCount, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(destination.notes[i].pitch, source.notes[i].pitch);
        EXPECT_EQ(destination.notes[i].duration, source.notes[i].duration);
    }
    // Beat pitches and chord degrees have one entry for each beat, not for each note, so they are
    // copied whole whatever the count is.
    EXPECT_EQ(destination.beatPitches, source.beatPitches);
    EXPECT_EQ(destination.chordDegrees, source.chordDegrees);
    // Pairs from the new count on are outside the measure and untouched.
    EXPECT_EQ(destination.notes[3].pitch, 71);
    // The first slot after the count, one in the middle and the last one stand for the whole tail.
    EXPECT_EQ(destination.notes[5].pitch, 74);
    EXPECT_EQ(destination.notes[7].duration, 4);
}

TEST(CopyMeasure, ReadsNoPairBeyondTheSourceCount)
{
    // The marker 99 lies just past the count of 2. The destination starts out zeroed, so a 0 in
    // slot 2 shows that the marker was not carried over, while slot 1 shows that the copy runs
    // right up to the count.
    Measure source = {2, {{{60, 768}, {67, 768}, {99, 99}}}, {60, 60, 67, 67}, {1, 1, 5, 5}};
    Measure destination{};
    copyMeasure(source, destination);
    EXPECT_EQ(destination.notes[1].pitch, 67);
    EXPECT_EQ(destination.notes[2].pitch, 0);
}

}  // namespace
