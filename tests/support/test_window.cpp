/*
 * Gives window tests one shared window class, two small message procedures and a timed wait. The
 * class has to be registered before a window is created, since creation looks at
 * registeredProcedure, which a successful registration sets. Neither procedure keeps state, and
 * the wait lets Qt run between its checks.
 */
#include "tests/support/test_window.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

constexpr const char* testWindowClassName = "VelorinTestWindow";

// The window system keeps a class for the whole process and refuses a second
// registration, so one test program has one test procedure.
WNDPROC registeredProcedure = nullptr;

}  // namespace

int registerTestWindowClass(WNDPROC procedure)
{
    if (registeredProcedure != nullptr) return registeredProcedure == procedure ? 1 : 0;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = MAKEINTRESOURCEA(106);
    windowClass.lpszClassName = testWindowClassName;
    windowClass.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
    // A refused registration leaves registeredProcedure null, so a later call tries again.
    if (RegisterClassExA(&windowClass) == 0) return 0;
    registeredProcedure = procedure;
    return 1;
}

HWND createTestWindow(int x, int y, int width, int height)
{
    if (registeredProcedure == nullptr) return nullptr;
    return CreateWindowExA(0, testWindowClassName, "Velorin", WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

LRESULT plainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

INT_PTR closingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The condition is tested before the clock, so one that already holds returns true without
// handling any event, and one that comes true during the last 10 ms wait still counts, even just
// past timeoutMs.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}
