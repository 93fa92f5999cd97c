#include "platform/ui/application.h"

#include "platform/ui/thread_calls.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The arguments QApplication is made with: the program's name, then Qt's
// own options from the command line. QApplication keeps references to both
// the count and the array for its whole life.
char programName[] = "velorin";
std::vector<char*> qtArguments{programName, nullptr};
int qtArgumentCount = 1;

// The value of one of Qt's options ("-platform NAME"), else the variable's.
const char* qtSetting(const char* option, const char* variable)
{
    for (int i = 1; i + 1 < qtArgumentCount; i++)
        if (std::strcmp(qtArguments[static_cast<std::size_t>(i)], option) == 0)
            return qtArguments[static_cast<std::size_t>(i) + 1];
    return std::getenv(variable);
}

}  // namespace

void setQtArguments(const std::vector<char*>& arguments)
{
    qtArguments.assign(1, programName);
    qtArguments.insert(qtArguments.end(), arguments.begin(), arguments.end());
    qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
}

const char* displayName()
{
    return qtSetting("-display", "DISPLAY");
}

bool displayAvailable()
{
    const char* platform = qtSetting("-platform", "QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0) return true;
    // Qt ends the process when its X11 plugin cannot connect, so ask the
    // server first.
    const char* display = displayName();
    if (display == nullptr || *display == '\0') return false;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

bool startQtApplication()
{
    if (QApplication::instance() != nullptr) return true;
    if (!displayAvailable()) return false;
    new QApplication(qtArgumentCount, qtArguments.data());  // lives until the process ends
    // Desktops match the window to its menu entry, and so to its icon, by
    // this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELORIN_APP_ID));
    installUiThreadCalls();
    return true;
}

BOOL startWindowSystem()
{
    return startQtApplication() ? TRUE : FALSE;
}

const char* windowSystemVersion()
{
    return qVersion();
}
