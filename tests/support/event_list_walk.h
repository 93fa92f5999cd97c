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
