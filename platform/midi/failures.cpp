// The failures of the outputs, for the window as well as for standard error:
// a user started from the desktop never sees the latter. Only the last one
// is kept; the window shows it until the next Play clears it.
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/midi/backends.h"
#include "platform/midi/failure_words.h"
#include "platform/midi/midi_out.h"

namespace {

// Equals the size of MidiOutFailureText's line, so describeMidiOutFailure gets a kept line uncut;
// longer text is cut to 511 characters and the end.
constexpr std::size_t lineSize = 512;

std::mutex failureLock;
std::array<char, lineSize> lastFailure{};   // under failureLock
// Atomic because it may be set on one thread while a failure on another loads it; null means
// nobody is told.
std::atomic<void (*)()> failureListener{nullptr};

void keepAndTell(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    {
        std::lock_guard guard(failureLock);
        std::snprintf(lastFailure.data(), lastFailure.size(), "%s", line);
    }
    // Called after the lock is released: a listener that reads the failure back through
    // midiOutFailure would otherwise deadlock on failureLock.
    void (*listener)() = failureListener.load();
    if (listener != nullptr) listener();
}

void reportWithPrefix(const char* prefix, const char* format, va_list arguments)
{
    std::array<char, lineSize> reason{};
    std::vsnprintf(reason.data(), reason.size(), format, arguments);
    std::array<char, lineSize> line{};
    // The prefix takes its room from the reason's end: 13 characters of "midiOutOpen: " and a full
    // 511 of reason leave the last 13 out.
    std::snprintf(line.data(), line.size(), "%s%s", prefix, reason.data());
    keepAndTell(line.data());
}

}  // namespace

void reportOpenFailure(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    reportWithPrefix("midiOutOpen: ", format, arguments);
    va_end(arguments);
}

// Adds no prefix, so the format itself must begin with the operation's name, by which
// plainFailureWords picks its row.
void reportOutputFailure(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    reportWithPrefix("", format, arguments);
    va_end(arguments);
}

std::int32_t midiOutFailure(char* line, std::int32_t size)
{
    if (line == nullptr || size <= 0) return 0;
    std::lock_guard guard(failureLock);
    std::snprintf(line, static_cast<std::size_t>(size), "%s", lastFailure.data());
    // The kept line's whole length, even when the copy was cut: 100 characters into a size of 20
    // copy 19 and return 100.
    return static_cast<std::int32_t>(std::strlen(lastFailure.data()));
}

std::int32_t describeMidiOutFailure(MidiOutFailureText* text)
{
    *text = MidiOutFailureText{};
    if (midiOutFailure(text->line.data(), static_cast<std::int32_t>(text->line.size())) == 0) return 0;
    plainFailureWords(text->line.data(), text->plain.data(), text->plain.size(), &text->outputLost);
    return 1;
}

void clearMidiOutFailure()
{
    std::lock_guard guard(failureLock);
    lastFailure[0] = '\0';
}

void setMidiOutFailureListener(void (*listener)()) { failureListener.store(listener); }
