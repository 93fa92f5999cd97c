// What the core shows to tests and only to tests (library velorin_core_testing).
#pragma once

#include <cstdint>

#include "core/core.h"
#include "core/random_source.h"   // nextGeneratorValue, which tests draw from directly

// How many values the generator has yielded since the program started.
std::int64_t generatorValuesTaken();

// While a script is set, the generator yields its values in order, starting
// over after the last. count 0 ends the script. At most 512 values are kept
// (copied, so the caller's array need not outlive the call).
void scriptGeneratorForTest(const std::int32_t* values, std::int32_t count);
