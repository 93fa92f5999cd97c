// SIGINT, SIGTERM and SIGHUP end the program as its close box does. The
// handler only writes the signal's number into a pipe; the message loop
// watches the pipe's other end and closes the windows, so that everything a
// close does (the playback stopped, the outputs closed, files finished) is
// done on the user-interface thread as usual. Once the program has left its
// loop and run its exit handlers, the signal is raised again with its
// default action, so that the parent sees the conventional status.
//
// A logout sends SIGTERM and SIGHUP together, and an impatient user presses
// Ctrl+C twice: signals that follow the first while its close runs (a fifth
// of a second or so) change nothing. Only one that comes when the close has
// run for more than two seconds, and so seems stuck, ends the process at
// once, after the program's last resort (its files kept as they stand).
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

constexpr std::array<int, 3> endingSignals{SIGINT, SIGTERM, SIGHUP};
constexpr std::int64_t closeGraceNs = 2'000'000'000;

// Handlers may run on two threads at once: the first signal is the one
// that wins the exchange. Its moment is "never" until it is stored, so that
// a signal meanwhile is not taken for a late one.
std::atomic<int> signalReceived{0};
std::atomic<std::int64_t> firstSignalNs{std::numeric_limits<std::int64_t>::max()};
std::atomic<void (*)()> lastResort{nullptr};
std::array<int, 2> signalPipe{-1, -1};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs with the three signals blocked on its thread; the one raised here is
// delivered, with its default action, as soon as the handler returns.
void endAtOnce(int number)
{
    void (*resort)() = lastResort.load();
    if (resort != nullptr) resort();
    signal(number, SIG_DFL);
    raise(number);
}

void onEndingSignal(int number)
{
    const int saved = errno;
    const std::int64_t now = monotonicNs();
    int none = 0;
    if (signalReceived.compare_exchange_strong(none, number)) {
        firstSignalNs.store(now);
        const auto byte = static_cast<char>(number);
        [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    } else if (now - firstSignalNs.load() > closeGraceNs) {
        endAtOnce(number);
    }
    errno = saved;
}

// Registered before any output opens, so it runs after the handlers that
// close them.
void raiseAgainAtExit()
{
    const int number = signalReceived.load();
    if (number == 0) return;
    std::fflush(nullptr);
    signal(number, SIG_DFL);
    sigset_t only{};
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

// A modal dialog goes first, as a user would close it before the window.
void closeWindows()
{
    for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr;) {
        modal->close();
        QWidget* next = QApplication::activeModalWidget();
        if (next == modal) break;
        modal = next;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Window* window = windowOf(widget);
        if (window != nullptr && window->kind == WindowKind::TopLevel && isLive(window)) widget->close();
    }
}

void drainSignalPipe()
{
    std::array<char, 16> bytes{};
    while (read(signalPipe[0], bytes.data(), bytes.size()) > 0) {}
    closeWindows();
}

}  // namespace

BOOL endOnSignals(void (*atOnce)())
{
    lastResort.store(atOnce);
    if (signalPipe[0] >= 0) return TRUE;
    if (!onUiThread() || !startQtApplication()) return FALSE;
    if (pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "endOnSignals: no pipe for the signals: %s\n", std::strerror(errno));
        return FALSE;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drainSignalPipe(); });
    std::atexit(raiseAgainAtExit);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : endingSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : endingSignals) sigaction(number, &action, nullptr);
    return TRUE;
}
