// Harmonisation: one chord degree (1 to 7, the triads of C major) for every
// beat, written into the ChordGrid that the accompaniment reads.
#pragma once

#include <cstdint>

#include "core/core.h"

// Called by buildScore after the melody track: writes beats 0 to 3 of rows
// 0 to measureCount - 1. Free measures are harmonised from their beat
// pitches, the other kinds by copying the chords their Measures carry;
// fatal "Error: 1010" for any other kind.
void harmonise(Composition& piece);

// Copies the four stored chord degrees of position m's Measure into row m.
void copyChordDegrees(Composition& piece, std::int32_t m);

// Row m from the beat pitches of position m's Measure; fatal "Error 1001"
// for a beat pitch outside the twelve scale pitches.
void deriveChordDegrees(Composition& piece, std::int32_t m);
