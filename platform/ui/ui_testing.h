// For tests only (library velorin_ui_testing): the Qt widgets behind the
// window-system handles, so that a test can click, type into and look at the
// real widgets the program uses, and Qt's application, which a test starts
// itself.
#pragma once

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"
#include "platform/ui/thread_calls.h"
#include "platform/ui/user_interface.h"

// The outer widget of a window (the top-level frame, a dialog, a control).
QWidget* qtWidgetOf(HWND window);
// The client area: where WM_PAINT paints and the child controls live. For a
// control, the control itself.
QWidget* qtClientOf(HWND window);
// The handle of a widget of ours (or of its nearest ancestor that is one).
HWND windowOfWidget(const QWidget* widget);

QMenuBar* qtMenuBarOf(HMENU menu);
QAction* qtMenuActionOf(HMENU menu, UINT commandId);  // null when the menu has no such item

QAction* qtToolbarActionOf(HWND toolbar, int commandId);
QToolButton* qtToolbarButtonOf(HWND toolbar, int commandId);
int qtToolbarImageCount(HWND toolbar);
QIcon qtToolbarImage(HWND toolbar, int index);

QImage qtImageOf(HBITMAP bitmap);

// The help viewer's window, once WinHelpA has opened it.
QWidget* qtHelpViewer();

// The directory the layer reads its resources from.
QString qtDataDirectory();

// Renders the window (the widget's own painting, with its children) into
// $VELORIN_TEST_ARTIFACTS/<name>.png; returns the file's path, or empty when
// it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);
QString saveScreenshot(HWND window, const QString& name);
