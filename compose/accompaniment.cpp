#include "compose/accompaniment.h"

#include "core/core.h"

namespace {

// Each triad stacks a third (3 or 4 semitones) and a fifth (6 or 7) on a
// root of the C major scale.
constexpr bool chordTonesAreSound()
{
    constexpr std::array<std::int32_t, 7> roots = {0, 2, 4, 5, 7, 9, 11};
    for (std::size_t d = 0; d < chordToneOffsets.size(); ++d) {
        const auto [rootOffset, thirdOffset, fifthOffset] = chordToneOffsets[d];
        if (rootOffset != roots[d]) return false;
        if (thirdOffset - rootOffset != 3 && thirdOffset - rootOffset != 4) return false;
        if (fifthOffset - rootOffset != 6 && fifthOffset - rootOffset != 7) return false;
    }
    return true;
}
static_assert(chordTonesAreSound());

constexpr std::int32_t beatsPerMeasure = 4;
constexpr std::int32_t voiceCount = 3;
constexpr std::int32_t lowRegister = 48;
constexpr std::int32_t highRegister = 60;

// Chord tones by their index in a chordToneOffsets row.
constexpr std::int32_t root = 0;
constexpr std::int32_t third = 1;
constexpr std::int32_t fifth = 2;
constexpr std::int32_t rest = -1;

// One beat of a measure that is not a final cadence: the register of the
// slot and the chord tone that each voice sounds on it.
struct BeatLayout {
    std::int32_t registerPitch;
    std::array<std::int32_t, voiceCount> tones;  // voices 1, 2, 3
};

struct StyleLayout {
    std::array<BeatLayout, beatsPerMeasure> beats;
    const char* message;          // a bad degree outside final cadences
    const char* cadenceMessage;   // a bad degree in a final cadence
};

constexpr BeatLayout blockLow = {lowRegister, {root, third, fifth}};
constexpr BeatLayout blockHigh = {highRegister, {root, third, fifth}};
constexpr BeatLayout rootAlone = {lowRegister, {root, rest, rest}};
constexpr BeatLayout fifthAlone = {lowRegister, {fifth, rest, rest}};
constexpr BeatLayout thirdAlone = {lowRegister, {third, rest, rest}};

// ORDER STYLE. beats 0, 1, 2, 3; message; final-cadence message
constexpr std::array<StyleLayout, 3> styleLayouts = {{
    {{blockLow, blockLow, blockLow, blockLow}, "Error: 1020", "Error: 1020"},        // Simple
    {{rootAlone, blockHigh, blockHigh, blockHigh}, "Error: 1031", "error: 1030"},    // RootChord
    {{rootAlone, fifthAlone, thirdAlone, fifthAlone}, "Error: 3041", "Error: 3030"},  // BrokenChord
}};

// The three slots of a final cadence: chords of beats 0, 1 and 2, the last
// held for two beats.
constexpr std::array<std::int32_t, 3> cadenceDurations = {ticksPerBeat, ticksPerBeat, ticksPerHalf};

struct Slot {
    std::int32_t degree;
    std::int32_t registerPitch;
    std::array<std::int32_t, voiceCount> tones;
    std::int32_t duration;
    std::int32_t cadenceFlag;
};

std::int32_t checkedDegree(const Composition& piece, std::int32_t m, std::int32_t beat, const char* message)
{
    const std::int32_t degree = piece.chordGrid[m][beat];
    if (degree < 1 || degree > 7) reportError(message, 1);
    return degree;
}

void writeSlot(Composition& piece, std::int32_t n, const Slot& slot)
{
    for (std::int32_t voice = 0; voice < voiceCount; ++voice) {
        const std::int32_t tone = slot.tones[voice];
        const std::int32_t pitch = tone == rest ? 0 : slot.registerPitch + chordToneOffsets[slot.degree - 1][tone];
        piece.tracks[1 + voice].notes[n] = ScoreNote{static_cast<std::uint8_t>(pitch), slot.duration,
                                                           accompanimentVelocity, slot.cadenceFlag};
    }
}

// A final cadence sounds its chords on the register of the slot written just
// before it: always the low one in Simple and Broken Chord, the high one of
// beat 3 in Root-Chord (low only for a cadence in the very first measure).
void writeInStyle(Composition& piece, const StyleLayout& style)
{
    std::int32_t n = 0;
    std::int32_t registerPitch = lowRegister;
    for (std::int32_t m = 0; m < piece.measureCount && m < measuresPerPiece; ++m) {
        if (piece.measureKinds[m] == FinalCadence) {
            for (std::int32_t beat = 0; beat < 3; ++beat) {
                const std::int32_t degree = checkedDegree(piece, m, beat, style.cadenceMessage);
                writeSlot(piece, n++, Slot{degree, registerPitch, {root, third, fifth}, cadenceDurations[beat], 1});
            }
            continue;
        }
        for (std::int32_t beat = 0; beat < beatsPerMeasure; ++beat) {
            const std::int32_t degree = checkedDegree(piece, m, beat, style.message);
            const BeatLayout& layout = style.beats[beat];
            registerPitch = layout.registerPitch;
            writeSlot(piece, n++, Slot{degree, registerPitch, layout.tones, ticksPerBeat, 0});
        }
    }
    for (std::int32_t voice = 1; voice <= voiceCount; ++voice) piece.tracks[voice].noteCount = n;
}

}  // namespace

void writeSimple(Composition& piece) { writeInStyle(piece, styleLayouts[Simple]); }
void writeRootChord(Composition& piece) { writeInStyle(piece, styleLayouts[RootChord]); }
void writeBrokenChord(Composition& piece) { writeInStyle(piece, styleLayouts[BrokenChord]); }

void writeAccompaniment(Composition& piece)
{
    switch (piece.style) {
    case Simple: writeSimple(piece); break;
    case RootChord: writeRootChord(piece); break;
    case BrokenChord: writeBrokenChord(piece); break;
    default:
        // No Setting offers another style; silence beats replaying the
        // voices of an earlier piece.
        for (std::int32_t voice = 1; voice <= voiceCount; ++voice) piece.tracks[voice].noteCount = 0;
        break;
    }
}
