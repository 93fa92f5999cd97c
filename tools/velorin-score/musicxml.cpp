/*
 * Turns the piece held in the global composition into the text of a MusicXML score.
 * pieceAsMusicXml first derives the chord changes and the three staves, then finds one tick
 * divisor for them all, and appends the header, the part list and two parts to a single string.
 * writePart walks a part measure by measure, and within a measure staff by staff, leaving the
 * notes to writeMeasureNotes. The composition is read as it stands, so this must run after compose
 * and before the next one.
 */
#include "tools/velorin-score/musicxml.h"

#include <array>

#include "core/core.h"
#include "events/events.h"
#include "tools/velorin-score/musicxml_notes.h"

namespace {

// How a notation program names and plays each General MIDI program the
// Voices dialog offers; any other program is named by its table name.
struct InstrumentSound {
    // Counted from 0, as composition holds it; the file gets this number plus 1, so the flute's 73
    // is written as 74.
    std::int32_t program;
    const char* name;
    const char* sound;   // MusicXML's standard sound names
};

//   program  name                       sound
constexpr std::array<InstrumentSound, 4> instrumentSounds = {{
    {0, "Acoustic Grand Piano", "keyboard.piano.grand"},
    {24, "Acoustic Guitar (nylon)", "pluck.guitar.nylon-string"},
    {71, "Clarinet", "wind.clarinet.bflat"},
    {73, "Flute", "wind.flutes.flute"},
}};

// The parts of the score and their MIDI channels, counted from 1.
struct ScorePart {
    const char* id;
    const char* name;
    std::int32_t channel;
    std::int32_t staves;
};

// writePart knows the melody by this object's address, so a layout must point at it and not at a
// copy.
constexpr ScorePart melodyPart{"P1", "Melody", 1, 1};
constexpr ScorePart accompanimentPart{"P2", "Accompaniment", 2, 2};

// The views need to last only for the call, so std::to_string results can be passed in place. Text
// is copied unescaped, which leaves XML's special characters to the caller.
void append(std::string& out, std::initializer_list<std::string_view> parts)
{
    for (std::string_view part : parts) out += part;
}

void writePartList(std::string& out, const ScorePart& part, std::int32_t program)
{
    // A program outside the table keeps this null: it is named from instrumentNames, masked to
    // 0..127, and gets no instrument-sound element.
    const InstrumentSound* sound = nullptr;
    for (const InstrumentSound& row : instrumentSounds)
        if (row.program == program) sound = &row;
    const std::string instrument = std::string(part.id) + "-I1";
    const char* name = sound != nullptr ? sound->name : instrumentNames[static_cast<std::size_t>(program & 127)];
    append(out, {"<score-part id=\"", part.id, "\"><part-name>", part.name, "</part-name>\n"});
    append(out, {"<score-instrument id=\"", instrument, "\"><instrument-name>", name, "</instrument-name>"});
    if (sound != nullptr) append(out, {"<instrument-sound>", sound->sound, "</instrument-sound>"});
    append(out, {"</score-instrument>\n<midi-instrument id=\"", instrument, "\"><midi-channel>",
                 std::to_string(part.channel), "</midi-channel><midi-program>", std::to_string((program & 127) + 1),
                 "</midi-program></midi-instrument></score-part>\n"});
}

void writeAttributes(std::string& out, const Key& key, const ScorePart& part, std::int32_t divisions)
{
    append(out, {"<attributes><divisions>", std::to_string(divisions), "</divisions><key><fifths>",
                 std::to_string(key.keyPosition), "</fifths><mode>", key.mode == 0 ? "major" : "minor",
                 "</mode></key><time><beats>4</beats><beat-type>4</beat-type></time>"});
    if (part.staves == 1) {
        out += "<clef><sign>G</sign><line>2</line></clef>";
    } else {
        append(out, {"<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>",
                     "<clef number=\"2\"><sign>F</sign><line>4</line></clef>"});
    }
    out += "</attributes>\n";
}

// The tempo is given twice: the metronome mark is for the reader, the sound element sets playback.
void writeTempo(std::string& out, std::int32_t tempo)
{
    const std::string bpm = std::to_string(tempo);
    append(out, {"<direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>",
                 "<per-minute>", bpm, "</per-minute></metronome></direction-type><sound tempo=\"", bpm,
                 "\"/></direction>\n"});
}

// Borrows the staves and chord changes, which must outlive the writePart call.
struct PartLayout {
    const ScorePart* part;
    std::array<const std::vector<Written>*, 2> staves;   // the second null for one staff
    const std::vector<ChordChange>* changes;             // written with the first staff
};

void writePart(std::string& out, const Key& key, const PartLayout& layout, std::int32_t divisionTicks,
               std::int32_t tempo)
{
    append(out, {"<part id=\"", layout.part->id, "\">\n"});
    // For each staff, the first row not yet written; writeMeasureNotes returns it, and the next
    // measure goes on from there.
    std::array<std::size_t, 2> next{};
    for (std::int32_t m = 0; m < measuresPerPiece; ++m) {
        append(out, {"<measure number=\"", std::to_string(m + 1), "\">\n"});
        if (m == 0) {
            // Divisions count the steps in a quarter note: with divisionTicks at an eighth note
            // this is 2, and an eighth is written with duration 1.
            writeAttributes(out, key, *layout.part, ticksPerBeat / divisionTicks);
            if (layout.part == &melodyPart) writeTempo(out, tempo);
        }
        const std::int32_t end = (m + 1) * ticksPerMeasure;
        for (std::size_t s = 0; s < layout.staves.size() && layout.staves[s] != nullptr; ++s) {
            // Notes move the position in the measure forward, so the second staff must first step
            // back to its start. Going back a whole measure relies on the first staff being
            // filled, rests included.
            if (s > 0)
                append(out, {"<backup><duration>", std::to_string(ticksPerMeasure / divisionTicks),
                             "</duration></backup>\n"});
            const StaffPlace place{static_cast<std::int32_t>(s) + 1, layout.part->staves > 1 ? static_cast<std::int32_t>(s) + 1 : 0,
                                   divisionTicks};
            // Chord symbols go with the first staff alone, or they would appear twice.
            next[s] = writeMeasureNotes(out, key, *layout.staves[s], next[s], end, place,
                                        s == 0 ? layout.changes : nullptr);
        }
        if (m == measuresPerPiece - 1)
            out += "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>\n";
        out += "</measure>\n";
    }
    out += "</part>\n";
}

}  // namespace

