// What the MIDI room shows to tests and only to tests (library
// velorin_midi_testing): the decoding of short messages, the stamped-message
// queue, the count of open devices, and a JACK MIDI input of the test's own.
// The program never calls these.
#pragma once

#include <cstdint>
#include <string>

#include "platform/midi/midi_out.h"
#include "platform/midi/message_queue.h"
#include "platform/midi/short_message.h"

// The setting and SoundFont configureMidiOut was last given ("" for none).
std::string configuredMidiOutSetting();
std::string configuredSoundFont();

// Waits at most timeoutMs until no closed device of the embedded
// synthesiser rings on (its stream closed, its file finished); 1 when none
// does, 0 on timeout.
std::int32_t waitForSynthReleases(std::int32_t timeoutMs);

// The number of MIDI devices open at the moment.
std::int32_t openMidiDeviceCount();

// The kernel thread id of the live synthesiser's audio thread, once it has
// rendered its first block (0 before).
std::int64_t synthAudioThreadId();

// Tells a failure as an output of the layer tells it: the line on stderr,
// kept, and the listener called; for the tests of the plain words.
void tellMidiOutFailure(const char* line);

// ---- a JACK MIDI input for tests of "port:NAME" ----

// A MIDI input port of the test's own on the JACK server, opened through
// RtMidi as client "velorin-test" with the given port name. Null, with the
// reason in why, when no JACK server answers or the port cannot be made.
struct TestMidiInput;
TestMidiInput* openTestJackInput(const char* portName, char* why, std::int32_t whySize);
// Waits at most timeoutMs for the next message; returns its length in bytes
// (0 on timeout) and fills bytes with up to three of them.
std::int32_t receiveTestMidi(TestMidiInput* input, BYTE* bytes, std::int32_t timeoutMs);
void closeTestJackInput(TestMidiInput* input);
