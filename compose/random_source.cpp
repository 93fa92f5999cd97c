/*
 * Yields the numbers behind random draws, from a seeded 64-bit state or, while a script is set,
 * from a stored list. Both routes pass through nextGeneratorValue, which counts each call. Seeding
 * replaces only the state: a script and the count carry on across it.
 */
#include "compose/random_source.h"

#include <array>
#include <ctime>

#include "compose/compose.h"

namespace {

// A 64-bit linear congruential generator read from its top bits, which are
// the well-mixed ones; the seed goes through one splitmix step so that
// neighbouring seconds start far apart.
std::uint64_t generatorState = 0;
// An odd increment and a multiplier one above a multiple of 4 take the state through all 2^64
// values before it repeats.
constexpr std::uint64_t multiplier = 6364136223846793005ULL;
constexpr std::uint64_t increment = 1442695040888963407ULL;

bool secondsFixed = false;
long long fixedSeconds = 0;

std::int64_t valuesTaken = 0;

constexpr int scriptCapacity = 512;
std::array<std::int32_t, scriptCapacity> script{};
std::int32_t scriptLength = 0;
std::int32_t scriptNext = 0;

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
    ++valuesTaken;
    // A script leaves the state unmoved, so ending it resumes the seeded sequence where it
    // stopped.
    if (scriptLength > 0) {
        const std::int32_t value = script[scriptNext];
        scriptNext = (scriptNext + 1) % scriptLength;
        return value;
    }
    generatorState = generatorState * multiplier + increment;
    return static_cast<std::int32_t>(generatorState >> 49);  // 15 bits: 0..32767
}

std::int64_t generatorValuesTaken() { return valuesTaken; }

void scriptGeneratorForTest(const std::int32_t* values, std::int32_t count)
{
    if (count > scriptCapacity) count = scriptCapacity;
    // A null array ends the script, whatever the count.
    if (count < 0 || values == nullptr) count = 0;
    for (std::int32_t i = 0; i < count; ++i) script[i] = values[i];
    scriptLength = count;
    scriptNext = 0;
}
