// Composes thousands of pieces, over every tonic, mode and style, and checks
// what must hold of every one of them.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/compose_testing.h"
#include "core/core.h"
#include "sequencer/sequencer.h"
#include "tests/support/event_list_walk.h"
#include "tests/support/unexpected_box.h"

namespace {

using PitchSet = std::bitset<256>;

// The tables that bound the pitches, transcribed here on their own so that
// the engine's copies are checked against them.
// C-major scale pitches by step, 60 to 79
constexpr std::array<int, 12> scale = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
// pitches an opening measure draws
constexpr std::array<int, 6> openingPitches = {60, 62, 64, 65, 67, 69};
// pitches a free measure can draw (the candidates the filter lets through)
constexpr std::array<int, 4> freePitches = {62, 64, 65, 67};
// every pitch of the cadence patterns, half and final
constexpr std::array<int, 8> cadencePitches = {60, 62, 64, 65, 69, 71, 72, 74};
// root, third, fifth above C, for the degrees a piece can hold (1, 2, 4, 5)
constexpr std::array<std::array<int, 3>, 4> usedChordTones = {{{0, 4, 7}, {2, 5, 9}, {5, 9, 12}, {7, 11, 14}}};
// key position -7..7: semitones that carry the piece into the key
constexpr std::array<int, 15> offsets = {-1, -6, 1, -4, 3, -2, 5, 0, 7, 2, -3, 4, -1, 6, 1};
// tonic position -7..7 in the Key dialog's order
constexpr std::array<int, 15> tonicPositions = {0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7};

int stepOf(int pitch)
{
    for (int s = 0; s < 12; ++s) {
        if (scale[s] == pitch) return s;
    }
    return -1;
}

// The C-major melody pitches: the drawn pitches and what the splits add,
// one or two scale steps above a drawn pitch (never above step 0 or past
// the top of the scale).
PitchSet melodyPitches()
{
    PitchSet set;
    std::vector<int> drawn(openingPitches.begin(), openingPitches.end());
    drawn.insert(drawn.end(), freePitches.begin(), freePitches.end());
    for (int pitch : drawn) {
        set.set(pitch);
        const int s = stepOf(pitch);
        if (s >= 1 && s <= 10) set.set(scale[s + 1]);
        if (s >= 1 && s <= 9) set.set(scale[s + 2]);
    }
    for (int pitch : cadencePitches) set.set(pitch);
    return set;
}

// The C-major accompaniment pitches of a style: a register plus a chord tone.
// Root-Chord sounds the root at 48 and triads at 60; its final cadences
// stand on the register of the slot before them.
PitchSet accompanimentPitches(int style)
{
    PitchSet set;
    for (const auto& tones : usedChordTones) {
        for (int tone : tones) {
            set.set(48 + tone);
            if (style == 1) set.set(60 + tone);
        }
    }
    return set;
}

int naturalMinor(int pitch)
{
    const int degree = pitch % 12;
    return pitch - (degree == 0 || degree == 2 || degree == 5 || degree == 7 ? 3 : 4);
}

// What the key and mode make of a set of C-major pitches.
PitchSet moved(const PitchSet& cMajor, int mode, int keyPosition, bool cadence)
{
    PitchSet set;
    for (int pitch = 1; pitch < 256; ++pitch) {
        if (!cMajor.test(pitch)) continue;
        int p = pitch;
        if (mode == 1) {
            p = naturalMinor(p);
            if (cadence && (p % 12 == 5 || p % 12 == 7)) ++p;
        }
        set.set((p + offsets[keyPosition + 7]) & 0xFF);
    }
    return set;
}

std::string pieceName(long long seconds, int tonic, int mode, int style)
{
    return "seconds " + std::to_string(seconds) + " tonic " + std::to_string(tonic) + " mode " +
           std::to_string(mode) + " style " + std::to_string(style);
}

void checkMeasures()
{
    bool planFound = false;
    for (const PhrasePlan& plan : phrasePlans) planFound = planFound || plan == currentPlan;
    EXPECT_TRUE(planFound);
    const std::array<std::pair<int, MeasureKind>, 6> standing = {
        {{0, Opening}, {8, Opening}, {3, HalfCadence}, {11, HalfCadence}, {7, FinalCadence}, {15, FinalCadence}}};
    for (const auto& [position, kind] : standing) EXPECT_EQ(composition.measureKinds[position], kind) << position;
    std::int32_t melodyNotes = 0;
    for (int m = 0; m < measuresPerPiece; ++m) {
        const Measure& measure = measureStore[composition.measureOrder[m]];
        EXPECT_GE(measure.noteCount, 3) << m;
        EXPECT_LE(measure.noteCount, 6) << m;
        int start = 0;
        for (int n = 0; n < measure.noteCount; ++n) {
            const int duration = measure.notes[n].duration;
            EXPECT_TRUE(duration == 192 || ((duration == 384 || duration == 768) && start % 384 == 0))
                << "measure " << m << " note " << n;
            start += duration;
        }
        EXPECT_EQ(start, ticksPerMeasure) << m;
        melodyNotes += measure.noteCount;
    }
    EXPECT_EQ(composition.tracks[0].noteCount, melodyNotes);
}

void checkTracks(int mode, int keyPosition, int style)
{
    const PitchSet melody = melodyPitches();
    const PitchSet accompaniment = accompanimentPitches(style);
    for (int t = 0; t < trackCount; ++t) {
        const Track& track = composition.tracks[t];
        const PitchSet& cMajor = t == 0 ? melody : accompaniment;
        const std::array<PitchSet, 2> allowed = {moved(cMajor, mode, keyPosition, false),
                                                 moved(cMajor, mode, keyPosition, true)};
        std::int64_t length = 0;
        for (int n = 0; n < track.noteCount; ++n) {
            const ScoreNote& note = track.notes[n];
            length += note.duration;
            if (note.pitch == 0) continue;
            EXPECT_TRUE(allowed[note.cadenceFlag != 0 ? 1 : 0].test(note.pitch))
                << "track " << t << " note " << n << " pitch " << int(note.pitch);
        }
        EXPECT_EQ(length, measuresPerPiece * ticksPerMeasure) << "track " << t;
    }
    EXPECT_EQ(composition.tracks[1].noteCount, composition.tracks[2].noteCount);
    EXPECT_EQ(composition.tracks[1].noteCount, composition.tracks[3].noteCount);
}

void checkLists()
{
    for (int l = 0; l <= 4; ++l) {
        EXPECT_EQ(ringFault(eventLists[l]), "") << l;
        const std::vector<WalkedEvent> events = walkEvents(eventLists[l]);
        EXPECT_EQ(pairingFault(events), "") << l;
        if (!events.empty()) {
            EXPECT_LE(events.back().time, measuresPerPiece * ticksPerMeasure) << l;
        }
    }
    EXPECT_EQ(buildPlaybackList(), 1);
    const std::vector<WalkedEvent> played = walkEvents(playbackList);
    EXPECT_EQ(pairingFault(played), "");
    EXPECT_EQ(cutNoteFault(played), "");
    EXPECT_EQ(played, expectedMerge({0, 4}));
    EXPECT_EQ(played.size(), walkEvents(eventLists[0]).size() + walkEvents(eventLists[4]).size());
}

TEST(Property, EveryCompositionKeepsItsInvariants)
{
    failOnAnyMessageBox();
    constexpr int pieces = 5000;
    constexpr long long firstSeconds = 1'700'000'000;
    constexpr std::array<int, 4> melodyPrograms = {0, 24, 73, 71};
    for (int i = 0; i < pieces; ++i) {
        // Walk every tonic, mode and style with a new seed each time.
        const int tonic = i % 15;
        const int mode = (i / 15) % 2;
        const int style = (i / 30) % 3;
        const long long seconds = firstSeconds + i * 7919LL;
        SCOPED_TRACE(pieceName(seconds, tonic, mode, style));
        const int keyPosition = keySignatureFor(tonicPositions[tonic], mode);
        fixSeedSeconds(seconds);
        ASSERT_EQ(compose(keyPosition, mode, style, melodyPrograms[i % 4], 24 * (i % 2)), 0);
        EXPECT_EQ(composition.keyPosition, keyPosition);
        EXPECT_NE(composition.previousPitch, -1);
        checkMeasures();
        checkTracks(mode, keyPosition, style);
        checkLists();
        if (HasFailure()) break;  // one piece's faults are enough to read
    }
    useClockForSeed();
}

}  // namespace
