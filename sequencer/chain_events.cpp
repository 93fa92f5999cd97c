#include <array>
#include <new>

#include "sequencer/playback.h"

// The table lives for the whole run and only grows, to the largest piece
// played: a piece played again reuses it, so repeated plays neither
// allocate nor leak. It is never freed: at the program's end a stopped
// callback may still be reading it.
ChainEvent* chainEvents = nullptr;
std::int32_t chainEventCount = 0;
static std::size_t chainCapacity = 0;

namespace {

struct MessageMapping {
    std::int32_t status;
    std::int32_t carriesSecondByte;   // else the second data byte is 0
};

// status  second byte from data[1]     ORDER EventKind
constexpr std::array<MessageMapping, 2> messageMappings{{
    {0x90, 1},   // Note: a note-on, velocity 0 ends the note
    {0xC0, 0},   // ProgramChange
}};
static_assert(messageMappings.size() == ProgramChange + 1);

}  // namespace

static std::size_t playbackListLength()
{
    std::size_t length = 0;
    for (const EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) ++length;
    return length;
}

static std::int32_t makeRoom(std::size_t length)
{
    if (length <= chainCapacity) return 1;
    auto* grown = new (std::nothrow) ChainEvent[length];
    if (grown == nullptr) return 0;
    delete[] chainEvents;
    chainEvents = grown;
    chainCapacity = length;
    return 1;
}

// Only the two kinds are ever built; anything else is left out, its
// distance handed on to the next event, as the merge that built the
// playback list would have done.
std::int32_t copyPlaybackListForChain()
{
    chainEventCount = 0;
    if (makeRoom(playbackListLength()) == 0) return 0;
    std::uint32_t carried = 0;
    for (const EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) {
        carried += node->delta;
        if (node->kind < 0 || node->kind >= static_cast<std::int32_t>(messageMappings.size())) continue;
        const MessageMapping& mapping = messageMappings[static_cast<std::size_t>(node->kind)];
        chainEvents[chainEventCount++] = {carried, static_cast<std::uint8_t>(mapping.status), node->channel,
                                          node->data[0], mapping.carriesSecondByte != 0 ? node->data[1] : BYTE{0}};
        carried = 0;
    }
    return 1;
}
