/*
 * Drives the program's real window through its Qt widgets. The helpers turn a command or control
 * id into the widget behind it, then click it, trigger it or read its state, and record a test
 * failure when a menu item or button is not there. Most of the menu helpers rest on mainWindow,
 * which starts the program on first use. Dialogs are answered from inside their own modal loop,
 * because choosing the menu item does not return before the dialog has closed.
 */
#include "tests/support/shell_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/modal_answer.h"

HWND mainWindow()
{
    // The static initialiser runs the start-up once; later calls return the same handle, even a
    // null one, without a second try.
    static HWND window = [] {
        EXPECT_TRUE(startQtApplication());
        HWND started = startUp(GetModuleHandleA(nullptr), SW_SHOWNORMAL);
        EXPECT_NE(started, nullptr);
        pumpEvents(20);
        return started;
    }();
    return window;
}

QWidget* frameWidget(HWND window) { return qtWidgetOf(window); }
QWidget* clientWidget(HWND window) { return qtClientOf(window); }

QAction* menuItem(UINT commandId)
{
    QAction* action = qtMenuActionOf(GetMenu(mainWindow()), commandId);
    EXPECT_NE(action, nullptr) << "no menu item " << commandId;
    return action;
}

QAbstractButton* toolbarButton(UINT commandId)
{
    QToolButton* button = qtToolbarButtonOf(toolbarWindow, static_cast<int>(commandId));
    EXPECT_NE(button, nullptr) << "no toolbar button " << commandId;
    return button;
}

// False can mean grayed or missing, but a missing item has also failed the test in menuItem, so
// the two are not confused.
bool menuItemEnabled(UINT commandId)
{
    QAction* action = menuItem(commandId);
    return action != nullptr && action->isEnabled();
}

// What the user sees: the button's widget, not only its action.
bool toolbarButtonEnabled(UINT commandId)
{
    QAbstractButton* button = toolbarButton(commandId);
    return button != nullptr && button->isEnabled();
}

// An ASSERT here returns from this helper only; the calling test goes on with the failure
// recorded.
void chooseMenuItem(UINT commandId)
{
    QAction* action = menuItem(commandId);
    ASSERT_NE(action, nullptr);
    // Triggering a disabled action does nothing, so without this check a grayed item would pass
    // unnoticed.
    ASSERT_TRUE(action->isEnabled()) << "menu item " << commandId << " is grayed";
    action->trigger();
    // The command comes once the menu's handling has returned, as a
    // posted message; a dialog it opens runs its loop in here.
    QCoreApplication::sendPostedEvents();
}

void clickToolbarButton(UINT commandId)
{
    QAbstractButton* button = toolbarButton(commandId);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

void answerDialog(UINT commandId, const std::function<void(QWidget* dialog)>& answer)
{
    bool answered = false;
    // The answer is registered before the command is chosen, since chooseMenuItem stays inside the
    // dialog's loop until it closes.
    whenModalOpens([&answered, answer](QWidget* modal) {
        answered = true;
        answer(modal);
        // A dialog left open would block the test for good. The timer dies
        // with the dialog, so the pointer is valid whenever it fires.
        QTimer::singleShot(3000, modal, [modal] {
            // A dialog that the answer closed may still exist, hidden, when the timer fires; that
            // is no failure.
            if (!modal->isVisible()) return;
            ADD_FAILURE() << "the dialog was left open";
            closeDialog(modal, Closing::EscapeKey);
        });
    });
    chooseMenuItem(commandId);
    EXPECT_TRUE(answered) << "no dialog opened for command " << commandId;
    pumpEvents();
}

// Goes from the widget to its window handle, looks the id up there, and comes back to a widget. It
// records no failure itself; dialogButton does.
QWidget* dialogControl(QWidget* dialog, int controlId)
{
    HWND control = GetDlgItem(windowOfWidget(dialog), controlId);
    return qtWidgetOf(control);
}

QAbstractButton* dialogButton(QWidget* dialog, int controlId)
{
    // The cast gives null both for a missing control and for one that is not a button, such as a
    // text field.
    auto* button = qobject_cast<QAbstractButton*>(dialogControl(dialog, controlId));
    EXPECT_NE(button, nullptr) << "no button " << controlId;
    return button;
}

bool isChecked(QWidget* dialog, int controlId)
{
    QAbstractButton* button = dialogButton(dialog, controlId);
    return button != nullptr && button->isChecked();
}

void clickDialogButton(QWidget* dialog, int controlId)
{
    QAbstractButton* button = dialogButton(dialog, controlId);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

const char* closingName(Closing closing)
{
    switch (closing) {
    case Closing::OkButton: return "OK";
    case Closing::CancelButton: return "Cancel";
    case Closing::EscapeKey: return "Escape";
    case Closing::CloseBox: return "close box";
    }
    // Only for a value outside the enumeration; a switch without default lets the compiler warn
    // when a new way of closing is not named.
    return "?";
}

// The close box is what the window manager sends: a close event.
void closeDialog(QWidget* dialog, Closing closing)
{
    switch (closing) {
    // The two button cases need a control with that id in the dialog; without one the test fails
    // and the dialog stays open.
    case Closing::OkButton: clickDialogButton(dialog, IDOK); break;
    case Closing::CancelButton: clickDialogButton(dialog, IDCANCEL); break;
    case Closing::EscapeKey: QTest::keyClick(dialog, Qt::Key_Escape); break;
    case Closing::CloseBox: dialog->close(); break;
    }
}

void pumpEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The body runs before the test of the clock, so pumpEvents(0) still makes one pass. A longer
    // wait repeats passes of at most about 5 ms until the time is up.
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < milliseconds);
}

QImage grabImage(QWidget* widget) { return widget->grab().toImage(); }

void saveArtefact(QWidget* widget, const char* name)
{
    if (std::getenv("VELORIN_TEST_ARTIFACTS") == nullptr) return;
    // An empty result from saveScreenshot counts as a failure to save, but only when artefacts
    // were asked for.
    EXPECT_FALSE(saveScreenshot(widget, QString::fromLatin1(name)).isEmpty()) << name;
}
