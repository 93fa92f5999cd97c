// The widgets behind a top-level window: a frame holding the menu bar above
// the client area, and the client area, where the window procedure paints
// and where the window's child controls live. Private to platform/.
#pragma once

#include <QMenuBar>
#include <QPointer>
#include <QWidget>

#include "platform/ui/records.h"

class ClientWidget : public QWidget {
public:
    ClientWidget(Window* window, QWidget* parent);
    // Fills the area with its window's background brush, again whenever
    // the palette changes.
    void fillBackground();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Window* window_;
};

class FrameWidget : public QWidget {
public:
    explicit FrameWidget(Window* window);
    void setMenuBar(QMenuBar* bar);
    void layOut();  // places the menu bar and the client area; also while hidden

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Window* window_;
    QPointer<QMenuBar> menuBar_;
};

// Tells the window procedure the client size when it has changed since it
// was last told.
void reportClientSize(Window* window);
