// The one way every MIDI output setting that cannot be opened must fail:
// an error result, no handle, and one line on stderr that says why.
#pragma once

#include <string>

// Configures the MIDI output `setting` (and the SoundFont `soundFont`, null
// for the system's), opens the MIDI mapper and expects the
// open to fail: an error result, the handle cleared (it starts non-null), and
// one line of stderr beginning "midiOutOpen: ". Returns that line for the
// caller's own checks of what it names.
std::string expectFailedOpen(const char* setting, const char* soundFont = nullptr);

// The number of lines (newlines) in `text`.
int lineCount(const std::string& text);
