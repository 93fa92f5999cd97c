// Window records, the creation and destruction of windows, and messages sent
// to them.
#include <QApplication>
#include <QElapsedTimer>
#include <QVariant>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_widgets.h"

namespace {

// The dynamic property under which attachWidget stores the record's address on a widget; windowOf
// reads it back under the same name.
constexpr char windowProperty[] = "velorinWindow";
constexpr int defaultWidth = 640;
constexpr int defaultHeight = 480;

// Holds each record through a unique_ptr, so that growth of the vector moves only the pointers and
// a handle keeps its address. Nothing erases an entry: a destroyed window stays here with its flag
// set, which is why isLive can still be asked about an old handle.
std::vector<std::unique_ptr<Window>>& windows()
{
    static std::vector<std::unique_ptr<Window>> all;
    return all;
}

Window* createTopLevel(const WindowClass& windowClass, LPCSTR title, int x, int y, int width, int height,
                       HMENU menu)
{
    Window* window = newWindow(WindowKind::TopLevel);
    window->procedure = windowClass.procedure;
    auto* frame = new FrameWidget(window);
    auto* client = new ClientWidget(window, frame);
    attachWidget(window, frame, client);
    frame->setWindowTitle(QString::fromLocal8Bit(title != nullptr ? title : ""));
    if (windowClass.icon != nullptr) frame->setWindowIcon(windowClass.icon->icon);
    if (windowClass.cursor != nullptr) client->setCursor(windowClass.cursor->cursor);
    window->background = windowClass.background;
    // Reads window->background, so the brush must be stored first.
    client->fillBackground();
    // This is the size of the whole frame, menu bar included. CW_USEDEFAULT is replaced for each
    // dimension separately: a width of 800 with a default height gives 800 x 480.
    frame->resize(width == CW_USEDEFAULT ? defaultWidth : width, height == CW_USEDEFAULT ? defaultHeight : height);
    // With a default x the frame is not moved at all and y is ignored; with x = 50 and a default y
    // it goes to (50, 0).
    if (x != CW_USEDEFAULT) frame->move(x, y == CW_USEDEFAULT ? 0 : y);
    // A menu passed by the caller wins over the class's own, which is loaded only when none was
    // passed.
    if (menu == nullptr && windowClass.menuNumber != 0)
        menu = loadMenuResource(windowClass.module != nullptr ? windowClass.module : programModule(),
                                windowClass.menuNumber);
    if (menu != nullptr) {
        menu->owner = window;
        window->menu = menu;
        frame->setMenuBar(menu->bar);
    }
    // A hidden widget gets its resize event only when it is shown. Without this call a window with
    // no menu would have an unplaced client area during WM_CREATE and the first WM_SIZE.
    frame->layOut();
    return window;
}

// A child has one widget serving as both frame and client. Its Qt parent is the parent's client
// area, so x and y count from below the menu bar.
Window* createChild(const WindowClass& windowClass, Window* parent, int x, int y, int width, int height, int id)
{
    Window* window = newWindow(WindowKind::Control);
    window->procedure = windowClass.procedure;
    window->parent = parent;
    window->id = id;
    auto* widget = new ClientWidget(window, parent->client);
    attachWidget(window, widget, widget);
    widget->setGeometry(x == CW_USEDEFAULT ? 0 : x, y == CW_USEDEFAULT ? 0 : y,
                        width == CW_USEDEFAULT ? 0 : width, height == CW_USEDEFAULT ? 0 : height);
    return window;
}

}  // namespace

