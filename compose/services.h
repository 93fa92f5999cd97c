// Services every stage of the engine uses, and the error report that the
// whole program uses for its internal inconsistencies.
#pragma once

#include <array>
#include <cstdint>

// A uniform draw in 0..n-1 from one generator value (0..32767); n of 0 or
// less is fatal ("Error: 4000").
std::int32_t randomBelow(std::int32_t n);

// One of the values before the closing -1, each equally likely; at most 19.
std::int32_t pickOne(std::int32_t first, ...);

// Shows the message in an error box captioned "Velorin"; when fatal is not
// 0, ends the process at once with exit status 0 once it is dismissed.
void reportError(const char* message, std::int32_t fatal);

// Where a message with a number is formatted before it is reported.
extern std::array<char, 128> messageBuffer;
