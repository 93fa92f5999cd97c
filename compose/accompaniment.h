// The three accompaniment voices, tracks 1 to 3, written from the ChordGrid
// in one of three styles, one slot at a time: slot n is note n of each voice.
#pragma once

#include <array>
#include <cstdint>

#include "core/core.h"

// The Composition's style value. ORDER STYLE: the rows of the style table in
// accompaniment.cpp and the Style dialog's choices follow these numbers.
enum AccompanimentStyle : std::int32_t { Simple = 0, RootChord = 1, BrokenChord = 2 };

// Semitones above C of the root, third and fifth of chord degree d, at row
// d - 1.
constexpr std::array<std::array<std::int32_t, 3>, 7> chordToneOffsets = {{
    {0, 4, 7},     // 1 C E G
    {2, 5, 9},     // 2 D F A
    {4, 7, 11},    // 3 E G B
    {5, 9, 12},    // 4 F A C
    {7, 11, 14},   // 5 G B D
    {9, 12, 16},   // 6 A C E
    {11, 14, 17},  // 7 B D F
}};

constexpr std::uint8_t accompanimentVelocity = 96;

// Called by buildScore after harmonise: the writer of the Composition's
// style. A style outside the three writes empty voices.
void writeAccompaniment(Composition& piece);

// Each writes tracks 1 to 3 from note 0 for measures 0 to measureCount - 1
// and sets the three note counts. A chord degree outside 1 to 7 in a slot
// they read is fatal, with the style's message.
void writeSimple(Composition& piece);
void writeRootChord(Composition& piece);
void writeBrokenChord(Composition& piece);
