// Qt's application object, started on demand by whichever operation of the
// layer first needs it (the program's start, or an error box raised before
// any window exists).
#pragma once

// setQtArguments, displayName and startWindowSystem, for main(), are
// declared in the door.
#include "platform/ui/user_interface.h"

// True when a display can be opened: a platform other than X11 was asked for
// explicitly (offscreen in tests, wayland; by -platform or QT_QPA_PLATFORM),
// or an X server (-display, else DISPLAY) accepts a connection. Never
// aborts, where Qt itself would.
bool displayAvailable();

// Creates the QApplication when there is none yet. False when no display can
// be opened; nothing is created then.
bool startQtApplication();
