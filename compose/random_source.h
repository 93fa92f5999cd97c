// The pseudo-random generator behind randomBelow: values 0..32767, reseeded
// by compose from the calendar time in whole seconds.
#pragma once

#include <cstdint>

// Called by compose at its start: seeds from the clock, or from the seconds
// that fixSeedSeconds set.
void seedGenerator();

// The next generator value, 0..32767. Only randomBelow calls it.
std::int32_t nextGeneratorValue();

// How many values the generator has yielded since the program started.
std::int64_t generatorValuesTaken();

// For tests only: while a script is set, the generator yields its values in
// order, starting over after the last. count 0 ends the script. At most 512
// values are kept (copied, so the caller's array need not outlive the call).
void scriptGeneratorForTest(const std::int32_t* values, std::int32_t count);
