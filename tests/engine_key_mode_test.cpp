// Key and mode: the key signature of a choice, the transposition, the
// natural-minor map and the raised degrees of final cadences.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "compose/compose.h"
#include "compose/compose_testing.h"
#include "tests/support/fatal_report.h"

namespace {

using testing::HasSubstr;

// tonic name, tonic position, key position in major and minor
struct Tonic {
    const char* name;
    std::int32_t position;
    std::int32_t major;
    std::int32_t minor;
};
// Positions count fifths from C, sharps upwards and flats downwards. The minor column is the
// position less 3, raised by 12 when that falls below -7: Db is at -5, -8 is out of range, so its
// minor key is 4.
constexpr Tonic tonics[] = {
    {"C", 0, 0, -3},   {"G", 1, 1, -2},   {"D", 2, 2, -1},   {"A", 3, 3, 0},     {"E", 4, 4, 1},
    {"B", 5, 5, 2},    {"F#", 6, 6, 3},   {"C#", 7, 7, 4},   {"F", -1, -1, -4},  {"Bb", -2, -2, -5},
    {"Eb", -3, -3, -6}, {"Ab", -4, -4, -7}, {"Db", -5, -5, 4}, {"Gb", -6, -6, 3}, {"Cb", -7, -7, 2},
};

TEST(KeySignatureFor, EveryTonicInBothModes)
{
    for (const Tonic& t : tonics) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(keySignatureFor(t.position, 0), t.major);
        EXPECT_EQ(keySignatureFor(t.position, 1), t.minor);
    }
}

TEST(KeySignatureFor, ATonicOutsideTheDialogsIsTakenAsC)
{
    // A position beyond 7 either way is replaced by 0 before the mode counts, so in minor the
    // result is C minor's -3 and not 0.
    EXPECT_EQ(keySignatureFor(8, 0), 0);
    EXPECT_EQ(keySignatureFor(-8, 1), -3);
}

TEST(TranspositionFor, EveryKeyPositionWithItsOctave)
{
    // Indexed by position + 7, so G (1) reads offsets[8] and moves up 7. F# goes up 6 and Gb down
    // 6: they reach the same pitch class an octave apart.
    const std::array<std::int32_t, 15> offsets = {-1, -6, 1, -4, 3, -2, 5, 0, 7, 2, -3, 4, -1, 6, 1};
    for (std::int32_t position = -7; position <= 7; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(transpositionFor(position), offsets[position + 7]);
        // C reaches the major key's tonic, A the minor key's
        const std::int32_t majorTonic = ((position * 7) % 12 + 12) % 12;
        // A C++ remainder takes the sign of the dividend, hence the added 12 and the second
        // remainder. For A (3) the offset -3 becomes 9, and 3 * 7 % 12 is 9 as well.
        EXPECT_EQ(((transpositionFor(position) % 12) + 12) % 12, majorTonic);
    }
    EXPECT_EQ(transpositionFor(8), 0);
    EXPECT_EQ(transpositionFor(-8), 0);
}

TEST(ToNaturalMinor, TheNineteenPitches)
{
    const std::array<std::int32_t, 19> major = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};
    const std::array<std::int32_t, 19> minor = {45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
    for (std::size_t i = 0; i < major.size(); ++i) {
        SCOPED_TRACE(major[i]);
        EXPECT_EQ(toNaturalMinor(major[i]), minor[i]);
        // The third, sixth and seventh degrees (classes 4, 9 and 11) lie a semitone lower in
        // minor, so they fall by 4 and the others by 3: 64 becomes 60, while 60 becomes 57.
        const std::int32_t down = major[i] % 12 == 4 || major[i] % 12 == 9 || major[i] % 12 == 11 ? 4 : 3;
        EXPECT_EQ(major[i] - minor[i], down);
    }
}

TEST(ToNaturalMinor, APitchOutsideTheNineteenIsFatal)
{
    // 61 lies inside the range but between two scale tones; 80, 47 and 46 lie past its ends. Both
    // kinds must end in the same error.
    for (std::int32_t pitch : {61, 80, 47, 46}) {
        SCOPED_TRACE(pitch);
        EXPECT_FATAL_REPORT(toNaturalMinor(pitch), "Error: 3007");
    }
}

// Track t holds the given pitches, cadence flags as given (1 or 0).
void setUpTracks(std::vector<std::int32_t> pitches, std::vector<std::int32_t> flags, std::int32_t keyPosition,
                 std::int32_t mode)
{
    composition.keyPosition = keyPosition;
    composition.mode = mode;
    for (Track& track : composition.tracks) {
        track.noteCount = static_cast<std::int32_t>(pitches.size());
        // One index serves both vectors, so flags needs at least as many entries as pitches.
        for (std::size_t i = 0; i < pitches.size(); ++i)
            track.notes[i] = ScoreNote{static_cast<std::uint8_t>(pitches[i]), 384, 96, flags[i]};
        // A loop that runs past noteCount shows up here: in minor 61 cannot be mapped and ends in
        // error 3007, in major it would be shifted.
        track.notes[pitches.size()] = ScoreNote{61, 384, 96, 0};  // beyond the count: never read
    }
}

std::vector<std::int32_t> pitchesOf(const Track& track)
{
    std::vector<std::int32_t> pitches;
    for (std::int32_t i = 0; i < track.noteCount; ++i) pitches.push_back(track.notes[i].pitch);
    return pitches;
}

