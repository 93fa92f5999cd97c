// SIGINT, SIGTERM and SIGHUP end the program as its close box does. The
// handler only writes the signal's number into a pipe; the message loop
// watches the pipe's other end and closes the windows, so that everything a
// close does (the playback stopped, the outputs closed, files finished) is
// done on the user-interface thread as usual. Once the program has left its
// loop and run its exit handlers, the signal is raised again with its
// default action, so that the parent sees the conventional status. A second
// signal while this runs ends the process at once.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

namespace {

constexpr std::array<int, 3> endingSignals{SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t signalReceived = 0;
std::array<int, 2> signalPipe{-1, -1};

void onEndingSignal(int number)
{
    if (signalReceived != 0) {
        signal(number, SIG_DFL);
        raise(number);   // delivered as soon as this handler returns
        return;
    }
    signalReceived = number;
    const int saved = errno;
    const auto byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Registered before any output opens, so it runs after the handlers that
// close them.
void raiseAgainAtExit()
{
    const int number = signalReceived;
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

BOOL endOnSignals()
{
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
