// Finding and connecting a JACK MIDI input for the port backend, private to
// the layer. RtMidi makes our port and carries the messages; the search and
// the connection go by name through a client of ours without ports, the
// watch, which also counts the server's cycles. One watch per device, kept
// until it closes: JACK clients opened and closed in quick turns are what
// libjack handles worst.
#pragma once

#include <string>

// The name of our port; its full name is "<client name>:Velorin out".
inline constexpr const char* jackPortName = "Velorin out";

struct JackWatch;

// Opens the watch and finds the first JACK MIDI input whose name contains
// wanted. Null, with the reason in why, when no server answers or no port
// matches. A server that goes away while the watch is open is told as an
// output failure, with the last message libjack gave; so is the input, when
// it goes away (its client ended, or removed it).
JackWatch* openJackWatch(const std::string& wanted, std::string* why);

// The client name our port is to be made under, used by no other process
// or device; and the full name of the input found.
const std::string& jackClientName(const JackWatch* watch);
const std::string& jackTarget(const JackWatch* watch);

// Connects our port to the input and returns once the server's graph
// carries the connection, so that the first message sent is not lost.
// Returns 0 with the reason in why.
int connectJackTarget(JackWatch* watch, std::string* why);

// Returns once the server has begun two more cycles (at most after 100 ms,
// at once when the server has gone): by then what was sent before has been
// delivered, and our port can go without taking its last messages with it.
void drainJackPort(JackWatch* watch);

// 1 once the server has gone away (told as an output failure already).
int jackServerGone(const JackWatch* watch);

void closeJackWatch(JackWatch* watch);
