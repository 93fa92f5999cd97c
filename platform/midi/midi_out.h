// The MIDI output the playback calls (winmm by its own names): the MIDI
// mapper. It opens the output the setting of configureMidiOut names:
//   null, empty or "synth"   the embedded synthesiser (FluidSynth) with the
//                            SoundFont the choice names, else the
//                            system's General MIDI one, playing through the
//                            first of PulseAudio, ALSA, JACK, SDL that opens
//   "synth:FILE.wav"         the same synthesiser rendering into FILE.wav in
//                            real time: the file lasts as long as the device
//                            was open, each message at the moment it was
//                            sent, and then its release (see midiOutClose)
//   "port:NAME"              the first ALSA, then JACK, MIDI input port
//                            whose name contains NAME ("port": any port)
//   "record:FILE.mid"        a recorder writing a Standard MIDI File
//                            (format 0, ticks of 0.1 ms) of every channel
//                            message with the time it was sent
// Both files grow in FILE's directory as ".velorin-<pid>-<n>.partial" (the
// process id and a serial), a whole file at every moment, and replace FILE
// when the device closes, unless they hold no
// message but program changes (FILE then stays as it was). A FILE that is a
// device, a FIFO or a link is written directly instead.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/win_types.h"

struct MidiOut;
using HMIDIOUT = MidiOut*;

constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);
constexpr DWORD CALLBACK_NULL = 0x00000000;

// What the user chose, as the program's start read it from its environment
// and options. Each origin names where its value came from, for the
// messages that name the value ("--soundfont"); null reads as the
// environment variable (VELORIN_MIDI_OUT, VELORIN_SOUNDFONT).
struct MidiOutChoice {
    const char* setting = nullptr;     // null or "": the default, "synth"
    const char* soundFont = nullptr;   // null or "": the system's General MIDI SoundFont
    const char* settingOrigin = nullptr;
    const char* soundFontOrigin = nullptr;
};

// Keeps a copy of the choice for every open and load that follows. Called
// by the program's start before anything opens or loads; again only while
// no device is open.
void configureMidiOut(const MidiOutChoice& choice);

// Opens the output the configured setting names, read at this call. Only
// MIDI_MAPPER is offered (any other id: MMSYSERR_BADDEVICEID) and only
// CALLBACK_NULL. On failure *device is null, the result is not 0 and one
// line starting with "midiOutOpen: " on stderr names the reason. Call it
// from the user-interface thread. The embedded synthesiser is loaded once
// and kept; its open waits only while startLoadingSynth's load still runs
// (or loads there, when nothing started it), never for the sound server:
// the live audio stream is opened on a thread of the device's own, within
// the moments before the first note, and an audio stream that cannot be
// opened then is told as a failure of the output (midiOutFailure) whose
// line starts with "midiOutOpen: " too.
MMRESULT midiOutOpen(HMIDIOUT* device, UINT deviceId, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
// Sends the message in the word's low three bytes at once: the status byte
// (status and channel) lowest, then the two data bytes. Safe from any
// thread, the timer thread included. A null or closed handle gives
// MMSYSERR_INVALHANDLE, also once another device has opened in its place; a word without a status byte MMSYSERR_INVALPARAM.
MMRESULT midiOutShortMsg(HMIDIOUT device, DWORD message);
// Ends every note this device started and did not end (a note-off, status
// 0x80 with the channel and velocity 64, for each), then releases the
// output. The embedded synthesiser's sound goes on after it returns, as an
// instrument's does after its keys are released: what was sent plays out,
// then the release rings until it is silent (below about -90 dBFS), for at
// most 3 s, before the audio stream closes or the WAV file is finished and
// put in its place. The next midiOutOpen fades a release still ringing
// over 10 ms rather than wait for it. Devices still open when the program
// ends are closed the same way on the way out (not after _Exit: see
// midiOutCloseAll).
MMRESULT midiOutClose(HMIDIOUT device);
// Starts making the embedded synthesiser and loading its SoundFont on a
// thread of its own, so that the program's start and its first Play do not
// wait for it. Nothing is loaded when the setting names a port or a
// recording. A load that fails says nothing here: the open that needs the
// synthesiser tries again and reports why.
void startLoadingSynth();

// Closes every device still open as midiOutClose would, then fades every
// release still ringing and waits until it has been heard (a tenth of a
// second or two: what the audio stream holds, and the fade), so that a
// program ending by _Exit leaves no note sounding, no click and no file
// unfinished.
void midiOutCloseAll();

// For a process that ends at once from a signal handler: each file output
// still open that holds notes replaces its FILE as it stands on disk (a
// whole file, without its last tenth of a second and without the ends of
// the notes still sounding); one that holds none is removed and FILE stays
// as it was. Only calls that are safe in a signal handler; the outputs are
// unusable afterwards.
void keepTakesAtOnce();

// ---- failures a user must see ----
//
// Every failure of an output (it cannot be opened, a write failed, the port
// or the server went away) is one line on stderr that names the output and
// the cause, starting with the operation's name. The last one is kept.

// Copies the last failure's line into line (size bytes with the end) and
// returns its length; 0 and "" when there was none since the last clear.
std::int32_t midiOutFailure(char* line, std::int32_t size);

// The last failure for a user: the line as stderr has it, the same in
// plain words with what to do (short enough for the status bar of a window
// of the default width), and whether the output was lost while it played:
// nothing sent reaches anything any more, so the playback is to end as Stop
// ends it. Returns 0, with everything empty, when there was none.
struct MidiOutFailureText {
    std::array<char, 512> line;
    std::array<char, 160> plain;
    std::int32_t outputLost;
};
std::int32_t describeMidiOutFailure(MidiOutFailureText* text);
void clearMidiOutFailure();
// Called on the thread where the failure happened (the timer thread or a
// writer thread too), once the line is kept: it must only post a message.
void setMidiOutFailureListener(void (*listener)());

// ---- for the program's command line, before any window exists ----

// The version of FluidSynth the embedded synthesiser runs with ("2.3.1").
const char* midiSynthVersion();
// 1 when setting is one of the forms above, and a file it names could be
// written (its directory exists and may be written); else 0 and *why says
// what is wrong, in a few words for a one-line diagnostic.
int midiOutSettingUsable(const char* setting, const char** why);
// 1 when path names a readable SoundFont; else 0 and *why says why not.
int soundFontUsable(const char* path, const char** why);
// Writes to out what a user can choose, one per line and ready to paste:
// each ALSA sequencer and then JACK MIDI input port as "port:NAME", each
// SoundFont found as "--soundfont=FILE" (the one the embedded synthesiser
// would load marked "(default)"), and which audio drivers open. Lines
// that are not choices (a server that is absent, the drivers) begin with
// "# ". Takes a moment: each audio driver is opened and closed again.
void listMidiOutputs(std::FILE* out);