std::string pieceAsMusicXml(std::int32_t tempo, const char* title)
{
    const Key* found = keyOf(composition.keyPosition, composition.mode);
    // A key not in the table falls back to C major, whose row exists, so the reference is valid
    // either way.
    const Key& key = found != nullptr ? *found : *keyOf(0, 0);
    const std::vector<ChordChange> changes = chordChanges(composition);
    const std::vector<Written> melody = melodyStaff(composition);
    const std::array<std::vector<Written>, 2> accompaniment = accompanimentStaves(composition, changes);
    // Starts from a beat and passes through each staff in turn, since both parts share the result
    // as the unit their durations are divided by.
    std::int32_t divisionTicks = commonTickDivisor(melody, ticksPerBeat);
    for (const std::vector<Written>& staff : accompaniment) divisionTicks = commonTickDivisor(staff, divisionTicks);

    std::string out;
    append(out, {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n",
                 "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" ",
                 "\"http://www.musicxml.org/dtds/partwise.dtd\">\n", "<score-partwise version=\"4.0\">\n",
                 "<work><work-title>", title, "</work-title></work>\n",
                 "<identification><encoding><software>velorin-score</software>",
                 "<supports element=\"accidental\" type=\"yes\"/><supports element=\"beam\" type=\"yes\"/>",
                 "</encoding></identification>\n<part-list>\n"});
    writePartList(out, melodyPart, composition.melodyProgram);
    writePartList(out, accompanimentPart, composition.accompanimentProgram);
    out += "</part-list>\n";
    writePart(out, key, {&melodyPart, {&melody, nullptr}, nullptr}, divisionTicks, tempo);
    writePart(out, key, {&accompanimentPart, {&accompaniment[0], &accompaniment[1]}, &changes}, divisionTicks, tempo);
    out += "</score-partwise>\n";
    return out;
}
