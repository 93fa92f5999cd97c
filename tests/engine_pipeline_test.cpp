// The whole pipeline: composeScore (everything but the event lists) and
// compose itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

#include "compose/compose_testing.h"
#include "compose/compose.h"
#include "sequencer/sequencer.h"
#include "tests/support/event_list_walk.h"

// Every allocation of this program is counted, so that a test can show that
// composing allocates nothing.
#include "tests/support/allocation_control.inc"

namespace {

// A plain copy of a score note. The defaulted comparison lets whole tracks be compared as vectors,
// and a copy survives the next compose, which overwrites the global tracks.
struct Note {
    std::int32_t pitch;
    std::int32_t duration;
    std::int32_t velocity;
    std::int32_t cadenceFlag;
    bool operator==(const Note&) const = default;
};

std::vector<Note> notesOf(const Track& track)
{
    std::vector<Note> notes;
    for (std::int32_t i = 0; i < track.noteCount; ++i)
        notes.push_back({track.notes[i].pitch, track.notes[i].duration, track.notes[i].velocity, track.notes[i].cadenceFlag});
    return notes;
}

// The melody before the key and mode: track 0 rewritten from the store.
std::vector<Note> melodyInCMajor()
{
    // This overwrites track 0, so a test that needs the melody in its final key has to read it
    // beforehand. It works because key and mode change the tracks and not the stored measures.
    writeMelodyTrack(composition);
    return notesOf(composition.tracks[0]);
}

void composeAt(long long seconds, std::int32_t keyPosition = 0, std::int32_t mode = 0, std::int32_t style = RootChord)
{
    // The second has to be fixed first, since composeScore seeds the generator from it.
    fixSeedSeconds(seconds);
    composeScore(keyPosition, mode, style, 0, 24);
}

class Pipeline : public testing::Test {
protected:
    // The fixed second would otherwise outlive the test and seed whatever composes next in this
    // program.
    void TearDown() override { useClockForSeed(); }
};

TEST_F(Pipeline, StoresItsArgumentsAndStartsFromNoPitch)
{
    composeAt(10, -3, 1, BrokenChord);
    EXPECT_EQ(composition.keyPosition, -3);
    EXPECT_EQ(composition.mode, 1);
    EXPECT_EQ(composition.style, BrokenChord);
    EXPECT_EQ(composition.melodyProgram, 0);
    EXPECT_EQ(composition.accompanimentProgram, 24);
    EXPECT_EQ(composition.measureCount, 16);
    for (std::int32_t i = 0; i < 16; ++i) EXPECT_EQ(composition.measureOrder[i], i);
    // Composing starts from -1 and each generator leaves its last sounding pitch here, so another
    // value shows that measures were written.
    EXPECT_NE(composition.previousPitch, -1);
}

TEST_F(Pipeline, TheMelodyTrackIsTheMeasuresConcatenated)
{
    for (long long seconds = 0; seconds < 200; ++seconds) {
        SCOPED_TRACE(seconds);
        composeAt(seconds);
        const Track& melody = composition.tracks[0];
        // Runs on through all sixteen measures, while k starts again in each; n is therefore the
        // index a note must have in the joined track.
        std::int32_t n = 0;
        for (std::int32_t position = 0; position < 16; ++position) {
            const Measure& measure = measureStore[position];
            for (std::int32_t k = 0; k < measure.noteCount; ++k, ++n) {
                ASSERT_LT(n, melody.noteCount);
                EXPECT_EQ(melody.notes[n].pitch, measure.notes[k].pitch);
                EXPECT_EQ(melody.notes[n].duration, measure.notes[k].duration);
                EXPECT_EQ(melody.notes[n].velocity, 127);
                // The flag marks the measures whose sixth and seventh degrees are raised in minor,
                // so a half cadence must not set it.
                EXPECT_EQ(melody.notes[n].cadenceFlag, composition.measureKinds[position] == FinalCadence ? 1 : 0);
            }
        }
        EXPECT_EQ(melody.noteCount, n);
        // Sixteen measures of at most six notes give 96.
        EXPECT_LE(n, 96);
    }
}

TEST_F(Pipeline, EveryPieceHasItsPhrasesAndWholeMeasures)
{
    std::array<int, 3> plansSeen{};
    for (long long seconds = 5000; seconds < 5600; ++seconds) {
        SCOPED_TRACE(seconds);
        // The remainder runs through the three accompaniment styles, so each gets 200 of the 600
        // pieces.
        composeAt(seconds, 0, 0, static_cast<std::int32_t>(seconds % 3));
        for (std::int32_t plan = 0; plan < 3; ++plan) plansSeen[plan] += currentPlan == phrasePlans[plan];
        EXPECT_EQ(composition.measureKinds[0], Opening);
        EXPECT_EQ(composition.measureKinds[8], Opening);
        EXPECT_EQ(composition.measureKinds[3], HalfCadence);
        EXPECT_EQ(composition.measureKinds[11], HalfCadence);
        EXPECT_EQ(composition.measureKinds[7], FinalCadence);
        EXPECT_EQ(composition.measureKinds[15], FinalCadence);
        for (std::int32_t position = 0; position < 16; ++position) {
            const Measure& measure = measureStore[position];
            EXPECT_EQ(measureLength(measure), 1536);
            EXPECT_GE(measure.noteCount, 3);
            EXPECT_LE(measure.noteCount, 6);
            for (std::int32_t beat = 0; beat < 4; ++beat) {
                // A 0 here would mean that a default measure had slipped in.
                EXPECT_GE(composition.chordGrid[position][beat], 1);
                EXPECT_LE(composition.chordGrid[position][beat], 7);
            }
        }
        // Key position 0 in major leaves the pitches as composed, so this is the range of the
        // melody before any transposition.
        for (const Note& note : notesOf(composition.tracks[0]))
            EXPECT_TRUE(note.pitch == 0 || (note.pitch >= 60 && note.pitch <= 79)) << note.pitch;
        for (std::int32_t voice = 1; voice <= 3; ++voice) {
            // The count is the same for the three voices in all three styles, and the durations
            // must still add up to sixteen whole measures.
            ASSERT_EQ(composition.tracks[voice].noteCount, 62);
            std::int64_t length = 0;
            for (const Note& note : notesOf(composition.tracks[voice])) length += note.duration;
            EXPECT_EQ(length, 16 * 1536);
        }
        // Stops at the first faulty second, so that one mistake is not reported for hundreds of
        // pieces.
        if (HasFailure()) return;
    }
    // Each plan should come up about 200 times in 600 pieces; 100 leaves wide room for chance.
    for (int seen : plansSeen) EXPECT_GT(seen, 100);
}

TEST_F(Pipeline, ARepeatSoundsAsItsSourceWhateverEarlierPiecesLeft)
{
    for (long long seconds = 0; seconds < 120; ++seconds) {
        SCOPED_TRACE(seconds);
        // Leaves a different kind behind for each second, so a repeat that relied on old contents
        // would fail for some of them.
        composition.measureKinds.fill(static_cast<MeasureKind>(seconds % 4));
        composeAt(seconds, 0, 0, Simple);
        for (std::int32_t position = 0; position < 16; ++position) {
            const MeasureCode code = currentPlan[position];
            // Values outside 0 to 14 are generator codes. Position 15 is the last, so nothing can
            // repeat it.
            if (code < 0 || code > 14) continue;
            EXPECT_EQ(composition.measureKinds[position], composition.measureKinds[code]) << position;
            EXPECT_EQ(composition.chordGrid[position], composition.chordGrid[code]) << position;
        }
    }
}

TEST_F(Pipeline, TheSameSecondGivesTheSameMelodyAndHarmonyWhateverTheSettings)
{
    for (long long seconds : {0LL, 1700000000LL, 1700000001LL}) {
        SCOPED_TRACE(seconds);
        composeAt(seconds, 0, 0, Simple);
        const std::vector<Note> melody = notesOf(composition.tracks[0]);
        const ChordGrid grid = composition.chordGrid;
        const std::vector<Note> accompaniment = notesOf(composition.tracks[1]);

        composeAt(seconds, 4, 1, BrokenChord);
        EXPECT_EQ(composition.chordGrid, grid);
        // Must come before the next line, which rewrites track 0 in C major.
        EXPECT_NE(notesOf(composition.tracks[0]), melody) << "E minor moves the melody";
        EXPECT_EQ(melodyInCMajor(), melody);

        // Composing the first settings once more shows that the minor piece in another style left
        // nothing behind.
        composeAt(seconds, 0, 0, Simple);
        EXPECT_EQ(notesOf(composition.tracks[0]), melody);
        EXPECT_EQ(notesOf(composition.tracks[1]), accompaniment);
    }
}

TEST_F(Pipeline, DifferentSecondsGiveDifferentPieces)
{
    composeAt(100);
    const std::vector<Note> first = notesOf(composition.tracks[0]);
    int differing = 0;
    for (long long seconds = 101; seconds < 111; ++seconds) {
        composeAt(seconds);
        differing += notesOf(composition.tracks[0]) != first;
    }
    // One chance match among the ten is allowed for.
    EXPECT_GE(differing, 9);
}

TEST_F(Pipeline, KeyAndModeAreAppliedLastToAllFourTracks)
{
    for (std::int32_t mode : {0, 1})
        for (std::int32_t tonic = -7; tonic <= 7; ++tonic) {
            SCOPED_TRACE(testing::Message() << "tonic " << tonic << " mode " << mode);
            const std::int32_t keyPosition = keySignatureFor(tonic, mode);
            // With the same second and neutral settings this gives the notes as they were before
            // key and mode, which the expected values below start from.
            composeAt(300 + tonic, 0, 0, RootChord);
            std::array<std::vector<Note>, 4> plain;
            for (std::int32_t t = 0; t < 4; ++t) plain[t] = notesOf(composition.tracks[t]);
            composeAt(300 + tonic, keyPosition, mode, RootChord);
            for (std::int32_t t = 0; t < 4; ++t) {
                const std::vector<Note> moved = notesOf(composition.tracks[t]);
                ASSERT_EQ(moved.size(), plain[t].size());
                for (std::size_t i = 0; i < moved.size(); ++i) {
                    Note expected = plain[t][i];
                    if (expected.pitch != 0) {
                        if (mode == 1) {
                            // The order matters: classes 5 and 7 are F and G of A minor, so the
                            // raise has to come after the mapping and before the shift. A flagged
                            // 59 at key position -3 becomes 55, then 56, then 59.
                            expected.pitch = toNaturalMinor(expected.pitch);
                            if (expected.cadenceFlag == 1 && (expected.pitch % 12 == 5 || expected.pitch % 12 == 7))
                                expected.pitch += 1;
                        }
                        expected.pitch += transpositionFor(keyPosition);
                    }
                    // The whole note is compared, so duration, velocity and flag have to come
                    // through unchanged.
                    EXPECT_EQ(moved[i], expected) << "track " << t << " note " << i;
                }
            }
        }
}

TEST_F(Pipeline, MinorModeMeetsOnlyPitchesItCanMap)
{
    // Every sounding pitch of every track is one of the nineteen that the
    // minor mapping takes; a stray one would end the program.
    for (long long seconds = 9000; seconds < 9500; ++seconds) {
        composeAt(seconds, 0, 1, static_cast<std::int32_t>(seconds % 3));
        for (const Track& track : composition.tracks)
            for (std::int32_t i = 0; i < track.noteCount; ++i) {
                const std::int32_t pitch = track.notes[i].pitch;
                // Key position 0 adds no shift, so the bounds follow from the mapping: 48 gives 45
                // and 79 gives 76.
                ASSERT_TRUE(pitch == 0 || (pitch >= 45 && pitch <= 77)) << seconds << ": " << pitch;
            }
    }
}

TEST_F(Pipeline, ComposingTheScoreAllocatesNothing)
{
    // One piece is composed before counting begins, so that anything set up on first use is left
    // out.
    composeAt(1);
    const long before = allocationControl.made.load();
    for (long long seconds = 0; seconds < 50; ++seconds) {
        fixSeedSeconds(seconds);
        composeScore(static_cast<std::int32_t>(seconds % 12) - 3, static_cast<std::int32_t>(seconds % 2),
                     static_cast<std::int32_t>(seconds % 3), 0, 24);
    }
    // The counter is read before the expectation, so that nothing the test framework allocates can
    // enter the result.
    const long after = allocationControl.made.load();
    EXPECT_EQ(after, before);
}

TEST_F(Pipeline, ComposeBuildsTheEventListsAndReturnsZero)
{
    fixSeedSeconds(4242);
    const long allocationsBefore = allocationControl.made.load();
    EXPECT_EQ(compose(2, 0, RootChord, 73, 24), 0);
    // Also shows that the counter works, without which the test before this one would prove
    // nothing.
    EXPECT_GT(allocationControl.made.load(), allocationsBefore) << "the event lists are allocated, and counted";
    std::int32_t sounding = 0;
    for (const Note& note : notesOf(composition.tracks[0])) sounding += note.pitch != 0;
    const std::vector<WalkedEvent> melody = walkEvents(eventLists[0]);
    ASSERT_FALSE(melody.empty());
    EXPECT_EQ(melody.front().kind, ProgramChange);
    EXPECT_EQ(melody.front().byte0, 73);
    std::int32_t noteOns = 0;
    // Note is qualified because the plain name means the struct above. Events with a zero byte1
    // are left out, so the count should equal the sounding notes, rests excluded.
    for (const WalkedEvent& event : melody) noteOns += event.kind == EventKind::Note && event.byte1 > 0;
    EXPECT_EQ(noteOns, sounding);
    EXPECT_EQ(eventLists[0].playFlag, 1);
    EXPECT_EQ(eventLists[4].playFlag, 1);

    // A second compose in the same second, other settings: the same piece
    // drawn, the lists rebuilt.
    const ChordGrid grid = composition.chordGrid;
    const std::vector<Note> melodyBefore = melodyInCMajor();
    EXPECT_EQ(compose(-3, 1, Simple, 0, 24), 0);
    EXPECT_EQ(composition.chordGrid, grid);
    EXPECT_EQ(melodyInCMajor(), melodyBefore);
    // The first event carries the new melody program; a list kept from the first call would still
    // show 73.
    EXPECT_EQ(walkEvents(eventLists[0]).front().byte0, 0);
}

TEST_F(Pipeline, ComposeReseedsFromTheClockEveryTime)
{
    useClockForSeed();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Taken before the first compose and compared after the second. If the second is
        // unchanged, both pieces were seeded from it; if not, they may differ rightly and the
        // attempt is repeated.
        const std::time_t start = std::time(nullptr);
        compose(0, 0, Simple, 0, 24);
        const std::vector<Note> first = melodyInCMajor();
        const ChordGrid grid = composition.chordGrid;
        compose(5, 1, BrokenChord, 0, 24);
        const std::vector<Note> second = melodyInCMajor();
        if (std::time(nullptr) != start) continue;
        EXPECT_EQ(second, first);
        EXPECT_EQ(composition.chordGrid, grid);
        // Replaying the same second by hand shows that the clock's whole seconds are the seed. In
        // C major track 0 needs no rewriting before it is compared.
        fixSeedSeconds(static_cast<long long>(start));
        composeScore(0, 0, Simple, 0, 24);
        EXPECT_EQ(notesOf(composition.tracks[0]), first);
        return;
    }
    FAIL() << "the clock kept changing second";
}

}  // namespace
