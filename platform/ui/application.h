// Qt's application object, started on demand by whichever operation of the
// layer first needs it (the program's entry point, or an error box raised
// before any window exists).
#pragma once

// True when a display can be opened: a platform other than X11 was asked for
// explicitly (offscreen in tests, wayland), or an X server accepts a
// connection. Never aborts, where Qt itself would.
bool displayAvailable();

// Creates the QApplication when there is none yet. False when no display can
// be opened; nothing is created then.
bool startQtApplication();
