// The program's main window, started once per test process, and the real
// widgets behind its menu, toolbar and dialogs, for the shell's tests.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/ui/user_interface.h"

// Starts Qt and runs the program's start-up (window, command states,
// Settings) on first use; the message loop is not entered: Qt's event loop
// runs wherever a test waits.
HWND mainWindow();
QWidget* frameWidget(HWND window);   // the top-level widget, menu bar included
QWidget* clientWidget(HWND window);  // where the window procedure paints

// The menu item or toolbar button of a command id; they fail the test
// (and return null) when there is none.
QAction* menuItem(UINT commandId);
QAbstractButton* toolbarButton(UINT commandId);
bool menuItemEnabled(UINT commandId);
bool toolbarButtonEnabled(UINT commandId);

// Chooses the menu item as a user would (through its real action), and
// lets its command, which comes as a posted message, run.
void chooseMenuItem(UINT commandId);
// Clicks the toolbar button with the mouse.
void clickToolbarButton(UINT commandId);

// Chooses the menu item that opens a modal dialog and runs `answer` inside
// it once it is shown; returns when the dialog has closed. A dialog the
// answer leaves open fails the test and is closed after a few seconds.
void answerDialog(UINT commandId, const std::function<void(QWidget* dialog)>& answer);
// The control of a dialog by its id in the dialog's template.
QAbstractButton* dialogButton(QWidget* dialog, int controlId);
QWidget* dialogControl(QWidget* dialog, int controlId);
bool isChecked(QWidget* dialog, int controlId);
void clickDialogButton(QWidget* dialog, int controlId);

// Ways of closing a dialog that a user has.
enum class Closing { OkButton, CancelButton, EscapeKey, CloseBox };
const char* closingName(Closing closing);
void closeDialog(QWidget* dialog, Closing closing);

// Lets Qt handle what is pending (paints, layouts, queued calls).
void pumpEvents(int milliseconds = 0);
// The widget as it is drawn now.
QImage grabImage(QWidget* widget);
// Keeps a PNG of the widget under $VELORIN_TEST_ARTIFACTS (when set).
void saveArtefact(QWidget* widget, const char* name);
