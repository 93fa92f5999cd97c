#include "platform/midi/backends/sound_libraries.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <glib.h>
#include <jack/jack.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Quiet stretches may overlap on two threads (a device opening while the
// synthesiser loads in the background): the first to begin sets the
// handlers aside and the last to end puts them back, one at a time.
std::mutex quietLock;
int quietDepth = 0;   // under quietLock
std::once_flag jackHandlersSet;
std::mutex keptLock;
std::array<char, 256> keptMessage{};   // under keptLock
GLogFunc previousGlibHandler = nullptr;
gpointer previousGlibData = nullptr;

void keep(const char* library, const char* message)
{
    std::lock_guard guard(keptLock);
    std::snprintf(keptMessage.data(), keptMessage.size(), "%s: %s", library, message != nullptr ? message : "");
    const std::size_t length = std::strlen(keptMessage.data());
    if (length > 0 && keptMessage[length - 1] == '\n') keptMessage[length - 1] = '\0';
}

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// JACK offers no way back to its default handlers, so ours stay in place.
// Its messages never go to stderr by themselves: the line of the failure
// they belong to (a server gone) carries the last of them.
void jackMessage(const char* message) { keep("JACK", message); }

// The SoundFont loader's complaints about a damaged file.
void glibMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer) { keep("GLib", message); }

} // namespace

QuietSoundLibraries::QuietSoundLibraries()
{
    std::call_once(jackHandlersSet, []() {
        jack_set_error_function(jackMessage);
        jack_set_info_function(jackMessage);
    });
    std::lock_guard quiet(quietLock);
    if (quietDepth++ != 0) return;
    {
        std::lock_guard guard(keptLock);
        keptMessage[0] = '\0';
    }
    snd_lib_error_set_handler(dropAlsaError);
    previousGlibHandler = g_log_set_default_handler(glibMessage, nullptr);
    previousGlibData = nullptr;
}

QuietSoundLibraries::~QuietSoundLibraries()
{
    std::lock_guard quiet(quietLock);
    if (--quietDepth != 0) return;
    snd_lib_error_set_handler(nullptr);
    g_log_set_default_handler(previousGlibHandler, previousGlibData);
}

std::string lastLibraryMessage()
{
    std::lock_guard guard(keptLock);
    return keptMessage.data();
}

int alsaHasSequencer()
{
    snd_seq_t* probe = nullptr;
    if (snd_seq_open(&probe, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) return 0;
    snd_seq_close(probe);
    return 1;
}

int takeSdlAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 0; }

void releaseSdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

void releaseSdlThreadState() { SDL_TLSCleanup(); }
