#include <array>

#include "events/events.h"

// A merge by time of the flagged lists into copies. Each pass finds the
// nearest instant (step) among the cursors, then walks the sixteen lists in
// index order: a cursor at that instant has its event and every event that
// follows it at delta 0 copied, the others come step nearer. So events of
// one instant stand in list-index order, and within a list in its order.
//
// The distance of an instant travels in `carry` until a copy takes it: the
// first copy of a pass carries the step, the rest 0. An event that is not
// copied (an unknown kind) hands the distance on to the next copy, so the
// copies that follow keep their times.
//
// One departure from list-index order: the accompaniment voices share a
// channel, so when one voice ends a key at the instant another (of a lower
// list index) starts it, the note-off would follow the note-on and silence
// the new note at once. Such a note-off is copied just before the first
// note-on of its channel and key in the same instant. No note starts and
// ends at one instant (no duration is 0), so it can only end an older note.
//
// Out of memory the merge gives up and empties the destination: a partial
// merge could hold a note-on whose note-off was never copied, a note that
// would sound until the device closes. An empty list is well-formed, and
// playing it ends at once.

static bool knownKind(const EventNode& event)
{
    return event.kind == Note || event.kind == ProgramChange;
}

// A program change is appended with delta 0 like every other; the instant's
// distance is set on the copy afterwards, since it, too, can open an instant.
static EventNode* copyEvent(EventList& destination, const EventNode& event, std::uint32_t delta)
{
    EventNode* copy = event.kind == ProgramChange
                          ? appendProgramChange(destination, event.channel, event.data[0])
                          : appendNoteEvent(0, event.channel, destination, event.data[0], event.data[1]);
    if (copy == nullptr) return nullptr;
    copy->delta = delta;
    copy->workDelta = delta;
    return copy;
}

static bool startsKeyOf(const EventNode& node, const EventNode& noteOff)
{
    return node.kind == Note && node.data[1] != 0 && node.channel == noteOff.channel &&
           node.data[0] == noteOff.data[0];
}

// Moves a note-off just copied to the tail ahead of the first note-on of its
// key in the instant that begins at instantStart; returns the instant's
// first node afterwards, which carries the instant's distance.
static EventNode* placeNoteOff(EventNode* instantStart, EventNode* noteOff)
{
    EventNode* on = instantStart;
    while (on != noteOff && !startsKeyOf(*on, *noteOff)) on = on->next;
    if (on == noteOff) return instantStart;
    noteOff->prev->next = noteOff->next;
    noteOff->next->prev = noteOff->prev;
    noteOff->next = on;
    noteOff->prev = on->prev;
    on->prev->next = noteOff;
    on->prev = noteOff;
    if (on != instantStart) return instantStart;
    noteOff->delta = on->delta;
    noteOff->workDelta = on->delta;
    on->delta = 0;
    on->workDelta = 0;
    return noteOff;
}

void mergeFlaggedLists(EventList& destination, std::int32_t EventList::*flag, void (*onBadKind)())
{
    clearEventList(destination);
    std::array<EventNode*, eventListCount> cursor{};
    for (int i = 0; i < eventListCount; ++i) {
        EventList& list = eventLists[i];
        cursor[i] = firstEvent(list);
        if (list.*flag == 0) continue;
        for (EventNode* node = cursor[i]; !atEnd(list, node); node = node->next) node->workDelta = node->delta;
    }

    std::uint32_t carry = 0;
    for (;;) {
        bool found = false;
        std::uint32_t step = 0;
        for (int i = 0; i < eventListCount; ++i) {
            if (eventLists[i].*flag == 0 || atEnd(eventLists[i], cursor[i])) continue;
            if (!found || cursor[i]->workDelta < step) step = cursor[i]->workDelta;
            found = true;
        }
        if (!found) return;

        carry += step;
        EventNode* instantStart = nullptr;
        for (int i = 0; i < eventListCount; ++i) {
            EventList& list = eventLists[i];
            if (list.*flag == 0 || atEnd(list, cursor[i])) continue;
            if (cursor[i]->workDelta != step) {
                cursor[i]->workDelta -= step;
                continue;
            }
            do {
                const EventNode& event = *cursor[i];
                EventNode* copy = nullptr;
                if (!knownKind(event)) {
                    if (onBadKind != nullptr) onBadKind();
                } else if ((copy = copyEvent(destination, event, carry)) == nullptr) {
                    clearEventList(destination);
                    return;
                } else {
                    carry = 0;
                    if (instantStart == nullptr) instantStart = copy;
                    if (copy->kind == Note && copy->data[1] == 0) instantStart = placeNoteOff(instantStart, copy);
                }
                cursor[i] = cursor[i]->next;
            } while (!atEnd(list, cursor[i]) && cursor[i]->workDelta == 0);
        }
    }
}
