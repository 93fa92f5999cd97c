// The MIDI mapper's backends, private to the layer. Each backend lives in its
// own file, keeps its state in a record of its own behind a void pointer, and
// is one row of the mapper's table.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/midi/midi_out.h"
#include "platform/midi/short_message.h"

struct MidiBackend {
    const char* name;   // the setting's prefix: "synth", "port", "record"
    // Opens the output named by argument (the setting after "name:", or
    // null for the bare name). On success stores the backend's state and returns
    // MMSYSERR_NOERROR; on failure writes one line to stderr, starting with
    // "midiOutOpen: ", and returns the reason.
    MMRESULT (*open)(const char* argument, void** state);
    // Sends one decoded message at once. Called with the device's lock held.
    void (*send)(void* state, const ShortMessage& message);
    // Releases everything open created. Called with the device's lock held,
    // after the mapper has ended the notes still sounding.
    void (*close)(void* state);
};

extern const MidiBackend synthBackend;
extern const MidiBackend portBackend;
extern const MidiBackend recordBackend;

// The one reading of an output setting: the backend whose name it starts
// with, followed by ':' or nothing ("" is "synth"); *argument is then what
// follows the ':', or null for nothing. Null for a setting of no backend.
const MidiBackend* backendOfSetting(const char* setting, const char** argument);

// What configureMidiOut was last given, copied: it may be given anew
// meanwhile. Empty values are the defaults; the origins are never empty.
struct ConfiguredOutput {
    std::string setting;
    std::string soundFont;
    std::string settingOrigin;
    std::string soundFontOrigin;
};
ConfiguredOutput configuredOutput();

// Writes "midiOutOpen: " and the formatted reason to stderr, as one line,
// and keeps it as the output's last failure (midiOutFailure).
void reportOpenFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a failure after the open: a line that starts with the
// operation's name itself ("midiOutClose: ...").
void reportOutputFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line to out for each audio driver of the embedded synthesiser, in the
// order it tries them, saying whether the driver opens now.
void listAudioDrivers(std::FILE* out);

// The synthesiser's devices ring on after their close until their release
// has ended (release_tail.h). fadeEndingSynths asks every one still ringing
// to fade out now, and returns at once: a new Play makes way so. 
// endSynthsNow does the same and returns once they have ended: the
// program's end, which first calls endSynthsFromNow so that the devices it
// closes fade out at their close, without a moment of release between.
// synthsEnded is 1 once none rings.
void fadeEndingSynths();
void endSynthsFromNow();
void endSynthsNow();
std::int32_t synthsEnded();

// The kernel id of the live synthesiser's audio thread, from its first
// callback on (0 before); for the tests' look at its scheduling.
extern std::atomic<std::int64_t> liveAudioThreadId;
