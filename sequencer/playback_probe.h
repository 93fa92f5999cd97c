// The chain's own account of its timing, for the timing tests and the
// benchmark (library velorin_sequencer_testing, never the program): for each
// event it sets, the moment it asked for (the steady clock just before
// timeSetEvent, plus the delay), and when the event's callback began. A fixed
// table, so keeping it neither allocates nor waits; play empties it. Read it
// once playbackChainLive() has returned 0. A program that calls these two
// has every chain observed from its start.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ChainEventTiming {
    std::int64_t askedNs;   // steady clock, nanoseconds
    std::int64_t firedNs;   // 0: the event never fired (cancelled, or the table was full)
};

constexpr std::int32_t chainTimingCapacity = 8192;

std::int32_t chainTimingCount();
ChainEventTiming chainTimingAt(std::int32_t index);
