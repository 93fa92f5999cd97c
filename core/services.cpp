#include "core/core.h"

#include <cstdarg>

#include "core/random_source.h"

std::array<char, 128> messageBuffer{};

std::int32_t randomBelow(std::int32_t n)
{
    const std::int32_t r = nextGeneratorValue();
    // The product is the 32-bit one: taken unsigned so that a large n wraps
    // instead of overflowing, and then caught by the range test below.
    const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) * static_cast<std::uint32_t>(r));
    const auto result = static_cast<std::int32_t>(product / 32768.0);
    // n of 0 or less always fails here: the result is never below n.
    if (result < 0 || result >= n) reportError("Error: 4000", 1);
    return result;
}

std::int32_t pickOne(std::int32_t first, ...)
{
    constexpr int capacity = 19;
    std::array<std::int32_t, capacity> values{};
    std::int32_t count = 0;
    std::int32_t value = first;
    va_list rest;
    va_start(rest, first);
    // A longer list than 19 is never offered; reading stops there rather
    // than run past the buffer.
    while (value != -1 && count < capacity) {
        values[count++] = value;
        value = va_arg(rest, std::int32_t);
    }
    va_end(rest);
    return values[randomBelow(count)];
}
