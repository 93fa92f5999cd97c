// The program's own options (--help, --version, --list-outputs, --midi-out,
// --soundfont), read by main() before anything starts the window system.
// Private to the shell; tests reach it through shell_testing.h.
#pragma once

#include <vector>

// What handleCommandLine returns when the program is to start its window.
constexpr int goOn = -1;

// Reads the arguments after the program's name, as GNU programs read theirs
// (abbreviations, --opt=value and --opt value, "--" ending the options).
// Answers --help, --version and --list-outputs on stdout and returns 0; an
// unknown or ambiguous option, a missing or bad value gives one line on
// stderr and 2. Otherwise hands the MIDI choice (VELORIN_MIDI_OUT and
// VELORIN_SOUNDFONT, each replaced by --midi-out and --soundfont where
// given) to configureMidiOut, appends Qt's own options (with their values)
// to qtArguments and returns goOn. The choice is handed over for
// --list-outputs too, which lists what it would choose.
int handleCommandLine(int argc, char** argv, std::vector<char*>& qtArguments);
