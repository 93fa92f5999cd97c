// Qt's application object, started on demand by whichever operation of the
// layer first needs it (the program's entry point, or an error box raised
// before any window exists).
#pragma once

#include <vector>

// Qt's own options from the command line (-platform NAME, -display NAME,
// ...), for the QApplication made later. Called by the entry point before
// anything starts Qt; the strings must live as long as the program.
void setQtArguments(const std::vector<char*>& arguments);

// The X display Qt would open: -display's value, else DISPLAY's; may be null.
const char* displayName();

// True when a display can be opened: a platform other than X11 was asked for
// explicitly (offscreen in tests, wayland; by -platform or QT_QPA_PLATFORM),
// or an X server (-display, else DISPLAY) accepts a connection. Never
// aborts, where Qt itself would.
bool displayAvailable();

// Creates the QApplication when there is none yet. False when no display can
// be opened; nothing is created then.
bool startQtApplication();
