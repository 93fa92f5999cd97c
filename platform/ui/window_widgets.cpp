#include "platform/ui/window_widgets.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>

ClientWidget::ClientWidget(Window* window, QWidget* parent) : QWidget(parent), window_(window) {}

// Only the window colour is the widget's own; every other role still comes
// from the desktop's palette. The children (toolbar, status bar) inherit it
// as they inherit a window's background in Windows.
void ClientWidget::fillBackground()
{
    const QColor colour = brushColour(window_->background);
    setAutoFillBackground(true);
    if (palette().isBrushSet(QPalette::Active, QPalette::Window) && palette().color(QPalette::Window) == colour) return;
    QPalette own = palette();
    own.setColor(QPalette::Window, colour);
    setPalette(own);
}

void ClientWidget::changeEvent(QEvent* event)
{
    const bool paletteChanged =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
    if (paletteChanged && isLive(window_) && window_->kind == WindowKind::TopLevel && window_->client == this)
        fillBackground();
    QWidget::changeEvent(event);
}

// WM_PAINT runs inside Qt's paint event, the only place where a QPainter may
// paint the widget; BeginPaint hands the program this painter.
void ClientWidget::paintEvent(QPaintEvent*)
{
    if (!isLive(window_)) return;
    QPainter painter(this);
    painter.setPen(systemColour(COLOR_WINDOWTEXT));  // the default text colour of a window's context
    painter.setFont(font());
    const std::vector<PaintedText> before = std::move(window_->paintedTexts);
    window_->paintedTexts.clear();
    window_->painter = &painter;
    deliverMessage(window_, WM_PAINT, 0, 0);
    window_->painter = nullptr;
    if (window_->paintedTexts != before) paintedTextsChanged(window_);
}

void ClientWidget::resizeEvent(QResizeEvent*)
{
    reportClientSize(window_);
}

FrameWidget::FrameWidget(Window* window) : QWidget(nullptr), window_(window) {}

void FrameWidget::setMenuBar(QMenuBar* bar)
{
    menuBar_ = bar;
    if (bar != nullptr) {
        bar->setNativeMenuBar(false);  // always inside the window, so the layout is known
        bar->setParent(this);
        bar->show();
    }
    layOut();
}

void FrameWidget::layOut()
{
    int top = 0;
    if (QMenuBar* bar = menuBar_.data()) {
        const int barHeight = bar->heightForWidth(width());
        top = barHeight > 0 ? barHeight : bar->sizeHint().height();
        bar->setGeometry(0, 0, width(), top);
    }
    if (QWidget* client = window_->client.data()) client->setGeometry(0, top, width(), std::max(0, height() - top));
}

void FrameWidget::resizeEvent(QResizeEvent*)
{
    layOut();
}

// The close box asks the window procedure (WM_CLOSE); the window goes only
// when the procedure, or DefWindowProcA, destroys it.
void FrameWidget::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (isLive(window_)) deliverMessage(window_, WM_CLOSE, 0, 0);
}

void reportClientSize(Window* window)
{
    const QWidget* client = clientOf(window);
    if (client == nullptr) return;
    const int width = client->width();
    const int height = client->height();
    if (width == window->lastWidth && height == window->lastHeight) return;
    window->lastWidth = width;
    window->lastHeight = height;
    deliverMessage(window, WM_SIZE, SIZE_RESTORED,
                   MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}
