#include "platform/midi/backends/fluid_log.h"

#include <cstdio>
#include <mutex>

#include "platform/midi/backends/sound_libraries.h"

namespace {

std::mutex logLock;
std::array<char, 200> keptFluidError{};

void keepLastError(int level, const char* message, void*)
{
    if (level > FLUID_ERR) return;
    std::lock_guard guard(logLock);
    std::snprintf(keptFluidError.data(), keptFluidError.size(), "%s", message);
}

}  // namespace

QuietFluidLog::QuietFluidLog()
{
    {
        std::lock_guard guard(logLock);
        keptFluidError[0] = '\0';
    }
    for (int level = 0; level < LAST_LOG_LEVEL; level++)
        previous[static_cast<std::size_t>(level)] = fluid_set_log_function(level, keepLastError, nullptr);
}

QuietFluidLog::~QuietFluidLog()
{
    for (int level = 0; level < LAST_LOG_LEVEL; level++)
        fluid_set_log_function(level, previous[static_cast<std::size_t>(level)], nullptr);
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
