#include "tests/support/program_in_process.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "platform/ui/ui_testing.h"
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
    QTimer::singleShot(20000, [] { std::exit(5); });
    char commandLine[] = "";
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
}

HWND programWindow()
{
    QWidget* toolbar = qtWidgetOf(toolbarWindow);
    return toolbar != nullptr ? windowOfWidget(toolbar->window()) : nullptr;
}
