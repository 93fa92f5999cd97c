// Qt's application object, started on demand by whichever operation of the
// layer first needs it (the program's entry point, or an error box raised
// before any window exists).
#pragma once

#include <string>
#include <vector>

// Qt's own options from the command line (-platform NAME, -display NAME,
// ...), for the QApplication made later. Called by the entry point before
// anything starts Qt; the strings must live as long as the program.
void setQtArguments(const std::vector<char*>& arguments);

// The X display Qt would open: -display's value, else DISPLAY's; may be null.
const char* displayName();

// True when a display can be opened: one of the platforms Qt would try
// accepts a connection (a Wayland compositor, where WAYLAND_DISPLAY is set
// or Wayland is asked for; an X server, -display or DISPLAY), or a platform
// other than these two was asked for (offscreen in tests; by -platform or
// QT_QPA_PLATFORM). Never aborts, where Qt itself would.
bool displayAvailable();

// Why displayAvailable() said no, for the message that says so: each
// platform tried and what failed.
std::string noDisplayReason();

// Creates the QApplication when there is none yet. False when no display can
// be opened; nothing is created then.
bool startQtApplication();
