// The modal dialogs on a Wayland compositor of the test's own (weston,
// headless), where Qt draws the window frames itself: each dialog asks for
// a caption with a close box and no minimise or maximise box, keeps its
// size, and a full-screen request leaves it as it was. Qt connects to the
// compositor in a child process, which ends before the compositor does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/modal_answer.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_window.h"

namespace {

int problems = 0;

void problem(int dialog, const char* what)
{
    std::fprintf(stderr, "dialog %d: %s\n", dialog, what);
    ++problems;
}

// What a dialog asks for, and what it does when asked to fill the screen.
// (Not maximised: the compositor would have the window take the screen's
// size, which Qt refuses a fixed-size window, and end the connection.)
void checkDialog(int number, QDialog* dialog)
{
    QWindow* window = dialog->windowHandle();
    if (!waitUntil([window] { return window->isExposed(); })) problem(number, "never shown");
    const Qt::WindowFlags flags = window->flags();
    if ((flags & Qt::WindowType_Mask) != Qt::Dialog) problem(number, "not a dialog");
    if ((flags & (Qt::WindowTitleHint | Qt::WindowCloseButtonHint)) != (Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
        problem(number, "no caption or no close box asked for");
    if ((flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) != 0)
        problem(number, "a minimise or maximise box asked for");
    const QSize size = dialog->size();
    if (window->minimumSize() != size || window->maximumSize() != size) problem(number, "not of a fixed size");
    {
        window->setWindowStates(Qt::WindowFullScreen);
        const bool back = waitUntil([dialog, size] {
            return dialog->windowState() == Qt::WindowNoState && dialog->size() == size && dialog->isVisible();
        });
        QTest::qWait(300);  // and it stays so once the compositor has answered
        if (!back || dialog->windowState() != Qt::WindowNoState || dialog->size() != size)
            problem(number, "full screen");
    }
}

[[noreturn]] void checkDialogsOnWayland()
{
    if (!startQtApplication()) std::exit(3);
    if (QGuiApplication::platformName() != "wayland") std::exit(4);
    if (registerTestWindowClass(plainWindowProc) == 0) std::exit(5);
    HWND owner = createTestWindow(0, 0, 640, 480);
    ShowWindow(owner, SW_SHOWNORMAL);
    for (const int number : {101, 102, 107, 108, 136}) {
        whenModalOpens([number](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            checkDialog(number, dialog);
            EndDialog(windowOfWidget(dialog), 0);
        });
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(static_cast<WORD>(number)), owner,
                        closingDialogProc, 0);
    }
    std::exit(problems == 0 ? 0 : 1);
}

TEST(DialogsOnWayland, AskForACloseBoxOnlyAndKeepTheirSize)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestServer weston;
    // The death test's child runs this body again: the compositor is the
    // parent's, named in the environment.
    const bool child = std::getenv("VELORIN_WAYLAND_TEST_CHILD") != nullptr;
    if (!child) {
        if (!startTestServer(weston, "weston.sh")) return;
        setenv("WAYLAND_DISPLAY", weston.env["WAYLAND_DISPLAY"].c_str(), 1);
        setenv("XDG_RUNTIME_DIR", weston.env["XDG_RUNTIME_DIR"].c_str(), 1);
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        setenv("VELORIN_WAYLAND_TEST_CHILD", "1", 1);
    }
    EXPECT_EXIT(checkDialogsOnWayland(), testing::ExitedWithCode(0), "");
    unsetenv("VELORIN_WAYLAND_TEST_CHILD");
}

}  // namespace