TEST(ApplyKeyAndMode, MajorTransposesEverySoundingPitch)
{
    // The offset is added to each sounding pitch and the rest stays 0. For G, 60 + 7 gives 67; Db
    // and C# both add 1 and so share their results.
    struct Case {
        const char* tonic;
        std::int32_t keyPosition;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {"C", 0, {60, 0, 72, 79, 48}},   {"G", 1, {67, 0, 79, 86, 55}},  {"F#", 6, {66, 0, 78, 85, 54}},
        {"Gb", -6, {54, 0, 66, 73, 42}}, {"Db", -5, {61, 0, 73, 80, 49}}, {"C#", 7, {61, 0, 73, 80, 49}},
        {"F", -1, {65, 0, 77, 84, 53}},  {"Cb", -7, {59, 0, 71, 78, 47}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tonic);
        // major accepts any pitch, 61 included
        setUpTracks({60, 0, 72, 79, 48}, {0, 0, 1, 1, 0}, c.keyPosition, 0);
        applyKeyAndMode(composition);
        for (const Track& track : composition.tracks) EXPECT_EQ(pitchesOf(track), c.expected);
        EXPECT_EQ(composition.tracks[2].notes[5].pitch, 61);
    }
}

TEST(ApplyKeyAndMode, AMinorIsMappedAndNotTransposed)
{
    // A minor has key position 0, whose offset is 0, so the results show the mapping alone: 60
    // falls by 3 to 57, 64 by 4 to 60.
    setUpTracks({60, 72, 79, 0, 64}, {0, 0, 0, 0, 0}, keySignatureFor(3, 1), 1);
    applyKeyAndMode(composition);
    for (const Track& track : composition.tracks) EXPECT_EQ(pitchesOf(track), (std::vector<std::int32_t>{57, 69, 76, 0, 60}));
}

TEST(ApplyKeyAndMode, FinalCadencesRaiseTheSixthAndSeventh)
{
    // The order is map, raise, transpose. For E minor with the flag set, 71 maps to 67, is raised
    // to 68 and moves up 7 to 75; without the flag it ends on 74. After mapping, just classes 5
    // and 7 are raised, so 76, which maps to 72, stays there.
    struct Case {
        const char* name;
        std::int32_t keyPosition;
        std::int32_t pitch;
        std::int32_t cadenceFlag;
        std::int32_t expected;
    } cases[] = {
        {"C minor, E", -3, 64, 0, 63},           {"E minor, B in a cadence", 1, 71, 1, 75},
        {"E minor, B elsewhere", 1, 71, 0, 74},  {"A minor, A in a cadence", 0, 69, 1, 66},
        {"A minor, E in a cadence", 0, 76, 1, 72}, {"A minor, B in a cadence", 0, 59, 1, 56},
        {"A minor, G in a cadence", 0, 55, 1, 52}, {"A minor, C in a cadence", 0, 72, 1, 69},
        {"C# minor", 4, 60, 0, 61},              {"Ab minor, A in a cadence", -7, 57, 1, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpTracks({c.pitch}, {c.cadenceFlag}, c.keyPosition, 1);
        applyKeyAndMode(composition);
        for (const Track& track : composition.tracks) EXPECT_EQ(pitchesOf(track), (std::vector<std::int32_t>{c.expected}));
    }
}

TEST(ApplyKeyAndMode, AFinalCadenceDominantChordGetsItsLeadingTone)
{
    composition.keyPosition = 0;
    composition.mode = 1;
    // Emptying all tracks first keeps notes left by earlier tests from being mapped along with the
    // chord.
    for (Track& track : composition.tracks) track.noteCount = 0;
    // G, B and D map to 52, 55 and 59. The middle one is of class 7 and flagged, so it rises to
    // 56, the leading tone of A minor.
    const std::array<std::int32_t, 3> chord = {55, 59, 62};
    for (std::int32_t voice = 1; voice <= 3; ++voice) {
        composition.tracks[voice].noteCount = 1;
        composition.tracks[voice].notes[0] = ScoreNote{static_cast<std::uint8_t>(chord[voice - 1]), 768, 96, 1};
    }
    applyKeyAndMode(composition);
    EXPECT_EQ(composition.tracks[1].notes[0].pitch, 52);
    EXPECT_EQ(composition.tracks[2].notes[0].pitch, 56);
    EXPECT_EQ(composition.tracks[3].notes[0].pitch, 59);
}

TEST(ApplyKeyAndMode, RestsAreNeverMappedRaisedOrTransposed)
{
    for (std::int32_t mode : {0, 1})
        for (std::int32_t keyPosition = -7; keyPosition <= 7; ++keyPosition) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << keyPosition);
            // The rests carry the cadence flag too, so a pass that looked at the flag or the
            // offset before testing for pitch 0 would change them.
            setUpTracks({0, 60, 0}, {1, 1, 1}, keyPosition, mode);
            applyKeyAndMode(composition);
            for (const Track& track : composition.tracks) {
                EXPECT_EQ(track.notes[0].pitch, 0);
                EXPECT_EQ(track.notes[2].pitch, 0);
            }
        }
}

TEST(ApplyKeyAndMode, AMinorPitchOutsideTheNineteenIsFatal)
{
    for (std::int32_t pitch : {61, 80}) {
        SCOPED_TRACE(pitch);
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        // The valid 60 comes first, so the error has to come from the second note.
        EXPECT_FATAL_REPORT((setUpTracks({60, pitch}, {0, 0}, 0, 1), applyKeyAndMode(composition)),
                            "Error: 3007");
    }
}

TEST(TransposeTracks, AddsModuloTheByte)
{
    // 250 + 10 is 260, which wraps to 4 in the pitch byte. The 0 is a rest and must not become 10.
    setUpTracks({250, 0, 3}, {0, 0, 0}, 0, 0);
    transposeTracks(composition, 10);
    EXPECT_EQ(pitchesOf(composition.tracks[0]), (std::vector<std::int32_t>{4, 0, 13}));
}

}  // namespace
