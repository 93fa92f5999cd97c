// How velorin-score writes pitches and chords: the table of keys against
// the key signatures and transpositions Compose uses, every composed pitch
// spelled by its scale degree, and the chords named by root, kind and
// Roman numeral.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "compose/compose_testing.h"
#include "tools/velorin-score/chord_names.h"
#include "tools/velorin-score/choices.h"
#include "tools/velorin-score/key_spelling.h"

namespace {

int modulo(int value, int divisor) { return ((value % divisor) + divisor) % divisor; }

std::string spelledName(const Spelling& spelling)
{
    std::string name(1, letterNames[static_cast<std::size_t>(spelling.letter)]);
    for (int i = 0; i < spelling.alter; ++i) name += '#';
    for (int i = 0; i > spelling.alter; --i) name += 'b';
    return name + std::to_string(spelling.octave);
}

int pitchOf(const Spelling& spelling)
{
    return (spelling.octave + 1) * 12 + naturalPitchClasses[static_cast<std::size_t>(spelling.letter)] +
           spelling.alter;
}

}  // namespace

// Every tonic and mode of the Key dialog reaches a row of the table, whose
// tonic is where Compose's transposition carries C (A in minor).
TEST(KeyTable, HoldsEveryKeyComposeReaches)
{
    std::set<const Key*> reached;
    for (const NamedValue& tonic : tonicChoices) {
        for (std::int32_t mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(std::string(tonic.name) + (mode == 0 ? " major" : " minor"));
            const std::int32_t position = keySignatureFor(tonic.value, mode);
            const Key* key = keyOf(position, mode);
            ASSERT_NE(key, nullptr);
            reached.insert(key);
            const int tonicPitch = (mode == 0 ? 60 : 57) + transpositionFor(position);
            const Spelling spelling = spellPitch(*key, tonicPitch);
            EXPECT_EQ(spelling.letter, key->tonicLetter);
            EXPECT_EQ(spelling.alter, key->tonicAlter);
            // Db, Gb and Cb minor are written as C#, F# and B minor.
            const char* written = mode == 0 || tonic.value > -5 ? tonic.name : tonic.value == -5 ? "C#" : tonic.value == -6 ? "F#" : "B";
            EXPECT_STREQ(key->name, written);
        }
    }
    EXPECT_EQ(reached.size(), keys.size());
}

// Over every key: each degree of its scale is the letter that many steps
// above the tonic, with the signature's accidental; in minor the raised
// sixth and seventh are the same letters raised; and the spelling names
// the pitch it was given.
TEST(KeyTable, SpellsEveryDegreeOfEveryKeyByItsLetter)
{
    for (const Key& key : keys) {
        SCOPED_TRACE(std::string(key.name) + (key.mode == 0 ? " major" : " minor"));
        const int tonic = naturalPitchClasses[static_cast<std::size_t>(key.tonicLetter)] + key.tonicAlter;
        for (int degree = 0; degree < 7; ++degree) {
            for (int raised = 0; raised <= (key.mode == 1 && degree >= 5 ? 1 : 0); ++raised) {
                for (int octave = 3; octave <= 5; ++octave) {
                    const int pitch =
                        12 * (octave + 1) + tonic + degreeSemitones[static_cast<std::size_t>(key.mode)][static_cast<std::size_t>(degree)] + raised;
                    const Spelling spelling = spellPitch(key, pitch);
                    SCOPED_TRACE(spelledName(spelling));
                    EXPECT_EQ(spelling.letter, modulo(key.tonicLetter + degree, 7));
                    EXPECT_EQ(spelling.alter, signatureAlter(key.keyPosition, spelling.letter) + raised);
                    EXPECT_EQ(pitchOf(spelling), pitch);
                }
            }
        }
    }
}

TEST(KeyTable, SpellsTheCasesMusiciansLookFor)
{
    struct Case {
        std::int32_t keyPosition, mode, pitch;
        const char* written;
    };
    const Case cases[] = {
        {1, 1, 75, "D#5"},    // E minor's leading tone, never E flat
        {1, 1, 73, "C#5"},    // E minor's raised sixth
        {4, 1, 60, "B#3"},    // C# minor's leading tone: B sharp below middle C
        {4, 1, 69, "A4"},     // C# minor's natural sixth
        {7, 0, 65, "E#4"},    // C# major
        {-7, 0, 59, "Cb4"},   // Cb major's tonic, a semitone under middle C
        {-7, 0, 64, "Fb4"},
        {-6, 0, 65, "F4"},    // Gb major's seventh
        {-6, 1, 62, "D4"},    // Eb minor's leading tone: D natural
        {-7, 1, 67, "G4"},    // Ab minor's leading tone
        {-7, 1, 65, "F4"},    // Ab minor's raised sixth
        {-3, 1, 63, "Eb4"},   // C minor's third
        {-3, 1, 71, "B4"},    // C minor's leading tone
        {3, 1, 65, "E#4"},    // F# minor's leading tone
        {0, 1, 68, "G#4"},    // A minor's leading tone
        {6, 0, 71, "B4"},     // F# major's fourth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const Key* key = keyOf(c.keyPosition, c.mode);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(spelledName(spellPitch(*key, c.pitch)), c.written);
    }
}

