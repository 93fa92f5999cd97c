#include "core/random_source.h"

#include <ctime>

#include "core/core.h"

GeneratorScript generatorScript{};
std::int64_t generatorValuesYielded = 0;

namespace {

// A 64-bit linear congruential generator read from its top bits, which are
// the well-mixed ones; the seed goes through one splitmix step so that
// neighbouring seconds start far apart.
std::uint64_t generatorState = 0;
constexpr std::uint64_t multiplier = 6364136223846793005ULL;
constexpr std::uint64_t increment = 1442695040888963407ULL;

bool secondsFixed = false;
long long fixedSeconds = 0;

std::uint64_t mixSeed(std::uint64_t seed)
{
    seed += 0x9E3779B97F4A7C15ULL;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ULL;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBULL;
    return seed ^ (seed >> 31);
}

}  // namespace

void fixSeedSeconds(long long seconds)
{
    secondsFixed = true;
    fixedSeconds = seconds;
}

void useClockForSeed() { secondsFixed = false; }

void seedGenerator()
{
    const long long seconds = secondsFixed ? fixedSeconds : static_cast<long long>(std::time(nullptr));
    generatorState = mixSeed(static_cast<std::uint64_t>(seconds));
}

std::int32_t nextGeneratorValue()
{
    ++generatorValuesYielded;
    GeneratorScript& script = generatorScript;
    if (script.length > 0) {
        const std::int32_t value = script.values[static_cast<std::size_t>(script.next)];
        script.next = (script.next + 1) % script.length;
        return value;
    }
    generatorState = generatorState * multiplier + increment;
    return static_cast<std::int32_t>(generatorState >> 49);  // 15 bits: 0..32767
}
