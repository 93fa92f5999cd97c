#include "events/events.h"

#include <algorithm>
#include <new>

// Owned by the user-interface thread, which alone builds, reads and empties
// them; the playback chain (sequencer/) sends from a copy of its own.
std::array<EventList, eventListCount> eventLists{};
EventList playbackList{};

// The globals are zero at start, so a sentinel may still have null links:
// that is an empty ring, and the first operation on the list closes it on
// itself. Everything that walks or changes a list goes through here.
static EventNode* sentinel(EventList& list)
{
    if (list.head.next == nullptr || list.head.prev == nullptr) {
        list.head.next = &list.head;
        list.head.prev = &list.head;
    }
    return &list.head;
}

EventNode* firstEvent(EventList& list)
{
    return sentinel(list)->next;
}

bool atEnd(const EventList& list, const EventNode* node)
{
    return node == &list.head || node == nullptr;
}

static void releaseNode(EventNode* node)
{
    delete[] node->data;
    delete node;
}

// Node and buffer are both allocated before anything is linked, so a failed
// allocation leaves the list exactly as it was and leaks nothing.
static EventNode* appendEvent(EventList& list, std::int32_t kind, std::uint32_t delta, std::uint8_t channel,
                              const std::uint8_t* bytes, int byteCount)
{
    auto* node = new (std::nothrow) EventNode{};
    if (node == nullptr) return nullptr;
    node->data = new (std::nothrow) std::uint8_t[byteCount];
    if (node->data == nullptr) {
        delete node;
        return nullptr;
    }
    std::copy(bytes, bytes + byteCount, node->data);
    node->delta = delta;
    node->workDelta = delta;
    node->kind = kind;
    node->channel = channel;

    EventNode* head = sentinel(list);
    node->next = head;
    node->prev = head->prev;
    head->prev->next = node;
    head->prev = node;
    return node;
}

EventNode* appendProgramChange(EventList& list, std::uint8_t channel, std::uint8_t program)
{
    const std::uint8_t bytes[1] = {program};
    return appendEvent(list, ProgramChange, 0, channel, bytes, 1);
}

EventNode* appendNoteEvent(std::uint32_t delta, std::uint8_t channel, EventList& list, std::uint8_t key,
                           std::uint8_t velocity)
{
    const std::uint8_t bytes[2] = {key, velocity};
    return appendEvent(list, Note, delta, channel, bytes, 2);
}

static void unlinkNode(EventNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    releaseNode(node);
}

std::int32_t clearEventList(EventList& list)
{
    EventNode* head = sentinel(list);
    while (head->next != head) unlinkNode(head->next);
    return 1;
}

static void resetEventList(EventList& list)
{
    clearEventList(list);
    list.mergeFlag = 0;
    list.playFlag = 0;
    list.pendingRest = 0;
}

void resetEventLists()
{
    for (EventList& list : eventLists) resetEventList(list);
    resetEventList(playbackList);
}

// Out of memory, a note is dropped whole: a note-on without its note-off
// would hang on the synthesiser until the device closes. Its duration joins
// the pending rest, so every later event still sounds at its own time.
std::int32_t appendScoreNote(std::uint8_t channel, EventList& list, std::uint8_t pitch, std::int32_t duration,
                             std::uint8_t velocity)
{
    if (pitch == 0) {
        list.pendingRest += duration;
        return 1;
    }
    EventNode* noteOn =
        appendNoteEvent(static_cast<std::uint32_t>(list.pendingRest), channel, list, pitch, velocity);
    if (noteOn == nullptr) {
        list.pendingRest += duration;
        return 1;
    }
    if (appendNoteEvent(static_cast<std::uint32_t>(duration), channel, list, pitch, 0) == nullptr) {
        unlinkNode(noteOn);
        list.pendingRest += duration;
        return 1;
    }
    list.pendingRest = 0;
    return 1;
}

std::int32_t appendTrack(std::uint8_t channel, EventList& list, const ScoreNote* notes, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        appendScoreNote(channel, list, notes[i].pitch, notes[i].duration, notes[i].velocity);
    }
    return 1;
}

// Out of memory, a program change that cannot be appended is left out (the
// channel keeps the program it had) and the notes still follow; building
// always completes, every list stays a whole ring, and compose goes on.
void buildEventLists()
{
    resetEventLists();
    for (int t = 0; t < trackCount; ++t) {
        const std::uint8_t channel = t == 0 ? 0 : 1;
        const std::int32_t program = t == 0 ? composition.melodyProgram : composition.accompanimentProgram;
        const Track& track = composition.tracks[t];
        // A count beyond the track's room would read past it; nothing
        // composed comes near the bound.
        const std::int32_t count = std::clamp(track.noteCount, 0, trackCapacity);
        appendProgramChange(eventLists[t], channel, static_cast<std::uint8_t>(program & 0xFF));
        appendTrack(channel, eventLists[t], track.notes.data(), count);
    }
    eventLists[0].mergeFlag = 0;
    for (int t = 1; t <= 3; ++t) eventLists[t].mergeFlag = 1;
    mergeEventLists(eventLists[4]);
    eventLists[0].playFlag = 1;
    for (int t = 1; t <= 3; ++t) eventLists[t].playFlag = 0;
    eventLists[4].playFlag = 1;
}

void mergeEventLists(EventList& destination)
{
    mergeFlaggedLists(destination, &EventList::mergeFlag, nullptr);
}
