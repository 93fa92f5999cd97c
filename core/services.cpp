#include "core/core.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/random_source.h"
#include "platform/midi/midi_out.h"
#include "platform/ui/user_interface.h"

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

void reportError(const char* message, std::int32_t fatal)
{
    MessageBoxA(nullptr, message, "Velorin", MB_ICONERROR | MB_OK);
    if (fatal == 0) return;
    // Nothing of the program may run after a fatal report, not even
    // destructors or atexit handlers; only what was already written out
    // is kept. The MIDI outputs are the exception: an external synthesiser
    // must not be left droning, nor a recording unfinished.
    midiOutCloseAll();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}
