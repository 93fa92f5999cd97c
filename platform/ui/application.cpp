#include "platform/ui/application.h"

#include "platform/ui/thread_calls.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0) return true;
    // Qt ends the process when its X11 plugin cannot connect, so ask the
    // server first.
    const char* display = std::getenv("DISPLAY");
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
    // QApplication keeps references to both for its whole life.
    static int argc = 1;
    static char name[] = "velorin";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives until the process ends
    installUiThreadCalls();
    return true;
}
