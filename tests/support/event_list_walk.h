// Reading event lists back in tests: the events as plain values with their
// absolute times, and a check that a list is a whole ring.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/event_lists.h"

struct WalkedEvent {
    std::uint32_t delta;
    std::int64_t time;  // ticks from the start of the piece
    std::int32_t kind;
    int channel;
    int byte0;
    int byte1;  // -1 for a program change
    bool operator==(const WalkedEvent&) const = default;
};

std::vector<WalkedEvent> walkEvents(EventList& list);

// Empty when the list is a well-formed ring (every next's prev is the node,
// the walk forward and backward meet the same nodes, every node has data);
// otherwise what is wrong.
std::string ringFault(EventList& list);

// Empty when every note-on (velocity > 0) is ended by a later or simultaneous
// note-off (velocity 0) on the same channel and key, and no note-off comes
// without a sounding note; otherwise the first fault.
std::string pairingFault(const std::vector<WalkedEvent>& events);

std::string describe(const WalkedEvent& event);

// What merging the given lists of eventLists must give: their events by
// absolute time, ties in list-index order and then in each list's order,
// each carrying the distance from the event before it.
std::vector<WalkedEvent> expectedMerge(const std::vector<int>& sources);

// Tracks 0 to 3 of the Composition as an engine might leave them: random
// sounding notes and rests of the three allowed lengths, the same for the
// same seed; melody program 73, accompaniment program 280 (24 in its low 8
// bits, the part a program change carries).
void fillRandomTracks(unsigned seed);
