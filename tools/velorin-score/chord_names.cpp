#include "tools/velorin-score/chord_names.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::int32_t minorMode = 1;

// The kind of a triad by the semitones from its root to its third and to
// its fifth.
struct TriadShape {
    std::int32_t third;
    std::int32_t fifth;
    TriadKind kind;
    const char* name;
    const char* numeralSuffix;   // after the numeral: "°" (U+00B0) or "+"
};

//   third  fifth  kind                    name          suffix
constexpr std::array<TriadShape, 4> triadShapes = {{
    {4, 7, TriadKind::Major, "major", ""},
    {3, 7, TriadKind::Minor, "minor", ""},
    {3, 6, TriadKind::Diminished, "diminished", "\u00b0"},
    {4, 8, TriadKind::Augmented, "augmented", "+"},
}};

// Upper case for a major or augmented triad, lower case for the others.
constexpr std::array<const char*, 7> upperNumerals = {"I", "II", "III", "IV", "V", "VI", "VII"};
constexpr std::array<const char*, 7> lowerNumerals = {"i", "ii", "iii", "iv", "v", "vi", "vii"};

constexpr std::int32_t modulo(std::int32_t value, std::int32_t divisor)
{
    return ((value % divisor) + divisor) % divisor;
}

// The semitones of a degree above the tonic, the sixth and seventh raised
// in a minor final cadence (the ascending melodic minor's).
std::int32_t semitonesOf(const Key& key, std::int32_t degree, bool raised)
{
    const bool minor = key.mode == minorMode;
    const std::int32_t semitones = degreeSemitones[minor ? 1 : 0][static_cast<std::size_t>(degree)];
    return semitones + (minor && raised && degree >= 5 ? 1 : 0);
}

const TriadShape& shapeOf(std::int32_t third, std::int32_t fifth)
{
    for (const TriadShape& shape : triadShapes)
        if (shape.third == third && shape.fifth == fifth) return shape;
    return triadShapes[0];   // the scales hold no other triads
}

}  // namespace

const char* kindName(TriadKind kind)
{
    for (const TriadShape& shape : triadShapes)
        if (shape.kind == kind) return shape.name;
    return "major";
}

ChordName chordName(const Key& key, std::int32_t degree, bool raised)
{
    const std::int32_t root = degree >= 1 && degree <= 7 ? degree - 1 : 0;
    const std::int32_t rootSemitones = semitonesOf(key, root, raised);
    const std::int32_t third = modulo(semitonesOf(key, (root + 2) % 7, raised) - rootSemitones, 12);
    const std::int32_t fifth = modulo(semitonesOf(key, (root + 4) % 7, raised) - rootSemitones, 12);
    const TriadShape& shape = shapeOf(third, fifth);

    ChordName name{};
    name.rootLetter = modulo(key.tonicLetter + root, 7);
    name.rootAlter = signatureAlter(key.keyPosition, name.rootLetter) +
                     (semitonesOf(key, root, raised) != semitonesOf(key, root, false) ? 1 : 0);
    name.kind = shape.kind;
    name.numeral = root + 1;
    name.numeralMode = key.mode != minorMode ? "major" : raised ? "melodic minor" : "minor";
    const bool upper = shape.kind == TriadKind::Major || shape.kind == TriadKind::Augmented;
    std::snprintf(name.numeralText, sizeof name.numeralText, "%s%s",
                  (upper ? upperNumerals : lowerNumerals)[static_cast<std::size_t>(root)], shape.numeralSuffix);
    return name;
}
