// The composition engine's door.
#pragma once

#include <cstdint>

#include "compose/score.h"

// Called by the Compose command with the Settings' choices (the key position
// already turned into a signature by keySignatureFor). Draws a new piece into
// the Composition and has the event lists built; returns 0 when done. An
// internal inconsistency ends the program inside it.
std::int32_t compose(std::int32_t keyPosition, std::int32_t mode, std::int32_t style,
                     std::int32_t melodyProgram, std::int32_t accompanimentProgram);

// The key signature that Compose passes for a tonic position (-7..7, the
// major key's signature) and a mode (0 major, 1 minor).
std::int32_t keySignatureFor(std::int32_t tonicPosition, std::int32_t mode);

// compose seeds its generator from the calendar time in seconds. Tests and
// the score tool fix the seconds used instead; the program never calls these.
void fixSeedSeconds(long long seconds);
void useClockForSeed();
