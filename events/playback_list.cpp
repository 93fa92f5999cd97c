#include "core/core.h"
#include "events/events.h"

// Only the two kinds are ever built, so another kind means a damaged node.
// The report does not end the program: the damaged event is left out, the
// rest of the piece keeps its times (the merge hands the left-out event's
// distance on to the next copy), and the user can still play it or compose
// again. The program keeps no data that ending it would protect.
static void reportBadEventType()
{
    reportError("ERROR: bad event type", 0);
}

std::int32_t buildPlaybackList()
{
    mergeFlaggedLists(playbackList, &EventList::playFlag, reportBadEventType);
    return 1;
}
