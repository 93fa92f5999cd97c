#include "compose/key_mode.h"

#include <array>

#include "compose/compose.h"
#include "core/core.h"

namespace {

constexpr std::int32_t lowestKeyPosition = -7;
constexpr std::int32_t highestKeyPosition = 7;
constexpr std::int32_t minorMode = 1;

// offset by key position -7 to 7. Each move keeps its octave: G and F are
// reached upwards, F# up but Gb down, C# and Db both +1, B and Cb both -1.
constexpr std::array<std::int32_t, 15> keyOffsets = {
    -1,  // -7 Cb / Ab minor
    -6,  // -6 Gb / Eb minor
    1,   // -5 Db / Bb minor
    -4,  // -4 Ab / F minor
    3,   // -3 Eb / C minor
    -2,  // -2 Bb / G minor
    5,   // -1 F / D minor
    0,   //  0 C / A minor
    7,   //  1 G / E minor
    2,   //  2 D / B minor
    -3,  //  3 A / F# minor
    4,   //  4 E / C# minor
    -1,  //  5 B
    6,   //  6 F#
    1,   //  7 C#
};
static_assert(keyOffsets.size() == highestKeyPosition - lowestKeyPosition + 1);

// Each offset carries C to the tonic a fifth per sharp above it (a fourth
// per flat), within an octave either way.
constexpr bool keyOffsetsAreSound()
{
    for (std::int32_t position = lowestKeyPosition; position <= highestKeyPosition; ++position) {
        const std::int32_t offset = keyOffsets[position - lowestKeyPosition];
        if (offset < -11 || offset > 11 || (offset - 7 * position) % 12 != 0) return false;
    }
    return true;
}
static_assert(keyOffsetsAreSound());

// C-major pitch, natural-minor pitch: C D E F G A B go to A B C D E F G.
struct MinorPitch {
    std::int32_t major;
    std::int32_t minor;
};
constexpr std::array<MinorPitch, 19> naturalMinorPitches = {{
    {48, 45}, {50, 47}, {52, 48}, {53, 50}, {55, 52}, {57, 53}, {59, 55},
    {60, 57}, {62, 59}, {64, 60}, {65, 62}, {67, 64}, {69, 65}, {71, 67},
    {72, 69}, {74, 71}, {76, 72}, {77, 74}, {79, 76},
}};

// Rising, and every pitch a third (3 or 4 semitones) down.
constexpr bool minorMapIsSound()
{
    for (std::size_t i = 0; i < naturalMinorPitches.size(); ++i) {
        const std::int32_t down = naturalMinorPitches[i].major - naturalMinorPitches[i].minor;
        if (down != 3 && down != 4) return false;
        if (i > 0 && naturalMinorPitches[i].major <= naturalMinorPitches[i - 1].major) return false;
    }
    return true;
}
static_assert(minorMapIsSound());

// F and G of A minor, raised in final cadences to the melodic minor's
// sixth and seventh.
bool raisedInCadence(std::int32_t pitch) { return pitch % 12 == 5 || pitch % 12 == 7; }

}  // namespace

std::int32_t keySignatureFor(std::int32_t tonicPosition, std::int32_t mode)
{
    // The Key dialog offers only -7 to 7; anything else is taken as C.
    if (tonicPosition < lowestKeyPosition || tonicPosition > highestKeyPosition) tonicPosition = 0;
    if (mode != minorMode) return tonicPosition;
    const std::int32_t signature = tonicPosition - 3;
    return signature < lowestKeyPosition ? signature + 12 : signature;
}

std::int32_t transpositionFor(std::int32_t keyPosition)
{
    if (keyPosition < lowestKeyPosition || keyPosition > highestKeyPosition) return 0;
    return keyOffsets[keyPosition - lowestKeyPosition];
}

std::int32_t toNaturalMinor(std::int32_t pitch)
{
    for (const MinorPitch& entry : naturalMinorPitches)
        if (entry.major == pitch) return entry.minor;
    reportError("Error: 3007", 1);
    return pitch;
}

void transposeTracks(Composition& piece, std::int32_t offset)
{
    for (Track& track : piece.tracks)
        for (std::int32_t i = 0; i < track.noteCount; ++i) {
            ScoreNote& note = track.notes[i];
            if (note.pitch != 0) note.pitch = static_cast<std::uint8_t>(note.pitch + offset);
        }
}

void applyKeyAndMode(Composition& piece)
{
    const std::int32_t offset = transpositionFor(piece.keyPosition);
    if (piece.mode == minorMode) {
        for (Track& track : piece.tracks)
            for (std::int32_t i = 0; i < track.noteCount; ++i) {
                ScoreNote& note = track.notes[i];
                if (note.pitch == 0) continue;
                std::int32_t pitch = toNaturalMinor(note.pitch);
                if (note.cadenceFlag == 1 && raisedInCadence(pitch)) pitch += 1;
                note.pitch = static_cast<std::uint8_t>(pitch);
            }
    }
    transposeTracks(piece, offset);
}
