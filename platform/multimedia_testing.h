// What the multimedia layer shows to tests and only to tests: the decoding of
// short messages, fault injection for the timers, and a look at the timer
// thread's state. The program never calls these.
#pragma once

#include <cstdint>

#include "platform/multimedia.h"

// ---- MIDI ----

// A short message taken apart: the status byte (with the channel in its low
// nibble for channel messages), the data bytes it carries (0, 1 or 2, each
// masked to 7 bits) and how many bytes the message has in all.
struct ShortMessage {
    BYTE status;
    BYTE data1;
    BYTE data2;
    BYTE length;   // 1 to 3
};

// Returns 1 and fills message when the packed word starts with a status byte
// that can travel as a short message; 0 for a data byte (0x00..0x7F) in the
// low byte, or for the system exclusive bytes 0xF0 and 0xF7.
std::int32_t decodeShortMessage(DWORD word, ShortMessage* message);

// The number of MIDI devices open at the moment.
std::int32_t openMidiDeviceCount();

// ---- timers ----

// Makes timeGetDevCaps report these periods instead of the layer's own, to
// try how a caller copes with other devices; (0, 0) restores the truth.
// The periods that timeBeginPeriod and timeSetEvent accept do not change.
void overrideTimeCaps(UINT periodMin, UINT periodMax);

// Makes the n-th next call of timeSetEvent fail (n = 1: the very next one);
// 0 cancels a pending fault.
void failNthTimeSetEvent(std::int32_t n);

// Waits until no event is pending and no callback is running, for at most
// timeoutMs. Returns 1 when the timer thread is idle, 0 on timeout.
std::int32_t waitUntilTimerIdle(std::int32_t timeoutMs);

// The number of timeBeginPeriod calls not yet matched by timeEndPeriod.
std::int32_t raisedPeriodCount();

// The timer slack, in nanoseconds, the timer thread last applied to itself
// (0 before the thread has started), and whether it runs with a real-time
// priority (1) or had that refused (0).
std::int64_t timerThreadSlackNs();
std::int32_t timerThreadRealTime();

// Makes the timer thread apply its slack now: returns once it has looked at
// the raised period count (at most timeoutMs). Returns 1 on success.
std::int32_t syncTimerThread(std::int32_t timeoutMs);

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
