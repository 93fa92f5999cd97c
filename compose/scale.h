// The twelve C-major pitches from middle C up to the G an octave and a fifth
// above, which the melody and its harmony are written in.
#pragma once

#include <array>
#include <cstdint>

// Scale step 0 to 11, in rising order.
constexpr std::array<std::int32_t, 12> ScalePitches = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79};

// The step of a pitch among ScalePitches, or -1 for any other value (a
// rest, a sharp or flat, anything below 60 or above 79).
std::int32_t scaleStep(std::int32_t pitch);

// 1 exactly for the twelve ScalePitches, else 0.
std::int32_t isScalePitch(std::int32_t pitch);
