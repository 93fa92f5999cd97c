// The message queue and the message loop. Qt delivers input, painting and
// sizing as events; the queue carries what the program posts itself (the quit
// message above all), and GetMessageA waits for it inside Qt's event loop.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <deque>
#include <mutex>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

std::mutex queueMutex;
std::deque<MSG> queue;

DWORD messageTime()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return static_cast<DWORD>(clock.elapsed());
}

void post(const MSG& message)
{
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(message);
    }
    // A loop waiting in GetMessageA has to look at the queue again.
    if (QCoreApplication::instance() != nullptr) {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
        if (dispatcher != nullptr) dispatcher->wakeUp();
    }
}

bool matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax)
{
    if (message.message == WM_QUIT) return true;
    if (window != nullptr && message.hwnd != window) return false;
    return (filterMin == 0 && filterMax == 0) || (message.message >= filterMin && message.message <= filterMax);
}

bool takeMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    std::lock_guard lock(queueMutex);
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(*it, window, filterMin, filterMax)) continue;
        *message = *it;
        queue.erase(it);
        return true;
    }
    return false;
}

}  // namespace

void PostQuitMessage(int exitCode)
{
    post(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, messageTime(), POINT{0, 0}});
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    post(MSG{window, message, wParam, lParam, messageTime(), POINT{0, 0}});
    return TRUE;
}

// Without a display there is no loop to run: the quit message is made up so
// that the program's loop ends.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    if (message == nullptr) return FALSE;
    if (!onUiThread() || !startQtApplication()) {
        *message = MSG{nullptr, WM_QUIT, 0, 0, messageTime(), POINT{0, 0}};
        return FALSE;
    }
    while (!takeMessage(message, window, filterMin, filterMax))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return message->message == WM_QUIT ? FALSE : TRUE;
}

// Keys reach the widgets as Qt events, so there is nothing to translate.
BOOL TranslateMessage(const MSG* /*message*/)
{
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (message == nullptr || !isLive(message->hwnd)) return 0;
    return deliverMessage(message->hwnd, message->message, message->wParam, message->lParam);
}
