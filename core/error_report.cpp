#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"

// Set by the program's start before any other thread exists; tests may set
// it again. Atomic all the same, for a report made on the timer thread.
static std::atomic<ErrorReporter> installedReporter{nullptr};

void setErrorReporter(ErrorReporter reporter)
{
    installedReporter.store(reporter);
}

// Without a window system, the report is what a command-line tool gives:
// one line on stderr (a message with its own line end keeps just that one),
// and for a fatal one a failure status. As in the program, nothing runs
// after a fatal report, neither destructors nor atexit handlers; what was
// already written is flushed.
static void reportOnStandardError(const char* message, std::int32_t fatal)
{
    if (message == nullptr) message = "";
    const std::size_t length = std::strlen(message);
    std::fprintf(stderr, "%s%s", message, length > 0 && message[length - 1] == '\n' ? "" : "\n");
    if (fatal == 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void reportError(const char* message, std::int32_t fatal)
{
    const ErrorReporter reporter = installedReporter.load();
    if (reporter == nullptr) {
        reportOnStandardError(message, fatal);
        return;
    }
    reporter(message, fatal);
    // Callers rely on a fatal report not returning.
    if (fatal != 0) reportOnStandardError(message, fatal);
}
