// The program's own options (--help, --version, --list-outputs, --midi-out,
// --soundfont), read by the entry point before anything starts Qt.
#pragma once

#include <vector>

// What handleCommandLine returns when the program is to start its window.
constexpr int goOn = -1;

// Reads the arguments after the program's name. Answers --help, --version
// and --list-outputs on stdout and returns 0; an unknown option, a missing
// or bad value gives one line on stderr and 2. Otherwise stores --midi-out
// and --soundfont as VELORIN_MIDI_OUT and VELORIN_SOUNDFONT, appends Qt's
// own options (with their values) to qtArguments and returns goOn.
int handleCommandLine(int argc, char** argv, std::vector<char*>& qtArguments);
