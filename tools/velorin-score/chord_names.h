// The harmony Velorin composed, named as a musician reads it: the triad of
// a chord degree in the piece's key and mode, by its root, its kind and its
// Roman numeral.
#pragma once

#include <cstdint>

#include "tools/velorin-score/key_spelling.h"

// The kinds of triad the scales give, by MusicXML's names.
enum class TriadKind { Major, Minor, Diminished, Augmented };

struct ChordName {
    std::int32_t rootLetter;   // 0..6 from C
    std::int32_t rootAlter;    // -1, 0, 1
    TriadKind kind;
    std::int32_t numeral;      // the scale degree of the root, 1..7
    const char* numeralMode;   // the scale the numeral counts in: "major", "minor", "melodic minor"
    char numeralText[8];       // "V", "ii", "vii°" (UTF-8), "III+"
};

// degree: 1..7 as the chord grid holds it (the triad on that step of the
// C-major scale, moved with the piece into its key). raised: the chord
// stands in a final cadence, where a minor piece sounds the raised sixth
// and seventh. A degree outside 1..7 (never composed) names the tonic.
ChordName chordName(const Key& key, std::int32_t degree, bool raised);

// "major", "minor", "diminished", "augmented"
const char* kindName(TriadKind kind);