// A shown window is on the screen when ShowWindow returns, as in Windows, so
// that UpdateWindow paints at once. The wait serves the events of
// the showing (sizing, exposing), never input.
void waitUntilExposed(QWidget* frame)
{
    if (!frame->isWindow() || !frame->isVisible()) return;
    QElapsedTimer waited;
    waited.start();
    // Gives up after about a second, so a window that the display never exposes cannot hang the
    // caller. The handle is fetched anew each round because the events served may change it.
    while (frame->windowHandle() != nullptr && !frame->windowHandle()->isExposed() && waited.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The order matters: deliverMessage drops messages to a destroyed window, so WM_DESTROY must go
// out before the flag is set. The flag in turn is set before the children are visited, so they get
// their WM_DESTROY after the parent is already dead.
void destroyWindowRecords(Window* window)
{
    deliverMessage(window, WM_DESTROY, 0, 0);
    window->destroyed = true;
    for (const auto& child : windows())
        if (child->parent == window && !child->destroyed) destroyWindowRecords(child.get());
}

Window* newWindow(WindowKind kind)
{
    windows().push_back(std::make_unique<Window>());
    windows().back()->kind = kind;
    return windows().back().get();
}

void attachWidget(Window* window, QWidget* frame, QWidget* client)
{
    window->frame = frame;
    window->client = client;
    frame->setProperty(windowProperty, QVariant::fromValue(static_cast<void*>(window)));
    if (client != frame) client->setProperty(windowProperty, QVariant::fromValue(static_cast<void*>(window)));
}

// Looks at this widget only, not at its ancestors; a widget without the property yields null.
Window* windowOf(const QWidget* widget)
{
    if (widget == nullptr) return nullptr;
    return static_cast<Window*>(widget->property(windowProperty).value<void*>());
}

bool isLive(const Window* window)
{
    return window != nullptr && !window->destroyed && window->frame != nullptr;
}

QWidget* frameOf(const Window* window)
{
    return isLive(window) ? window->frame.data() : nullptr;
}

QWidget* clientOf(const Window* window)
{
    return isLive(window) ? window->client.data() : nullptr;
}

HWND CreateWindowExA(DWORD /*exStyle*/, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE /*instance*/, void* /*param*/)
{
    // Another thread gets null here; creation is not carried over to the user-interface thread as
    // SendMessageA is.
    if (!onUiThread() || !startQtApplication()) return nullptr;
    QApplication::setQuitOnLastWindowClosed(false);  // the program ends through its own message loop
    installUiThreadCalls();                          // in case Qt's application was made elsewhere
    installAccessibility();
    const WindowClass* windowClass = findWindowClass(className);
    if (windowClass == nullptr) return nullptr;
    Window* window = nullptr;
    // For a child the menu argument carries the control's id, so a handle value of 101 becomes id
    // 101.
    if ((style & WS_CHILD) != 0) {
        if (!isLive(parent)) return nullptr;
        window = createChild(*windowClass, parent, x, y, width, height,
                             static_cast<int>(reinterpret_cast<INT_PTR>(menu)));
    } else {
        window = createTopLevel(*windowClass, windowName, x, y, width, height, menu);
    }
    // The procedure can refuse the window by answering -1. It then still receives WM_DESTROY
    // through DestroyWindow, and the caller gets null.
    if (deliverMessage(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // Sends the first WM_SIZE after WM_CREATE, while the window may still be hidden. The size is
    // remembered, so the resize event on showing sends no second message unless the size differs.
    reportClientSize(window);
    if ((style & WS_VISIBLE) != 0) window->frame->show();
    return window;
}

BOOL DestroyWindow(HWND window)
{
    // A second call for the same window ends here with FALSE, so WM_DESTROY is not repeated.
    if (!onUiThread() || !isLive(window)) return FALSE;
    destroyWindowRecords(window);
    if (window->frame != nullptr) {
        window->frame->hide();
        window->frame->deleteLater();  // perhaps inside one of its own event handlers now
    }
    return TRUE;
}

BOOL ShowWindow(HWND window, int showCommand)
{
    QWidget* frame = frameOf(window);
    if (!onUiThread() || frame == nullptr) return FALSE;
    // The result tells whether the window was visible before, not whether the call worked: FALSE
    // also comes back for a first successful showing.
    const BOOL wasVisible = frame->isVisible() ? TRUE : FALSE;
    switch (showCommand) {
    case SW_HIDE: frame->hide(); break;
    case SW_SHOWMINIMIZED: frame->showMinimized(); break;
    case SW_SHOWMAXIMIZED: frame->showMaximized(); break;
    default: frame->show(); break;
    }
    waitUntilExposed(frame);
    return wasVisible;
}

BOOL UpdateWindow(HWND window)
{
    QWidget* client = clientOf(window);
    if (!onUiThread() || client == nullptr) return FALSE;
    if (client->isVisible()) client->repaint();  // paints now, through WM_PAINT
    return TRUE;
}

// Completes the path of the close box: FrameWidget::closeEvent sends WM_CLOSE, and a procedure
// that passes it on here lets the window be destroyed.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/)
{
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

// Runs on the calling thread. Toolbars, status bars and controls try their built-in handler first;
// when it declines, the message goes on to the window's procedure, or to DefWindowProcA if there
// is none.
LRESULT deliverMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!isLive(window)) return 0;
    LRESULT result = 0;
    switch (window->kind) {
    case WindowKind::Toolbar:
        if (toolbarMessage(window, message, wParam, lParam, &result)) return result;
        break;
    case WindowKind::StatusBar:
        if (statusBarMessage(window, message, wParam, lParam, &result)) return result;
        break;
    case WindowKind::Control:
        if (buttonMessage(window, message, wParam, lParam, &result)) return result;
        break;
    case WindowKind::Dialog:
        if (window->dialogProcedure == nullptr) return 0;
        result = window->dialogProcedure(window, message, wParam, lParam);
        // A close the dialog procedure leaves unhandled comes back to it as WM_COMMAND with
        // IDCANCEL.
        if (result == 0 && message == WM_CLOSE) deliverCommand(window, IDCANCEL, BN_CLICKED, nullptr);
        // WM_INITDIALOG keeps the procedure's exact answer; for other messages any nonzero value,
        // say 5, becomes TRUE.
        return message == WM_INITDIALOG ? result : (result != 0 ? TRUE : FALSE);
    case WindowKind::TopLevel: break;
    }
    if (window->procedure != nullptr) return window->procedure(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Packs the id into the low word and the notification into the high word: id 1001 with
// notification 1 gives 0x000103E9. Only the low 16 bits of each survive.
void deliverCommand(Window* window, int commandId, int notification, Window* control)
{
    deliverMessage(window, WM_COMMAND,
                   MAKEWPARAM(static_cast<WORD>(commandId), static_cast<WORD>(notification)),
                   reinterpret_cast<LPARAM>(control));
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stays 0 when the call is not carried out, as for another thread after endUiThreadCalls.
    LRESULT result = 0;
    runOnUiThread([&] { result = deliverMessage(window, message, wParam, lParam); });
    return result;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (rect == nullptr) return FALSE;
    *rect = RECT{0, 0, 0, 0};
    BOOL ok = FALSE;
    runOnUiThread([&] {
        const QWidget* client = clientOf(window);
        if (client == nullptr) return;
        rect->right = client->width();
        rect->bottom = client->height();
        ok = TRUE;
    });
    return ok;
}

// A control shows the text in its own way (a button's or label's text, a
// group box's title); a window shows it as its caption.
BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    BOOL ok = FALSE;
    runOnUiThread([&] {
        QWidget* widget = frameOf(window);
        if (widget == nullptr) return;
        const QString value = QString::fromLocal8Bit(text != nullptr ? text : "");
        // Asks Qt's meta-object which property the widget has, so buttons, labels and group boxes
        // need no cases of their own; "text" is tried before "title".
        const QMetaObject* type = widget->metaObject();
        if (window->kind == WindowKind::StatusBar)
            setStatusText(window, value);
        else if (window->kind == WindowKind::Control && type->indexOfProperty("text") >= 0) {
            widget->setProperty("text", value);
            fitControlCaption(window);
        }
        else if (window->kind == WindowKind::Control && type->indexOfProperty("title") >= 0)
            widget->setProperty("title", value);
        else
            widget->setWindowTitle(value);
        ok = TRUE;
    });
    return ok;
}

HMENU GetMenu(HWND window)
{
    return isLive(window) ? window->menu : nullptr;
}
