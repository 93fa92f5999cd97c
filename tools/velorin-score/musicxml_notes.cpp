/*
 * Writes one measure of one staff as MusicXML notes, with the chord symbols that fall on them.
 * writeMeasureNotes goes through the staff's rows in order of start and hands each pitch to
 * writeNote, which spells it from the key and compares it with the measure's accidentals to see
 * whether a sign must be shown. That state starts afresh from the signature at each call and
 * changes with the pitches written, so their order matters. The returned row is where the caller
 * starts the next measure.
 */
#include "tools/velorin-score/musicxml_notes.h"

#include <algorithm>
#include <cstdio>

#include "core/core.h"

namespace {

constexpr int octaves = 11;

// The accidental a note's alter shows when it differs from what the
// measure has so far.
//   alter -2..2
constexpr std::array<const char*, 5> accidentalNames = {"flat-flat", "flat", "natural", "sharp", "double-sharp"};

void element(std::string& out, const char* name, long long value)
{
    out += '<';
    out += name;
    out += '>';
    out += std::to_string(value);
    out += "</";
    out += name;
    out += '>';
}

void element(std::string& out, const char* name, const char* text)
{
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}

// The alter each letter has in each octave at this point of the measure:
// the signature's until an accidental changes it.
struct MeasureAccidentals {
    // Indexed by octave, then letter, since an accidental holds for its own octave alone.
    std::array<std::array<std::int32_t, 7>, octaves> alter;
};

MeasureAccidentals signatureAccidentals(const Key& key)
{
    MeasureAccidentals state{};
    for (auto& octave : state.alter)
        for (std::int32_t letter = 0; letter < 7; ++letter)
            octave[static_cast<std::size_t>(letter)] = signatureAlter(key.keyPosition, letter);
    return state;
}

// Two eighths on one beat are beamed together.
const char* beamOf(const std::vector<Written>& staff, std::size_t row)
{
    // Rests and notes of any other length fail this test, so they never join a beam.
    const auto isEighth = [&](std::size_t at) {
        const Written& written = staff[at];
        return written.count > 0 && written.duration == ticksPerEighth && !written.wholeMeasureRest;
    };
    if (!isEighth(row)) return nullptr;
    const std::int32_t start = staff[row].start;
    // An eighth on the beat begins a beam only if the next row is an eighth right after it. The
    // test below mirrors this one, so a begin has its end. An offbeat eighth and one on the
    // following beat stay apart.
    if (start % ticksPerBeat == 0 && row + 1 < staff.size() && isEighth(row + 1) &&
        staff[row + 1].start == start + ticksPerEighth)
        return "begin";
    if (start % ticksPerBeat == ticksPerEighth && row > 0 && isEighth(row - 1) &&
        staff[row - 1].start == start - ticksPerEighth)
        return "end";
    return nullptr;
}

void writePitch(std::string& out, const Spelling& spelling)
{
    out += "<pitch>";
    out += "<step>";
    out += letterNames[static_cast<std::size_t>(spelling.letter)];
    out += "</step>";
    if (spelling.alter != 0) element(out, "alter", spelling.alter);
    element(out, "octave", spelling.octave);
    out += "</pitch>";
}

void writeNote(std::string& out, const Key& key, const Written& written, std::int32_t index, const StaffPlace& place,
               const char* beam, MeasureAccidentals& accidentals)
{
    out += "<note>";
    // A further chord note sounds with the one before it and does not move the position on.
    if (index > 0) out += "<chord/>";
    const bool rest = written.count == 0;
    Spelling spelling{};
    const char* accidental = nullptr;
    if (rest) {
        out += written.wholeMeasureRest ? "<rest measure=\"yes\"/>" : "<rest/>";
    } else {
        spelling = spellPitch(key, written.pitches[static_cast<std::size_t>(index)]);
        // The clamp only picks a row of the table; the octave written comes from the spelling.
        const std::size_t octave = static_cast<std::size_t>(std::clamp(spelling.octave, 0, octaves - 1));
        // A reference, so the note's alter is remembered for the rest of the measure. In E minor
        // the first D sharp finds 0 and shows a sharp, a second in that octave shows nothing, and
        // a D natural after it shows a natural.
        std::int32_t& current = accidentals.alter[octave][static_cast<std::size_t>(spelling.letter)];
        // A note tied over the barline carries its accidental from the
        // measure before.
        if (current != spelling.alter && !(written.tieStop && written.start % ticksPerMeasure == 0))
            accidental = accidentalNames[static_cast<std::size_t>(spelling.alter + 2)];
        current = spelling.alter;
        writePitch(out, spelling);
    }
    // divisionTicks must divide the duration evenly, or the remainder is lost and the measure
    // comes out short.
    element(out, "duration", written.duration / place.divisionTicks);
    // The middle piece of a long tied note has both. These elements are for playback; the tied
    // ones below draw the curve.
    if (written.tieStop) out += "<tie type=\"stop\"/>";
    if (written.tieStart) out += "<tie type=\"start\"/>";
    element(out, "voice", place.voice);
    if (!written.wholeMeasureRest) {
        const WrittenValue& value = writtenValues[static_cast<std::size_t>(written.type)];
        element(out, "type", value.type);
        if (value.dotted) out += "<dot/>";
    }
    if (accidental != nullptr) element(out, "accidental", accidental);
    if (place.staff > 0) element(out, "staff", place.staff);
    // The beam is given on the chord's first note; the others share its stem.
    if (beam != nullptr && index == 0) {
        out += "<beam number=\"1\">";
        out += beam;
        out += "</beam>";
    }
    if (written.tieStop || written.tieStart) {
        out += "<notations>";
        if (written.tieStop) out += "<tied type=\"stop\"/>";
        if (written.tieStart) out += "<tied type=\"start\"/>";
        out += "</notations>";
    }
    out += "</note>\n";
}

void writeRoot(std::string& out, const ChordName& name)
{
    out += "<root><root-step>";
    out += letterNames[static_cast<std::size_t>(name.rootLetter)];
    out += "</root-step>";
    if (name.rootAlter != 0) element(out, "root-alter", name.rootAlter);
    out += "</root>";
}

}  // namespace

