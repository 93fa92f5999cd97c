// A window shaped like the program's main window (menu 106, white
// background, the application's icon and the arrow cursor) over a test's own
// window procedure, for the tests of the window system.
#pragma once

#include "platform/ui/user_interface.h"

// Registers the test window class with `procedure` on the first call of the
// process; returns 1 when the class is there with that procedure, 0 when it
// could not be registered or was registered with another procedure.
int registerTestWindowClass(WNDPROC procedure);

// Creates an overlapped "Velorin" window of the test class (not yet shown);
// null when it fails or the class is not registered.
HWND createTestWindow(int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                      int height = CW_USEDEFAULT);
