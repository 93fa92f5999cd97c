// Drives the composition engine's generator from a test: each Draw names the
// result that randomBelow(range) is to give, and the generator yields the
// lowest value that gives it. The script ends with the guard's lifetime.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

#include "core/core_testing.h"

struct Draw {
    std::int32_t result;
    std::int32_t range;
};

// The lowest generator value r with floor(range * r / 32768) == result.
constexpr std::int32_t generatorValueFor(std::int32_t result, std::int32_t range)
{
    return static_cast<std::int32_t>((static_cast<std::int64_t>(result) * 32768 + range - 1) / range);
}

struct ScriptedDraws {
    explicit ScriptedDraws(std::initializer_list<Draw> draws)
    {
        std::array<std::int32_t, 512> values{};
        std::int32_t count = 0;
        for (const Draw& draw : draws) values[count++] = generatorValueFor(draw.result, draw.range);
        scriptGeneratorForTest(values.data(), count);
    }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;
    ~ScriptedDraws() { scriptGeneratorForTest(nullptr, 0); }
};