// Writes the rows from first that start before end, and returns the index of the first row left,
// or the staff's size when none is. The staff must be sorted by start, since the loop stops at the
// first later row.
std::size_t writeMeasureNotes(std::string& out, const Key& key, const std::vector<Written>& staff,
                              std::size_t first, std::int32_t end, const StaffPlace& place,
                              const std::vector<ChordChange>* changes)
{
    MeasureAccidentals accidentals = signatureAccidentals(key);
    std::size_t row = first;
    for (; row < staff.size() && staff[row].start < end; ++row) {
        const Written& written = staff[row];
        // A harmony takes its place from the current position, so it is written before the row
        // that starts with it.
        if (changes != nullptr)
            for (const ChordChange& change : *changes)
                if (change.start == written.start) writeHarmony(out, key, change);
        const char* beam = beamOf(staff, row);
        // A rest has no pitches but still needs one note element.
        const std::int32_t notes = written.count > 0 ? written.count : 1;
        for (std::int32_t index = 0; index < notes; ++index)
            writeNote(out, key, written, index, place, beam, accidentals);
    }
    return row;
}

// The numeral's own text is left empty and the Roman numeral given as the
// kind's text: a program that reads numerals shows it once (the numeral's
// text, then the kind's), and one that knows no numeral shows the kind's
// text alone, the numeral still.
void writeHarmony(std::string& out, const Key& key, const ChordChange& change)
{
    // In E minor, degree 5 gives B minor and the numeral v; in the final cadence its third is
    // raised from D to D sharp, giving B major and V.
    const ChordName name = chordName(key, change.degree, change.finalCadence);
    out += "<harmony print-frame=\"no\">";
    writeRoot(out, name);
    element(out, "kind", kindName(name.kind));
    element(out, "staff", 1);
    out += "</harmony>\n";

    // No note comes between the two harmonies, so the numeral below staff 2 stands at the same
    // position as the chord symbol.
    out += "<harmony print-frame=\"no\" placement=\"below\"><numeral>";
    out += "<numeral-root text=\"\">";
    out += std::to_string(name.numeral);
    out += "</numeral-root><numeral-key>";
    element(out, "numeral-fifths", key.keyPosition);
    element(out, "numeral-mode", name.numeralMode);
    out += "</numeral-key></numeral><kind text=\"";
    out += name.numeralText;
    out += "\">";
    out += kindName(name.kind);
    out += "</kind>";
    element(out, "staff", 2);
    out += "</harmony>\n";
}
