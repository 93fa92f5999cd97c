#include "sequencer/playback_probe.h"

#include <array>
#include <chrono>

#include "sequencer/playback.h"

// Written by play on the user-interface thread before it sets the first
// event, then only by the timer thread; the timer layer's lock orders the two.
static std::array<ChainEventTiming, chainTimingCapacity> timings{};
static std::int32_t askedCount = 0;
static std::int32_t firedCount = 0;

static std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static void beginChainTiming()
{
    askedCount = 0;
    firedCount = 0;
}

static void noteEventAsked(UINT delayMs)
{
    if (askedCount >= chainTimingCapacity) return;
    timings[static_cast<std::size_t>(askedCount)] = {steadyNs() + static_cast<std::int64_t>(delayMs) * 1000000, 0};
    ++askedCount;
}

// One event is pending at a time, so the event that fires is the one asked
// for last.
static void noteEventFired()
{
    const std::int64_t now = steadyNs();
    if (firedCount >= askedCount) return;
    timings[static_cast<std::size_t>(askedCount - 1)].firedNs = now;
    firedCount = askedCount;
}

// A program that reads the timings (and so links this file) has the chain
// observed from its start, before any chain can run.
static constexpr ChainObserver probe{beginChainTiming, noteEventAsked, noteEventFired};
[[maybe_unused]] static const bool probeInstalled = (chainObserver = &probe, true);

std::int32_t chainTimingCount()
{
    return askedCount;
}

ChainEventTiming chainTimingAt(std::int32_t index)
{
    if (index < 0 || index >= askedCount) return {0, 0};
    return timings[static_cast<std::size_t>(index)];
}
