#include "tools/velorin-score/notation.h"

#include <algorithm>
#include <numeric>

#include "compose/compose.h"

//   ticks  type       dotted
constexpr std::array<WrittenValue, 11> writtenValues = {{
    {1536, "whole", false},
    {1152, "half", true},
    {768, "half", false},
    {576, "quarter", true},
    {384, "quarter", false},
    {288, "eighth", true},
    {192, "eighth", false},
    {144, "16th", true},
    {96, "16th", false},
    {48, "32nd", false},
    {24, "64th", false},
}};
static_assert(std::size(writtenValues) == 11);

namespace {

constexpr std::int32_t pieceTicks = measuresPerPiece * ticksPerMeasure;
constexpr std::int32_t minorMode = 1;

// A stretch of one staff: a sound of one to three pitches, or silence.
struct Segment {
    std::int32_t start;
    std::int32_t end;
    std::array<std::uint8_t, 3> pitches;
    std::int32_t count;
};

void addSegment(std::vector<Segment>& line, const Segment& segment)
{
    if (segment.end <= segment.start) return;
    // Silences in a row are one silence.
    if (segment.count == 0 && !line.empty() && line.back().count == 0 && line.back().end == segment.start) {
        line.back().end = segment.end;
        return;
    }
    line.push_back(segment);
}

// A silence fills the staff up to the end of the piece.
void closeLine(std::vector<Segment>& line)
{
    const std::int32_t end = line.empty() ? 0 : line.back().end;
    if (end < pieceTicks) addSegment(line, {end, pieceTicks, {}, 0});
}

// Where a segment must be cut: at each barline, and for a silence also at
// each chord change, so that every harmony finds a rest to stand on.
std::vector<std::int32_t> cutsOf(const Segment& segment, const std::vector<ChordChange>& changes)
{
    std::vector<std::int32_t> cuts;
    for (std::int32_t bar = (segment.start / ticksPerMeasure + 1) * ticksPerMeasure; bar < segment.end;
         bar += ticksPerMeasure)
        cuts.push_back(bar);
    if (segment.count == 0)
        for (const ChordChange& change : changes)
            if (change.start > segment.start && change.start < segment.end) cuts.push_back(change.start);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    cuts.push_back(segment.end);
    return cuts;
}

std::int32_t valueFor(std::int32_t ticks, bool restAligned, std::int32_t inMeasure)
{
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(writtenValues.size()); ++row) {
        const WrittenValue& value = writtenValues[static_cast<std::size_t>(row)];
        if (value.ticks > ticks) continue;
        // A rest stands on a multiple of its own value and is never dotted.
        if (restAligned && (value.dotted || inMeasure % value.ticks != 0)) continue;
        return row;
    }
    return static_cast<std::int32_t>(writtenValues.size()) - 1;
}

// One stretch within a measure, in written values: a sound tied from one
// value to the next, a silence as aligned rests, a silent measure as one
// measure rest.
void writeStretch(std::vector<Written>& staff, const Segment& segment, std::int32_t from, std::int32_t to,
                  bool tiedIn, bool tiedOut)
{
    if (segment.count == 0 && from % ticksPerMeasure == 0 && to - from == ticksPerMeasure) {
        staff.push_back({from, ticksPerMeasure, 0, {}, 0, false, false, true});
        return;
    }
    std::int32_t at = from;
    while (at < to) {
        const std::int32_t row = valueFor(to - at, segment.count == 0, at % ticksPerMeasure);
        const std::int32_t ticks = std::min(writtenValues[static_cast<std::size_t>(row)].ticks, to - at);
        const bool sound = segment.count > 0;
        staff.push_back({at, ticks, row, segment.pitches, segment.count, sound && (at + ticks < to || tiedOut),
                         sound && (at > from || tiedIn), false});
        at += ticks;
    }
}

