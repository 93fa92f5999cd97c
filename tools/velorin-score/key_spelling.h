// How a piece's pitches are written: the keys Velorin composes in, each with
// its tonic's letter and accidental, and the spelling of a MIDI pitch in one
// of them by the letter of its scale degree.
#pragma once

#include <array>
#include <cstdint>

// Letters counted from C: 0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B.
constexpr std::array<char, 7> letterNames = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
// The pitch class of each natural letter.
constexpr std::array<std::int32_t, 7> naturalPitchClasses = {0, 2, 4, 5, 7, 9, 11};
// Semitones of each scale degree above the tonic, by mode: major, natural
// minor.
constexpr std::array<std::array<std::int32_t, 7>, 2> degreeSemitones = {{
    {0, 2, 4, 5, 7, 9, 11},
    {0, 2, 3, 5, 7, 8, 10},
}};

struct Key {
    std::int32_t keyPosition;   // the signature, -7..7, sharps positive
    std::int32_t mode;          // 0 major, 1 minor
    std::int32_t tonicLetter;   // 0..6 from C
    std::int32_t tonicAlter;    // -1 flat, 0, 1 sharp
    const char* name;           // the tonic as the Key dialog names it ("F#", "Bb")
};

// Every key Compose can reach: the fifteen major signatures and the twelve
// minor ones (-7..4; a minor tonic above C# minor is composed in its
// enharmonic, Db minor as C# minor). Rows in order of signature, major
// first.
extern const std::array<Key, 27> keys;

// The row of a signature and mode; null for one Compose never makes.
const Key* keyOf(std::int32_t keyPosition, std::int32_t mode);

// The signature's accidental on a letter: 1 sharp, -1 flat, 0 none.
std::int32_t signatureAlter(std::int32_t keyPosition, std::int32_t letter);

struct Spelling {
    std::int32_t letter;   // 0..6 from C
    std::int32_t alter;    // semitones from the natural letter, -2..2
    std::int32_t octave;   // scientific: middle C (60) is C4
};

// The spelling of a sounding pitch in the key: the letter of its scale
// degree with the accidental the signature gives it, in minor the raised
// sixth and seventh as the same letters raised. A pitch outside those
// (Compose never writes one) is spelled from the degree below, raised, in a
// sharp key and from the degree above, lowered, otherwise.
Spelling spellPitch(const Key& key, std::int32_t pitch);

// The scale degree (0..6 from the tonic) a spelled letter stands on.
std::int32_t degreeOfLetter(const Key& key, std::int32_t letter);
