// The event lists' door: the MIDI event lists built from the score, the
// merge of the accompaniment voices, the playback list that Play sends,
// and the General MIDI instrument names. Pure data over the score: nothing
// here needs more than the C++ standard library.
//
// The lists belong to the user-interface thread alone: all building,
// merging and emptying runs there, and the timer thread never reads them.
// Play hands the playback chain its own copy of the finished playback list,
// so a Compose may rebuild every list at once after Stop, while a callback
// of the stopped chain still runs.
#pragma once

#include <array>
#include <cstdint>

#include "core/core.h"

enum EventKind : std::int32_t { Note = 0, ProgramChange = 1 };

// A node of a circular doubly linked ring closed by its list's sentinel.
struct EventNode {
    std::uint32_t delta;      // ticks since the previous event of the list
    std::uint32_t workDelta;  // the merge's working copy of delta
    std::int32_t kind;        // EventKind
    std::uint8_t channel;
    std::uint8_t* data;       // owned: Note {key, velocity}, ProgramChange {program}
    EventNode* next;
    EventNode* prev;
};

struct EventList {
    EventNode head;           // sentinel: head.next is the first event, head.prev the last
    std::int32_t mergeFlag;
    std::int32_t playFlag;
    std::int32_t pendingRest;
};

constexpr int eventListCount = 16;
extern std::array<EventList, eventListCount> eventLists;
extern EventList playbackList;

// The lists start zero-initialised; a sentinel whose links are still null is
// an empty ring, linked to itself by the first operation that touches it.
// The first event of a list, or the sentinel when it is empty.
EventNode* firstEvent(EventList& list);
// True at the sentinel (and for a null link of a never-used list).
bool atEnd(const EventList& list, const EventNode* node);

// Called by compose as its last step: lists 0 to 3 from tracks 0 to 3, list 4
// the merge of lists 1 to 3; lists 0 and 4 flagged for playback. Always
// completes: out of memory, what cannot be allocated is left out (see
// appendScoreNote and mergeEventLists) and every list stays a whole ring.
void buildEventLists();
// Empties the sixteen lists and the playback list, releasing every node,
// and sets every mergeFlag, playFlag and pendingRest to 0.
void resetEventLists();
// Both appends add at the tail and give the new node, or null when its node
// or its data could not be allocated; nothing is linked or kept then.
EventNode* appendProgramChange(EventList& list, std::uint8_t channel, std::uint8_t program);
EventNode* appendNoteEvent(std::uint32_t delta, std::uint8_t channel, EventList& list, std::uint8_t key,
                           std::uint8_t velocity);
// One ScoreNote: a rest adds to the list's pendingRest; a sounding note
// appends its note-on (delta pendingRest) and note-off (delta duration).
// A note whose two events cannot both be allocated is dropped whole and its
// time kept as rest, so a list never holds a note-on without its note-off.
// Returns 1.
std::int32_t appendScoreNote(std::uint8_t channel, EventList& list, std::uint8_t pitch, std::int32_t duration,
                             std::uint8_t velocity);
// appendScoreNote for count notes in order; the cadence flag is not used.
// Returns 1.
std::int32_t appendTrack(std::uint8_t channel, EventList& list, const ScoreNote* notes, std::int32_t count);
// Unlinks and releases every node with its data; the list stays usable.
// Returns 1.
std::int32_t clearEventList(EventList& list);
// Merges, by time, the lists of eventLists whose mergeFlag is set into the
// destination; the sources keep their nodes and deltas. Events of one
// instant stand in list-index order, except that a note-off comes before a
// note-on of the same channel and key at that instant (the voices share a
// channel, and the note-off must end the old note, not the new one). Out of
// memory the destination is left empty rather than holding part of a piece.
// An event of an unknown kind is not copied.
void mergeEventLists(EventList& destination);
// The merge that both of the above run: flag selects the sources;
// onBadKind, when not null, is called for each event of an unknown kind
// (which is never copied).
void mergeFlaggedLists(EventList& destination, std::int32_t EventList::*flag, void (*onBadKind)());
// Called by play, every time playback starts: merges lists 0 and 4 into the
// playback list. An event of an unknown kind is reported ("ERROR: bad event
// type", not fatal) and left out, the events after it keeping their times.
// Returns 1.
std::int32_t buildPlaybackList();

// ---- instrument names ----

extern const std::array<const char*, 128> instrumentNames;

// The program number (0..127) of a name of the table. Called by the Settings
// at start-up. A name not in the table is fatal:
// "error instrument name %s\n".
std::int32_t programForInstrument(const char* name);
