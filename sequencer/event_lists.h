// MIDI event lists: each track of the Composition as a timed list of events,
// the merge of the accompaniment voices, and the playback list that the
// timer walks. All building and merging runs on the user-interface thread;
// the timer thread only reads the finished playback list.
#pragma once

#include <array>
#include <cstdint>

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

// The first event of a list, or the sentinel when it is empty.
EventNode* firstEvent(EventList& list);
bool atEnd(const EventList& list, const EventNode* node);

// Called by compose as its last step: lists 0 to 3 from tracks 0 to 3, list 4
// the merge of lists 1 to 3; lists 0 and 4 flagged for playback.
void buildEventLists();
void resetEventLists();
EventNode* appendProgramChange(EventList& list, std::uint8_t channel, std::uint8_t program);
EventNode* appendNoteEvent(std::uint32_t delta, std::uint8_t channel, EventList& list, std::uint8_t key,
                           std::uint8_t velocity);
std::int32_t clearEventList(EventList& list);
void mergeEventLists(EventList& destination);
// Called by play, every time playback starts: merges lists 0 and 4 into the
// playback list. Returns 1.
std::int32_t buildPlaybackList();
