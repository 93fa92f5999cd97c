#include "tools/velorin-score/key_spelling.h"

namespace {

constexpr std::int32_t majorMode = 0;
constexpr std::int32_t minorMode = 1;

}  // namespace

//   signature  mode  tonic letter  tonic alter  name
constexpr std::array<Key, 27> keys = {{
    {-7, majorMode, 0, -1, "Cb"},
    {-6, majorMode, 4, -1, "Gb"},
    {-5, majorMode, 1, -1, "Db"},
    {-4, majorMode, 5, -1, "Ab"},
    {-3, majorMode, 2, -1, "Eb"},
    {-2, majorMode, 6, -1, "Bb"},
    {-1, majorMode, 3, 0, "F"},
    {0, majorMode, 0, 0, "C"},
    {1, majorMode, 4, 0, "G"},
    {2, majorMode, 1, 0, "D"},
    {3, majorMode, 5, 0, "A"},
    {4, majorMode, 2, 0, "E"},
    {5, majorMode, 6, 0, "B"},
    {6, majorMode, 3, 1, "F#"},
    {7, majorMode, 0, 1, "C#"},
    {-7, minorMode, 5, -1, "Ab"},
    {-6, minorMode, 2, -1, "Eb"},
    {-5, minorMode, 6, -1, "Bb"},
    {-4, minorMode, 3, 0, "F"},
    {-3, minorMode, 0, 0, "C"},
    {-2, minorMode, 4, 0, "G"},
    {-1, minorMode, 1, 0, "D"},
    {0, minorMode, 5, 0, "A"},
    {1, minorMode, 2, 0, "E"},
    {2, minorMode, 6, 0, "B"},
    {3, minorMode, 3, 1, "F#"},
    {4, minorMode, 0, 1, "C#"},
}};
static_assert(std::size(keys) == 27);

namespace {

// Letters in the order sharps are added to a signature (F C G D A E B);
// flats are added in the reverse order.
constexpr std::array<std::int32_t, 7> sharpOrder = {3, 0, 4, 1, 5, 2, 6};

constexpr std::int32_t signatureAlterOf(std::int32_t keyPosition, std::int32_t letter)
{
    for (std::int32_t i = 0; i < 7; ++i) {
        if (sharpOrder[static_cast<std::size_t>(i)] != letter) continue;
        if (keyPosition > i) return 1;
        if (-keyPosition > 6 - i) return -1;
    }
    return 0;
}

constexpr std::int32_t modulo(std::int32_t value, std::int32_t divisor)
{
    return ((value % divisor) + divisor) % divisor;
}

// A fifth up is four letters up: the tonic's letter follows the signature
// round the circle of fifths, a minor tonic five letters above its
// relative major's; and the tonic with its alter is the pitch class seven
// semitones a sharp above C (nine more for minor), as the signature's own
// accidental on that letter says.
constexpr bool keysAreSound()
{
    for (const Key& key : keys) {
        const std::int32_t major = modulo(4 * key.keyPosition, 7);
        const std::int32_t letter = key.mode == majorMode ? major : modulo(major + 5, 7);
        const std::int32_t pitchClass = modulo(7 * key.keyPosition + (key.mode == majorMode ? 0 : 9), 12);
        if (key.tonicLetter != letter) return false;
        if (key.tonicAlter != signatureAlterOf(key.keyPosition, letter)) return false;
        if (modulo(naturalPitchClasses[static_cast<std::size_t>(letter)] + key.tonicAlter, 12) != pitchClass)
            return false;
        if (key.mode == minorMode && (key.keyPosition < -7 || key.keyPosition > 4)) return false;
    }
    return true;
}
static_assert(keysAreSound());

std::int32_t tonicPitchClass(const Key& key)
{
    return modulo(naturalPitchClasses[static_cast<std::size_t>(key.tonicLetter)] + key.tonicAlter, 12);
}

// The alter that brings letter to pitch class, nearest first (-6..5 folded
// to the nearer way round).
std::int32_t alterTo(std::int32_t letter, std::int32_t pitchClass)
{
    std::int32_t alter = modulo(pitchClass - naturalPitchClasses[static_cast<std::size_t>(letter)], 12);
    if (alter > 6) alter -= 12;
    return alter;
}

Spelling spelled(std::int32_t pitch, std::int32_t letter)
{
    const std::int32_t alter = alterTo(letter, modulo(pitch, 12));
    const std::int32_t natural = pitch - alter;
    return {letter, alter, natural / 12 - 1};
}

}  // namespace

const Key* keyOf(std::int32_t keyPosition, std::int32_t mode)
{
    for (const Key& key : keys)
        if (key.keyPosition == keyPosition && key.mode == mode) return &key;
    return nullptr;
}

std::int32_t signatureAlter(std::int32_t keyPosition, std::int32_t letter)
{
    return signatureAlterOf(keyPosition, letter);
}

std::int32_t degreeOfLetter(const Key& key, std::int32_t letter) { return modulo(letter - key.tonicLetter, 7); }

Spelling spellPitch(const Key& key, std::int32_t pitch)
{
    const std::int32_t above = modulo(pitch - tonicPitchClass(key), 12);
    const auto& semitones = degreeSemitones[key.mode == minorMode ? 1 : 0];
    for (std::int32_t degree = 0; degree < 7; ++degree)
        if (semitones[static_cast<std::size_t>(degree)] == above) return spelled(pitch, modulo(key.tonicLetter + degree, 7));
    // In minor, the raised sixth and seventh lie a semitone above the
    // natural ones, which the loop did not find: the same letters raised.
    for (std::int32_t degree = 5; key.mode == minorMode && degree < 7; ++degree)
        if (semitones[static_cast<std::size_t>(degree)] + 1 == above)
            return spelled(pitch, modulo(key.tonicLetter + degree, 7));
    for (std::int32_t degree = 0; degree < 7; ++degree) {
        const std::int32_t from = semitones[static_cast<std::size_t>(degree)];
        if (key.keyPosition > 0 && from + 1 == above) return spelled(pitch, modulo(key.tonicLetter + degree, 7));
        if (key.keyPosition <= 0 && modulo(from - 1, 12) == above)
            return spelled(pitch, modulo(key.tonicLetter + degree, 7));
    }
    return spelled(pitch, 0);   // unreachable: every pitch class has a neighbour above or below
}
