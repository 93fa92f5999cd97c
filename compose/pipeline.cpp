#include "compose/compose.h"
#include "compose/pipeline.h"
#include "events/events.h"

// Kept alone in its file: the stages link without the event lists.
std::int32_t compose(std::int32_t keyPosition, std::int32_t mode, std::int32_t style, std::int32_t melodyProgram,
                     std::int32_t accompanimentProgram)
{
    composeScore(keyPosition, mode, style, melodyProgram, accompanimentProgram);
    buildEventLists();
    return 0;
}
