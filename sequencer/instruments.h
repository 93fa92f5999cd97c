// General MIDI instrument names and their program numbers.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<const char*, 128> instrumentNames;

// The program number (0..127) of a name of the table. Called by the Settings
// at start-up. A name not in the table is fatal:
// "error instrument name %s\n".
std::int32_t programForInstrument(const char* name);
