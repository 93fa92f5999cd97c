/*
 * Turns the sequencer's linked event lists into plain values and judges those values, with an
 * empty string meaning no fault. walkEvents follows the next links without checking them, so a
 * list that may be broken goes through ringFault first. pairingFault and cutNoteFault see only the
 * walked values and take them in the order given. expectedMerge works out a merge from the global
 * eventLists by sorting absolute times, and fillRandomTracks writes its notes into the global
 * composition.
 */
#include "tests/support/event_list_walk.h"

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "core/core.h"

std::vector<WalkedEvent> walkEvents(EventList& list)
{
    std::vector<WalkedEvent> events;
    std::int64_t time = 0;
    for (EventNode* node = firstEvent(list); !atEnd(list, node); node = node->next) {
        time += node->delta;
        // data[1] is read for a note only; the -1 given to other kinds cannot be mistaken for a
        // velocity, 0 included.
        const bool note = node->kind == Note;
        events.push_back({node->delta, time, node->kind, node->channel, node->data[0], note ? node->data[1] : -1});
    }
    return events;
}

std::string ringFault(EventList& list)
{
    EventNode* head = &list.head;
    if (head->next == nullptr && head->prev == nullptr) return {};  // never used: empty
    if (head->next == nullptr || head->prev == nullptr) return "sentinel half linked";
    std::vector<EventNode*> forward;
    for (EventNode* node = head->next; node != head; node = node->next) {
        if (node == nullptr) return "null link going forward";
        // Checked before the walk moves on, so a null link ends in a message. On the last node
        // this also proves that head->prev is that node.
        if (node->next == nullptr || node->next->prev != node) return "next->prev is not the node";
        if (node->data == nullptr) return "node without data";
        forward.push_back(node);
        // A ring that leads back to its first node instead of the head can pass the checks above
        // and would be walked for ever. A list of more than 100000 nodes is reported as a fault
        // too.
        if (forward.size() > 100000) return "ring does not close";
    }
    std::size_t back = forward.size();
    // Compares against the forward walk from its end: for nodes a, b it expects b, then a, then
    // the head. This also covers the first node's prev, which the forward walk does not look at.
    for (EventNode* node = head->prev; node != head; node = node->prev) {
        if (node == nullptr || back == 0 || forward[--back] != node) return "backward walk differs";
    }
    if (back != 0) return "backward walk is shorter";
    return {};
}

std::string pairingFault(const std::vector<WalkedEvent>& events)
{
    std::map<std::pair<int, int>, int> sounding;
    for (const WalkedEvent& event : events) {
        if (event.kind != Note) continue;
        // A new channel and key starts at 0. Notes of one key may overlap: two note-ons bring the
        // count to 2 and need two note-offs.
        int& count = sounding[{event.channel, event.byte0}];
        if (event.byte1 > 0) {
            ++count;
        } else if (count == 0) {
            return "note-off without a note: " + describe(event);
        } else {
            --count;
        }
    }
    // The map is ordered by channel and then key, so the fault named is the lowest such pair and
    // not the earliest note.
    for (const auto& [key, count] : sounding) {
        if (count != 0) {
            return "note-on never ended: channel " + std::to_string(key.first) + " key " + std::to_string(key.second);
        }
    }
    return {};
}

std::string describe(const WalkedEvent& event)
{
    return "{delta " + std::to_string(event.delta) + ", time " + std::to_string(event.time) + ", kind " +
           std::to_string(event.kind) + ", channel " + std::to_string(event.channel) + ", " +
           std::to_string(event.byte0) + ", " + std::to_string(event.byte1) + "}";
}

// Within one instant, a note-off goes just before the first note-on of its
// channel and key, so that it ends the older note and not the new one.
static void noteOffsBeforeTheirKeysStart(std::vector<WalkedEvent>& events)
{
    std::size_t begin = 0;
    while (begin < events.size()) {
        // Events of one time must be adjacent; begin to end, end excluded, is one such group.
        std::size_t end = begin;
        while (end < events.size() && events[end].time == events[begin].time) ++end;
        for (std::size_t i = begin; i < end; ++i) {
            // A copy, because the erase below would leave a reference pointing at another event.
            const WalkedEvent off = events[i];
            if (off.kind != Note || off.byte1 != 0) continue;
            for (std::size_t j = begin; j < i; ++j) {
                const WalkedEvent& on = events[j];
                if (on.kind == Note && on.byte1 != 0 && on.channel == off.channel && on.byte0 == off.byte0) {
                    // Within an instant, on 60, on 64, off 60 becomes off 60, on 60, on 64. As j
                    // lies before i, the erase does not shift j; the group keeps its size, so end
                    // still holds, and the next i is the next event not yet looked at.
                    events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
                    events.insert(events.begin() + static_cast<std::ptrdiff_t>(j), off);
                    break;
                }
            }
        }
        begin = end;
    }
}

std::vector<WalkedEvent> expectedMerge(const std::vector<int>& sources)
{
    struct Placed {
        WalkedEvent event;
        int list;
    };
    std::vector<Placed> placed;
    for (int index : sources) {
        for (const WalkedEvent& event : walkEvents(eventLists[index])) placed.push_back({event, index});
    }
    // Stable, so that events of one list at one time keep their order. The list index decides
    // other ties, so sources {4, 0} merge like {0, 4}.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& x, const Placed& y) {
        if (x.event.time != y.event.time) return x.event.time < y.event.time;
        return x.list < y.list;
    });
    std::vector<WalkedEvent> merged;
    for (const Placed& p : placed) merged.push_back(p.event);
    noteOffsBeforeTheirKeysStart(merged);
    // The deltas of the source lists no longer fit, so they are made anew after the last
    // reordering: times 0, 192, 192, 384 give 0, 192, 0, 192. The times never fall, so no
    // difference is negative.
    std::int64_t previous = 0;
    for (WalkedEvent& event : merged) {
        event.delta = static_cast<std::uint32_t>(event.time - previous);
        previous = event.time;
    }
    return merged;
}

std::string cutNoteFault(const std::vector<WalkedEvent>& events)
{
    for (std::size_t i = 0; i < events.size(); ++i) {
        const WalkedEvent& on = events[i];
        if (on.kind != Note || on.byte1 == 0) continue;
        // Stops at the first event of another time, so the events must be in time order.
        for (std::size_t j = i + 1; j < events.size() && events[j].time == on.time; ++j) {
            const WalkedEvent& off = events[j];
            if (off.kind == Note && off.byte1 == 0 && off.channel == on.channel && off.byte0 == on.byte0) {
                return "note cut at its start: " + describe(on);
            }
        }
    }
    return {};
}

void fillRandomTracks(unsigned seed)
{
    // The C++ standard fixes the numbers mt19937 yields but not those of its distributions, so
    // plain remainders are used to keep a seed's tracks the same with every library.
    std::mt19937 draw(seed);
    constexpr std::int32_t lengths[] = {192, 384, 768};
    for (int t = 0; t < trackCount; ++t) {
        Track& track = composition.tracks[t];
        track.noteCount = static_cast<std::int32_t>(draw() % 60);
        for (std::int32_t i = 0; i < track.noteCount; ++i) {
            const bool rest = draw() % 4 == 0;
            // About one note in four is a rest, marked by pitch 0; the others lie from 40 to 89.
            const auto pitch = static_cast<std::uint8_t>(rest ? 0 : 40 + draw() % 50);
            track.notes[i] = {pitch, lengths[draw() % 3], static_cast<std::uint8_t>(t == 0 ? 127 : 96), 0};
        }
    }
    composition.melodyProgram = 73;
    composition.accompanimentProgram = 24 + 256;
}
