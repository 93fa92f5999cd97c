// The sound libraries under the MIDI backends (ALSA, JACK, SDL), private to
// the layer. While a device opens, their own messages about a card, server
// or driver that is not there are kept off stderr: looking for an output
// that is missing is a step of the search, and the open says in one line of
// its own what came of it.
#pragma once

#include <string>

struct QuietSoundLibraries {
    QuietSoundLibraries();
    ~QuietSoundLibraries();
    QuietSoundLibraries(const QuietSoundLibraries&) = delete;
    QuietSoundLibraries& operator=(const QuietSoundLibraries&) = delete;
};

// The last message JACK or GLib gave ("JACK: ...", "GLib: ..."), kept from
// the start of the last quiet stretch, for the one line that explains a
// failure; "" when there was none.
std::string lastLibraryMessage();

// 1 when ALSA has a sequencer to open; RtMidi says so on stderr in its own
// words when it has none.
int alsaHasSequencer();

// Makes SDL's audio subsystem ready for FluidSynth's sdl2 driver, which
// does not start it itself. Returns 1 when it is ready; each success must be
// matched by releaseSdlAudio.
int takeSdlAudio();
void releaseSdlAudio();
// SDL keeps what it needs for each thread that called it (its last error)
// until the thread tells it to let go: a thread of ours that took SDL's
// audio, or tried to, calls this before it ends.
void releaseSdlThreadState();