std::vector<Written> writeLine(const std::vector<Segment>& line, const std::vector<ChordChange>& changes)
{
    std::vector<Written> staff;
    for (const Segment& segment : line) {
        std::int32_t from = segment.start;
        for (std::int32_t cut : cutsOf(segment, changes)) {
            writeStretch(staff, segment, from, cut, from > segment.start, cut < segment.end);
            from = cut;
        }
    }
    return staff;
}

Segment soundOf(std::int32_t start, std::int32_t duration, std::initializer_list<std::uint8_t> pitches)
{
    Segment segment{start, start + duration, {}, 0};
    for (std::uint8_t pitch : pitches)
        if (pitch != 0) segment.pitches[static_cast<std::size_t>(segment.count++)] = pitch;
    std::sort(segment.pitches.begin(), segment.pitches.begin() + segment.count);
    return segment;
}

// The lowest pitch of the composition's upper register (C4) as the key
// moved it: A3 in A minor, G4 in G major.
std::int32_t upperRegisterFloor(const Composition& piece)
{
    return 60 + transpositionFor(piece.keyPosition) - (piece.mode == minorMode ? 3 : 0);
}

}  // namespace

std::vector<ChordChange> chordChanges(const Composition& piece)
{
    std::vector<ChordChange> changes;
    for (std::int32_t m = 0; m < measuresPerPiece; ++m) {
        const bool cadence = piece.measureKinds[static_cast<std::size_t>(m)] == FinalCadence;
        // A final cadence sounds three chords: the last one over beats 2 and 3.
        const std::int32_t beats = cadence ? 3 : 4;
        for (std::int32_t beat = 0; beat < beats; ++beat) {
            const std::int32_t degree = piece.chordGrid[static_cast<std::size_t>(m)][static_cast<std::size_t>(beat)];
            if (!changes.empty() && changes.back().degree == degree && changes.back().finalCadence == cadence) continue;
            changes.push_back({m * ticksPerMeasure + beat * ticksPerBeat, degree, cadence});
        }
    }
    return changes;
}

std::vector<Written> melodyStaff(const Composition& piece)
{
    std::vector<Segment> line;
    std::int32_t at = 0;
    const Track& track = piece.tracks[0];
    for (std::int32_t n = 0; n < track.noteCount && n < trackCapacity; ++n) {
        const ScoreNote& note = track.notes[static_cast<std::size_t>(n)];
        addSegment(line, soundOf(at, note.duration, {note.pitch}));
        at += note.duration;
    }
    closeLine(line);
    return writeLine(line, {});
}

std::array<std::vector<Written>, 2> accompanimentStaves(const Composition& piece,
                                                        const std::vector<ChordChange>& changes)
{
    std::array<std::vector<Segment>, 2> lines;
    const std::int32_t floor = upperRegisterFloor(piece);
    std::int32_t at = 0;
    // The three voices hold the same number of notes, note n of each
    // starting at the same time and lasting as long: one slot.
    const std::int32_t slots = std::min({piece.tracks[1].noteCount, piece.tracks[2].noteCount,
                                         piece.tracks[3].noteCount, trackCapacity});
    for (std::int32_t n = 0; n < slots; ++n) {
        const auto note = [&](int voice) { return piece.tracks[static_cast<std::size_t>(voice)].notes[static_cast<std::size_t>(n)]; };
        const Segment slot = soundOf(at, note(1).duration, {note(1).pitch, note(2).pitch, note(3).pitch});
        const bool upper = slot.count >= 2 && note(1).pitch >= floor;
        addSegment(lines[upper ? 0 : 1], slot);
        addSegment(lines[upper ? 1 : 0], {slot.start, slot.end, {}, 0});
        at += note(1).duration;
    }
    std::array<std::vector<Written>, 2> staves;
    for (std::size_t s = 0; s < lines.size(); ++s) {
        closeLine(lines[s]);
        staves[s] = writeLine(lines[s], changes);
    }
    return staves;
}

std::int32_t commonTickDivisor(const std::vector<Written>& staff, std::int32_t divisor)
{
    for (const Written& written : staff) divisor = std::gcd(divisor, written.duration);
    return divisor;
}