// What Compose writes, in every key and style: each sounding pitch is a
// degree of the key as its signature has it, or in a minor final cadence
// the raised sixth or seventh.
TEST(KeyTable, SpellsEveryComposedPitchFromTheKey)
{
    int raisedSeen = 0;
    for (const Key& key : keys) {
        for (std::int32_t style = 0; style < 3; ++style) {
            SCOPED_TRACE(std::string(key.name) + (key.mode == 0 ? " major, style " : " minor, style ") +
                         std::to_string(style));
            fixSeedSeconds(1766601234 + style);
            compose(key.keyPosition, key.mode, style, 73, 0);
            for (const Track& track : composition.tracks) {
                for (std::int32_t n = 0; n < track.noteCount; ++n) {
                    const ScoreNote& note = track.notes[static_cast<std::size_t>(n)];
                    if (note.pitch == 0) continue;
                    const Spelling spelling = spellPitch(key, note.pitch);
                    const int degree = degreeOfLetter(key, spelling.letter);
                    const int raised = spelling.alter - signatureAlter(key.keyPosition, spelling.letter);
                    EXPECT_EQ(pitchOf(spelling), note.pitch);
                    if (raised == 0) continue;
                    ++raisedSeen;
                    EXPECT_EQ(raised, 1) << spelledName(spelling);
                    EXPECT_EQ(key.mode, 1) << spelledName(spelling);
                    EXPECT_TRUE(degree == 5 || degree == 6) << spelledName(spelling);
                    EXPECT_EQ(note.cadenceFlag, 1) << spelledName(spelling);
                }
            }
        }
    }
    EXPECT_GT(raisedSeen, 0);
}

TEST(ChordNames, NameEachTriadByRootKindAndNumeral)
{
    struct Case {
        std::int32_t keyPosition, mode, degree;
        bool raised;
        const char* root;
        TriadKind kind;
        const char* numeral;
        const char* numeralMode;
    };
    const Case cases[] = {
        {0, 0, 1, false, "C", TriadKind::Major, "I", "major"},
        {0, 0, 2, false, "D", TriadKind::Minor, "ii", "major"},
        {0, 0, 5, true, "G", TriadKind::Major, "V", "major"},   // nothing is raised in major
        {0, 0, 7, false, "B", TriadKind::Diminished, "vii\u00b0", "major"},
        {0, 1, 1, false, "A", TriadKind::Minor, "i", "minor"},
        {0, 1, 2, false, "B", TriadKind::Diminished, "ii\u00b0", "minor"},
        {0, 1, 5, false, "E", TriadKind::Minor, "v", "minor"},
        {0, 1, 5, true, "E", TriadKind::Major, "V", "melodic minor"},
        {0, 1, 4, true, "D", TriadKind::Major, "IV", "melodic minor"},
        {0, 1, 2, true, "B", TriadKind::Minor, "ii", "melodic minor"},
        {0, 1, 7, true, "G#", TriadKind::Diminished, "vii\u00b0", "melodic minor"},
        {0, 1, 3, true, "C", TriadKind::Augmented, "III+", "melodic minor"},
        {1, 1, 5, true, "B", TriadKind::Major, "V", "melodic minor"},
        {4, 1, 5, true, "G#", TriadKind::Major, "V", "melodic minor"},
        {-7, 0, 4, false, "Fb", TriadKind::Major, "IV", "major"},
        {-7, 1, 1, false, "Ab", TriadKind::Minor, "i", "minor"},
        {6, 0, 7, false, "E#", TriadKind::Diminished, "vii\u00b0", "major"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keyPosition) + "/" + std::to_string(c.mode) + " degree " +
                     std::to_string(c.degree) + (c.raised ? " raised" : ""));
        const Key* key = keyOf(c.keyPosition, c.mode);
        ASSERT_NE(key, nullptr);
        const ChordName name = chordName(*key, c.degree, c.raised);
        std::string root(1, letterNames[static_cast<std::size_t>(name.rootLetter)]);
        if (name.rootAlter > 0) root += '#';
        if (name.rootAlter < 0) root += 'b';
        EXPECT_EQ(root, c.root);
        EXPECT_EQ(name.kind, c.kind);
        EXPECT_STREQ(name.numeralText, c.numeral);
        EXPECT_STREQ(name.numeralMode, c.numeralMode);
        EXPECT_EQ(name.numeral, c.degree);
    }
}
