#include <array>

#include "sequencer/event_lists.h"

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
static bool copyEvent(EventList& destination, const EventNode& event, std::uint32_t delta)
{
    EventNode* copy = event.kind == ProgramChange
                          ? appendProgramChange(destination, event.channel, event.data[0])
                          : appendNoteEvent(0, event.channel, destination, event.data[0], event.data[1]);
    if (copy == nullptr) return false;
    copy->delta = delta;
    copy->workDelta = delta;
    return true;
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
        for (int i = 0; i < eventListCount; ++i) {
            EventList& list = eventLists[i];
            if (list.*flag == 0 || atEnd(list, cursor[i])) continue;
            if (cursor[i]->workDelta != step) {
                cursor[i]->workDelta -= step;
                continue;
            }
            do {
                const EventNode& event = *cursor[i];
                if (!knownKind(event)) {
                    if (onBadKind != nullptr) onBadKind();
                } else if (!copyEvent(destination, event, carry)) {
                    clearEventList(destination);
                    return;
                } else {
                    carry = 0;
                }
                cursor[i] = cursor[i]->next;
            } while (!atEnd(list, cursor[i]) && cursor[i]->workDelta == 0);
        }
    }
}
