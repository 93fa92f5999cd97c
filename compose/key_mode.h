// Key and mode: the piece is composed in C major and moved, as the last
// stage, into the chosen key and mode.
#pragma once

#include <cstdint>

#include "core/core.h"

// Called by buildScore last, once all four tracks are complete: in minor,
// maps every sounding pitch into A natural minor and raises F and G of the
// final cadences; then, in both modes, transposes by the key's offset. Runs
// once per piece (the change is in place). Fatal "Error: 3007" for a
// minor-mode pitch outside the nineteen C-major pitches 48 to 79.
void applyKeyAndMode(Composition& piece);

// The pitch at the same place of the A natural minor scale.
std::int32_t toNaturalMinor(std::int32_t pitch);

// Adds the offset, modulo 256, to every sounding pitch of tracks 0 to 3.
void transposeTracks(Composition& piece, std::int32_t offset);
