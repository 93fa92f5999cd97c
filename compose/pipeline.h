// The stages of compose, in the order it runs them.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr std::uint8_t melodyVelocity = 127;

// Rewrites CandidatePitches: 60 to 67 in rising order.
void buildCandidatePitches();

// compose's steps before the event lists: seeds the generator, rebuilds
// CandidatePitches, stores the arguments, sets previousPitch to -1 and
// builds the score. The score tool and the tests call it directly.
void composeScore(std::int32_t keyPosition, std::int32_t mode, std::int32_t style, std::int32_t melodyProgram,
                  std::int32_t accompanimentProgram);

// The stages from the phrase plan to the key and mode, in order.
void buildScore(Composition& piece);

// Track 0: the Measures in measureOrder, concatenated, every note at
// velocity 127 and flagged as a cadence note in final-cadence measures.
void writeMelodyTrack(Composition& piece);
