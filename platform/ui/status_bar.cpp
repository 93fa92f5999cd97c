// The status bar control, with its size grip, along its parent's bottom edge.
#include <QLabel>
#include <QStatusBar>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

// Keeps the bar at its preferred height across the parent's full width: with a parent 600 high and
// a hint of 22, the top is at 578.
void fitToParent(Window* statusBar)
{
    QWidget* bar = statusBar->frame;
    QWidget* parent = bar != nullptr ? bar->parentWidget() : nullptr;
    if (parent == nullptr) return;
    const int height = bar->sizeHint().height();
    bar->setGeometry(0, parent->height() - height, parent->width(), height);
}

}  // namespace

// Qt's controls need no registration.
void InitCommonControls() {}

// SB_SETTEXTA and SB_SETTIPTEXTA have one part to set: the bar's only label.
bool statusBarMessage(Window* statusBar, UINT message, WPARAM /*wParam*/, LPARAM lParam, LRESULT* result)
{
    if (message == SB_SETTEXTA || message == SB_SETTIPTEXTA) {
        const auto* text = reinterpret_cast<const char*>(lParam);
        // A null string clears the text or the tooltip.
        const QString value = QString::fromLocal8Bit(text != nullptr ? text : "");
        if (message == SB_SETTEXTA) setStatusText(statusBar, value);
        auto* label = statusBar->frame->findChild<QLabel*>();
        if (message == SB_SETTIPTEXTA && label != nullptr) label->setToolTip(value);
        *result = TRUE;
        return true;
    }
    // False leaves the message to the caller, with *result untouched. For WM_SIZE the parameters
    // are ignored, since fitToParent measures the parent itself.
    if (message != WM_SIZE) return false;
    fitToParent(statusBar);
    *result = 0;
    return true;
}

void setStatusText(Window* statusBar, const QString& text)
{
    auto* label = statusBar->frame->findChild<QLabel*>();
    if (label != nullptr) label->setText(text);
}

HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id)
{
    // All refusals come before newWindow, so a refused call leaves no record behind. Qt is started
    // only once the thread and the parent have passed.
    if (!onUiThread() || !isLive(parent) || !startQtApplication()) return nullptr;
    Window* statusBar = newWindow(WindowKind::StatusBar);
    statusBar->parent = parent;
    statusBar->id = static_cast<int>(id);
    auto* bar = new QStatusBar(parent->client);
    bar->setSizeGripEnabled((static_cast<DWORD>(style) & SBARS_SIZEGRIP) != 0);
    bar->setAutoFillBackground(true);
    bar->setBackgroundRole(QPalette::Button);
    auto* label = new QLabel(QString::fromLocal8Bit(text != nullptr ? text : ""), bar);
    // The stretch of 1 lets the only label take the width that is left.
    bar->addWidget(label, 1);
    // Attached before fitting, because fitToParent reaches the widget through the record's frame.
    attachWidget(statusBar, bar, bar);
    fitToParent(statusBar);
    // Qt keeps a child added to an already visible parent hidden until it is shown explicitly.
    if ((static_cast<DWORD>(style) & WS_VISIBLE) != 0) bar->show();
    return statusBar;
}
