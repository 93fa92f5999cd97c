// Qt's application object, started on demand by whichever operation of the
// layer first needs it (the program's start, or an error box raised before
// any window exists).
#pragma once

// setQtArguments, displayName and startWindowSystem, for main(), are
// declared in the door.
#include "platform/ui/user_interface.h"

// True when a display can be opened: one of the platforms Qt would try
// accepts a connection (a Wayland compositor, where WAYLAND_DISPLAY is set
// or Wayland is asked for; an X server, -display or DISPLAY), or a platform
// other than these two was asked for (offscreen in tests; by -platform or
// QT_QPA_PLATFORM). Never aborts, where Qt itself would.
bool displayAvailable();

// Creates the QApplication when there is none yet. False when no display can
// be opened; nothing is created then.
bool startQtApplication();
