// The steady clock as the MIDI room reads it, private to the room: every
// stamp, deadline and sleep of the outputs is in nanoseconds on this clock.
#pragma once

#include <time.h>

#include <cstdint>

// Now on the steady clock, in ns since its epoch.
std::int64_t steadyNowNs();

// The same moment as a timespec of CLOCK_MONOTONIC, which is the steady
// clock of libstdc++ on Linux.
timespec monotonicTimespec(std::int64_t ns);

// Sleeps until the moment ns; a signal does not cut the sleep short.
void sleepUntilNs(std::int64_t ns);
