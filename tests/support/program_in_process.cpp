/*
 * Runs the whole program inside the test's process and ends that process with runWinMain's result.
 * The callers' actions are armed on a polling timer first, because they can only run inside the
 * event loop that starts afterwards. A failed start exits with 2 or 3 and a run past its limit
 * with 5, so a test can tell these apart.
 */
#include "tests/support/program_in_process.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <QWidget>
#include <cstdlib>

#include <unistd.h>

#include "platform/ui/ui_testing.h"
#include "shell/command_line.h"
#include "shell/shell_testing.h"

void runProgramInProcess(const std::function<void()>& actionsInLoop)
{
    if (!startQtApplication()) std::exit(3);
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, actionsInLoop] {
        if (settings.tempo == 0) return;
        poll->stop();
        actionsInLoop();
    });
    poll->start();
    failUnlessEndedWithin(20000);
    exitWithWinMain();
}

void runProgramAsStartedOnceShown(const std::function<void(HWND)>& actionsInLoop, int limitMs)
{
    char name[] = "velorin";
    char* argv[] = {name, nullptr};
    if (startProgram(1, argv) != goOn) std::exit(2);
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, actionsInLoop] {
        HWND window = programWindow();
        if (settings.tempo == 0 || window == nullptr) return;
        // The window handle is null until Qt has made the native window.
        QWindow* shown = qtWidgetOf(window)->windowHandle();
        if (shown == nullptr || !shown->isExposed()) return;
        // Stopped first, so that actions which run an event loop of their own are not started
        // twice.
        poll->stop();
        actionsInLoop(window);
    });
    poll->start();
    failUnlessEndedWithin(limitMs);
    exitWithWinMain();
}

void exitWithWinMain() { std::exit(runWinMain(SW_SHOWNORMAL)); }

void failUnlessEndedWithin(int ms)
{
    // For 20000 ms this fires after 20 s and the alarm below after 20 + 15 = 35 s, which gives the
    // timer the first chance.
    QTimer::singleShot(ms, [] {
        endUiThreadCalls();
        std::exit(5);
    });
    // A process stuck outside the loop (in its exit, say) is ended by the
    // alarm's default action, which the death test reports as a signal.
    alarm(static_cast<unsigned>(ms / 1000 + 15));
}

HWND programWindow()
{
    QWidget* toolbar = qtWidgetOf(toolbarWindow);
    return toolbar != nullptr ? windowOfWidget(toolbar->window()) : nullptr;
}
