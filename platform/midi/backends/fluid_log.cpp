// FluidSynth's log goes through one function of ours from the first quiet
// stretch on: while any stretch lasts (on any thread) its messages are
// kept instead of printed, and otherwise they go to FluidSynth's own
// printer as before. Its warning that the audio thread got no real-time
// priority is never printed: it comes from the audio thread, after the
// open has returned, and the RealtimeKit request of the live output
// answers it (synth.cpp).
#include "platform/midi/backends/fluid_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/midi/backends/sound_libraries.h"

namespace {

constexpr const char* priorityRefused = "Failed to set thread to high priority";

std::once_flag routed;
std::array<fluid_log_function_t, LAST_LOG_LEVEL> printers{};   // FluidSynth's own, set once
std::mutex logLock;
int quietDepth = 0;                        // under logLock
std::array<char, 200> keptFluidError{};    // under logLock
std::atomic<void (*)(const char*)> errorWatcher{nullptr};

void route(int level, const char* message, void*)
{
    if (message != nullptr && std::strncmp(message, priorityRefused, std::strlen(priorityRefused)) == 0) return;
    {
        std::lock_guard guard(logLock);
        if (quietDepth > 0) {
            if (level <= FLUID_ERR) std::snprintf(keptFluidError.data(), keptFluidError.size(), "%s", message);
            return;
        }
    }
    void (*watcher)(const char*) = errorWatcher.load();
    if (level <= FLUID_ERR && watcher != nullptr) {
        watcher(message != nullptr ? message : "");
        return;
    }
    const fluid_log_function_t printer = printers[static_cast<std::size_t>(level)];
    if (printer != nullptr) printer(level, message, nullptr);
}

void routeThroughUs()
{
    for (int level = 0; level < LAST_LOG_LEVEL; level++)
        printers[static_cast<std::size_t>(level)] = fluid_set_log_function(level, route, nullptr);
}

}  // namespace

void watchFluidErrors(void (*watcher)(const char* message))
{
    std::call_once(routed, routeThroughUs);
    errorWatcher.store(watcher);
}

QuietFluidLog::QuietFluidLog()
{
    std::call_once(routed, routeThroughUs);
    std::lock_guard guard(logLock);
    if (quietDepth++ == 0) keptFluidError[0] = '\0';
}

QuietFluidLog::~QuietFluidLog()
{
    std::lock_guard guard(logLock);
    quietDepth--;
}

std::string fluidReason()
{
    std::lock_guard guard(logLock);
    return keptFluidError[0] != '\0' ? std::string(" (") + keptFluidError.data() + ")" : std::string();
}

std::string fluidReasonWithLibrary()
{
    const std::string fluid = fluidReason();
    const std::string library = lastLibraryMessage();
    if (library.empty()) return fluid;
    if (fluid.empty()) return " (" + library + ")";
    return fluid.substr(0, fluid.size() - 1) + "; " + library + ")";
}
