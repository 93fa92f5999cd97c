// Reading event lists back in tests: the events as plain values with their
// absolute times, and a check that a list is a whole ring.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequencer/sequencer.h"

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

// Empty unless a note-on is followed, at the same instant, by a note-off of
// its channel and key: a synthesiser would silence the note as it starts.
std::string cutNoteFault(const std::vector<WalkedEvent>& events);

// What merging the given lists of eventLists must give: their events by
// absolute time, ties in list-index order and then in each list's order,
// except that a note-off goes just before the first note-on of its channel
// and key at the same instant; each event carries the distance from the
// event before it.
std::vector<WalkedEvent> expectedMerge(const std::vector<int>& sources);

// Tracks 0 to 3 of the Composition as an engine might leave them: random
// sounding notes and rests of the three allowed lengths, the same for the
// same seed; melody program 73, accompaniment program 280 (24 in its low 8
// bits, the part a program change carries).
void fillRandomTracks(unsigned seed);
