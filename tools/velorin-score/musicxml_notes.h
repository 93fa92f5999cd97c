// The elements of one measure of a MusicXML part: its notes, chords and
// rests with their accidentals, ties and beams, and its harmonies. Private
// to the MusicXML writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/velorin-score/chord_names.h"
#include "tools/velorin-score/key_spelling.h"
#include "tools/velorin-score/notation.h"

// Where a staff's elements go: its voice and staff numbers in the part
// (staff 0 when the part has one staff), and the ticks of one division.
struct StaffPlace {
    std::int32_t voice;
    std::int32_t staff;
    std::int32_t divisionTicks;
};

// Writes the written notes of one measure of a staff (the rows of staff
// from first that start before end), with the accidentals the key and the
// measure so far call for. Returns the row after the last one written.
std::size_t writeMeasureNotes(std::string& out, const Key& key, const std::vector<Written>& staff,
                              std::size_t first, std::int32_t end, const StaffPlace& place,
                              const std::vector<ChordChange>* changes);

// The two harmony elements of a chord change: the chord symbol (root and
// kind) over the treble staff, the Roman numeral under the bass staff.
void writeHarmony(std::string& out, const Key& key, const ChordChange& change);
