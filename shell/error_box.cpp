#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "platform/midi/midi_out.h"
#include "shell/shell.h"

void reportInErrorBox(const char* message, std::int32_t fatal)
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
