// FluidSynth's log, quiet while the synthesiser loads or a device opens,
// private to the synthesiser backend.
//
// A driver that does not open is an expected step of the search, not an
// error to show; the open reports its outcome in one line of its own. The
// last error FluidSynth gave is kept to name the reason in that line.
#pragma once

#include <fluidsynth.h>

#include <array>
#include <string>

// While one lives, on any thread, FluidSynth's messages are kept instead
// of printed.
struct QuietFluidLog {
    QuietFluidLog();
    ~QuietFluidLog();
    QuietFluidLog(const QuietFluidLog&) = delete;
    QuietFluidLog& operator=(const QuietFluidLog&) = delete;
};

// While one is set, FluidSynth's errors (and panics) outside a quiet
// stretch go to it instead of stderr, from whatever thread gave them: the
// live output's watch for a stream that fails. Null: printed again.
void watchFluidErrors(void (*watcher)(const char* message));

// The last error FluidSynth gave, as " (reason)", or empty.
std::string fluidReason();

// FluidSynth's reason and what the library under it said, in one bracket.
std::string fluidReasonWithLibrary();
