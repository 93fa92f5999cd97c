// The pseudo-random generator behind randomBelow, private to the core:
// values 0..32767, reseeded by compose from the calendar time in whole
// seconds. A test may replace its values by a script of its own
// (core/core_testing.h); the script is kept here so that the generator
// reads it without a call.
#pragma once

#include <array>
#include <cstdint>

// The next generator value, 0..32767. Only randomBelow calls it.
std::int32_t nextGeneratorValue();

constexpr int generatorScriptCapacity = 512;

struct GeneratorScript {
    std::array<std::int32_t, generatorScriptCapacity> values;
    std::int32_t length;   // 0: no script, the generator's own values
    std::int32_t next;
};

extern GeneratorScript generatorScript;
extern std::int64_t generatorValuesYielded;
