/*
 * Builds one JSON object by appending to a single string, front to back, without a tree in
 * between. scoreAsJson sets the order of the keys, and the helpers each append one complete value,
 * from single numbers up to nested arrays. The data comes from the engine's shared state
 * (composition, measureStore, currentPlan, eventLists and playbackList), so a compose must have
 * finished before the call. Nothing here changes that state.
 */
#include "tools/velorin-score/score_json.h"

#include <cstdint>

#include "compose/compose.h"
#include "core/core.h"
#include "events/events.h"

// Only numbers and the tonic's name are ever written, so no string needs
// escaping beyond what the tonic names hold (letters and # only).

static void key(std::string& out, const char* name)
{
    // The last character decides the comma: none right after an opening brace, one after any
    // finished value. After {"time":5 the next key therefore starts with a comma. out must not be
    // empty here, which holds because scoreAsJson starts it with a brace.
    if (out.back() != '{') out += ',';
    out += '"';
    out += name;
    out += "\":";
}

static void number(std::string& out, long long value)
{
    out += std::to_string(value);
}

// Takes arrays and containers alike, anything with an index. Each element passes through number as
// a long long, so a byte-sized value comes out as digits and not as a character. The caller
// answers for count not passing the end of values; a count of 0 gives [].
template <typename Values>
static void numbers(std::string& out, const Values& values, std::size_t count)
{
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        number(out, values[i]);
    }
    out += ']';
}

static void measures(std::string& out)
{
    out += '[';
    for (int m = 0; m < measuresPerPiece; ++m) {
        const Measure& measure = measureStore[m];
        if (m > 0) out += ',';
        out += "{\"notes\":[";
        // The second bound keeps the loop inside the store even if noteCount is larger than the
        // array.
        for (int n = 0; n < measure.noteCount && n < static_cast<int>(measure.notes.size()); ++n) {
            if (n > 0) out += ',';
            // A note is a bare pair, pitch then duration: pitch 60 held for 384 ticks becomes
            // [60,384].
            const std::int32_t pair[2] = {measure.notes[n].pitch, measure.notes[n].duration};
            numbers(out, pair, 2);
        }
        out += "],\"beatPitches\":";
        numbers(out, measure.beatPitches, 4);
        out += ",\"chordDegrees\":";
        numbers(out, measure.chordDegrees, 4);
        out += '}';
    }
    out += ']';
}

static void chordGrid(std::string& out)
{
    out += '[';
    for (int m = 0; m < measuresPerPiece; ++m) {
        if (m > 0) out += ',';
        numbers(out, composition.chordGrid[m], 4);
    }
    out += ']';
}

static void tracks(std::string& out)
{
    out += '[';
    for (int t = 0; t < trackCount; ++t) {
        const Track& track = composition.tracks[t];
        if (t > 0) out += ',';
        out += '[';
        for (int n = 0; n < track.noteCount && n < trackCapacity; ++n) {
            const ScoreNote& note = track.notes[n];
            if (n > 0) out += ',';
            // Readers tell these four numbers apart by position alone, so their order is part of
            // the format.
            const std::int32_t fields[4] = {note.pitch, note.duration, note.velocity, note.cadenceFlag};
            numbers(out, fields, 4);
        }
        out += ']';
    }
    out += ']';
}

// [delta, kind, channel, key, velocity] for a note, [delta, kind, channel,
// program] for a program change.
static void events(std::string& out, EventList& list)
{
    out += '[';
    // Deltas are written as stored, each counted from the event before it, and are not summed into
    // absolute times.
    for (EventNode* node = firstEvent(list); !atEnd(list, node); node = node->next) {
        if (node != firstEvent(list)) out += ',';
        // data[1] is read for notes only. For other kinds the fifth place holds a 0 that is never
        // written, because the count passed on is then 4.
        const long long fields[5] = {node->delta, node->kind, node->channel, node->data[0],
                                     node->kind == Note ? node->data[1] : 0};
        numbers(out, fields, node->kind == Note ? 5 : 4);
    }
    out += ']';
}

std::string scoreAsJson(long long time, const char* tonic)
{
    std::string out = "{";
    key(out, "time");
    number(out, time);
    key(out, "tonic");
    out += '"';
    out += tonic;
    out += '"';
    key(out, "mode");
    number(out, composition.mode);
    key(out, "style");
    number(out, composition.style);
    key(out, "keyPosition");
    number(out, composition.keyPosition);
    key(out, "melodyProgram");
    number(out, composition.melodyProgram);
    key(out, "accompanimentProgram");
    number(out, composition.accompanimentProgram);
    key(out, "plan");
    numbers(out, currentPlan, measuresPerPiece);
    key(out, "measureKinds");
    numbers(out, composition.measureKinds, measuresPerPiece);
    key(out, "measureOrder");
    numbers(out, composition.measureOrder, measuresPerPiece);
    key(out, "previousPitch");
    number(out, composition.previousPitch);
    key(out, "measures");
    measures(out);
    key(out, "chordGrid");
    chordGrid(out);
    key(out, "tracks");
    tracks(out);
    key(out, "eventLists");
    out += '[';
    // The lists go out in index order, so a list's place in the array is its number.
    for (int l = 0; l <= 4; ++l) {
        if (l > 0) out += ',';
        events(out, eventLists[l]);
    }
    out += ']';
    key(out, "playbackList");
    events(out, playbackList);
    out += '}';
    return out;
}
