#include "platform/midi/backends/sound_libraries.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

std::atomic<int> quietDepth{0};
std::once_flag jackHandlersSet;

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// JACK offers no way back to its default handlers, so ours stay in place
// and do what the defaults do (a line on stderr) unless a device is opening.
void jackMessage(const char* message)
{
    if (quietDepth.load() > 0) return;
    std::fprintf(stderr, "%s\n", message);
}

} // namespace

QuietSoundLibraries::QuietSoundLibraries()
{
    std::call_once(jackHandlersSet, []() {
        jack_set_error_function(jackMessage);
        jack_set_info_function(jackMessage);
    });
    if (quietDepth.fetch_add(1) == 0) snd_lib_error_set_handler(dropAlsaError);
}

QuietSoundLibraries::~QuietSoundLibraries()
{
    if (quietDepth.fetch_sub(1) == 1) snd_lib_error_set_handler(nullptr);
}

int takeSdlAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 0; }

void releaseSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
