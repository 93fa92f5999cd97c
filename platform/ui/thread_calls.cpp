#include "platform/ui/thread_calls.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

// Why a marshalled call cannot deadlock
// -------------------------------------
// The timer thread calls EnableMenuItem, SendMessageA (to the toolbar) and
// MessageBoxA; the work must run on the user-interface thread, which owns
// the widgets, and the caller waits until it has run. The caller puts the
// work on `pending` and posts a queued call to the application object; the
// user-interface thread runs the work from its event loop, whichever loop
// that is at the moment: the message loop's GetMessageA, a modal dialog's or
// message box's exec, Qt's own. A wait can only become a deadlock if the
// user-interface thread in turn waits for the waiting thread. It never does:
//  - a caller that is the user-interface thread runs the work directly, so
//    it never waits for itself; and so does any caller while no Qt
//    application exists (nothing else owns widgets then);
//  - the layer never blocks the user-interface thread on another thread;
//    code of the program that must do so (waiting for a timer callback to
//    end) calls serveUiThreadCalls() while it waits;
//  - the work itself only touches widgets and returns; it never waits for a
//    thread, and a message box it opens runs its own event loop, in which
//    further marshalled calls are served;
//  - once the user-interface thread has stopped running an event loop for
//    good, endUiThreadCalls() releases every waiting caller and refuses new
//    work, so a timer callback at the program's end returns instead of
//    waiting for a loop that will never run again.
// Calls from several threads are served in the order they were queued.
//
// The caller wakes the user-interface thread by writing to an eventfd that a
// socket notifier of that thread watches, rather than by posting a Qt event:
// the caller then touches nothing of Qt, and everything the two threads
// share passes through `callsMutex`, an ordering that ThreadSanitizer can see
// (Qt hands its posted events over under a lock of its own that it cannot).
// Socket notifiers are served by every event loop, nested ones included.

namespace {

struct Call {
    const std::function<void()>* work;
    bool taken = false;  // the user-interface thread has begun to run it
    bool done = false;
};

std::mutex callsMutex;
std::condition_variable callsDone;
std::deque<Call*> pending;
bool ended = false;
std::atomic<int> wakeDescriptor{-1};

void serveCalls()
{
    std::unique_lock lock(callsMutex);
    while (!pending.empty()) {
        Call* call = pending.front();
        pending.pop_front();
        call->taken = true;
        lock.unlock();
        (*call->work)();
        lock.lock();
        call->done = true;
        callsDone.notify_all();
    }
}

void wakeUiThread()
{
    const int descriptor = wakeDescriptor.load();
    if (descriptor >= 0) {
        const std::uint64_t one = 1;
        if (write(descriptor, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return;
    }
    // No notifier yet (Qt's application was made elsewhere): a queued call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), serveCalls, Qt::QueuedConnection);
}

}  // namespace

void installUiThreadCalls()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread() || wakeDescriptor.load() >= 0) return;
    const int descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (descriptor < 0) return;
    auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [descriptor] {
        std::uint64_t count = 0;
        if (read(descriptor, &count, sizeof count) < 0) {
            // EAGAIN: already drained by an earlier activation
        }
        serveCalls();
    });
    wakeDescriptor.store(descriptor);
}

bool onUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

bool runOnUiThread(const std::function<void()>& work)
{
    if (onUiThread()) {
        work();
        return true;
    }
    Call call{&work};
    {
        std::lock_guard lock(callsMutex);
        if (ended) return false;
        pending.push_back(&call);
    }
    wakeUiThread();
    std::unique_lock lock(callsMutex);
    // Work already begun is waited for even after the end, since it still
    // refers to the caller's stack.
    callsDone.wait(lock, [&call] { return call.done || (ended && !call.taken); });
    if (call.done) return true;
    std::erase(pending, &call);
    return false;
}

void serveUiThreadCalls()
{
    if (onUiThread()) serveCalls();
}

void endUiThreadCalls()
{
    std::lock_guard lock(callsMutex);
    ended = true;
    callsDone.notify_all();
}
