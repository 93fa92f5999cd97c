// A window shaped like the program's main window (menu 106, white
// background, the application's icon and the arrow cursor) over a test's own
// window procedure, for the tests of the window system.
#pragma once

#include <functional>

#include "platform/ui/user_interface.h"

// Registers the test window class with `procedure` on the first call of the
// process; returns 1 when the class is there with that procedure, 0 when it
// could not be registered or was registered with another procedure.
int registerTestWindowClass(WNDPROC procedure);

// Creates an overlapped "Velorin" window of the test class (not yet shown);
// null when it fails or the class is not registered.
HWND createTestWindow(int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                      int height = CW_USEDEFAULT);

// A window procedure that leaves every message to DefWindowProcA, for an
// owner window that only has to be there.
LRESULT plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A dialog procedure that ends the dialog on OK or Cancel, with the
// command's id as its result.
INT_PTR closingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Lets Qt handle events until done() holds, for at most timeoutMs by the
// clock; true when it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
