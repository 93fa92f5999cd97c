#include "platform/ui/application.h"

#include "platform/ui/records.h"
#include "platform/ui/thread_calls.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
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

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The platforms Qt tries, in its order: those named (-platform or
// QT_QPA_PLATFORM, a list split by ';'), else Wayland first where
// WAYLAND_DISPLAY is set, then X11.
std::vector<std::string> platformsTried()
{
    const char* named = qtSetting("-platform", "QT_QPA_PLATFORM");
    if (named == nullptr || *named == '\0')
        return std::getenv("WAYLAND_DISPLAY") != nullptr ? std::vector<std::string>{"wayland", "xcb"}
                                                         : std::vector<std::string>{"xcb"};
    std::vector<std::string> platforms;
    std::string list(named);
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start) platforms.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return platforms;
}

// The compositor's socket, as the Wayland client library finds it:
// WAYLAND_DISPLAY ("wayland-0" when empty), a path or a name in
// XDG_RUNTIME_DIR; empty when there is none to find.
std::string waylandSocket()
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string display = name != nullptr && *name != '\0' ? name : "wayland-0";
    if (display[0] == '/') return display;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return {};
    return std::string(runtime) + "/" + display;
}

bool waylandAvailable()
{
    const std::string path = waylandSocket();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool x11Available()
{
    const char* display = displayName();
    if (display == nullptr || *display == '\0') return false;
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

// Wayland's and X11's servers are asked; the other platforms (offscreen in
// tests) are taken as they come.
bool platformAvailable(const std::string& platform)
{
    if (startsWith(platform, "wayland")) return waylandAvailable();
    if (startsWith(platform, "xcb")) return x11Available();
    return true;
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

// The platforms named (-platform, else QT_QPA_PLATFORM) when none has a
// plugin; null when the platforms are Qt's own choice or one of them is
// installed. (The command line has checked -platform's value already.)
const char* namedPlatformMissing()
{
    const char* named = qtSetting("-platform", "QT_QPA_PLATFORM");
    if (named == nullptr || *named == '\0' || qtPlatformInstalled(named) != 0) return nullptr;
    return named;
}

// Qt ends the process when the last platform it tries cannot connect, or
// when it has no plugin for any platform named, so each is asked first.
bool displayAvailable()
{
    if (namedPlatformMissing() != nullptr) return false;
    const std::vector<std::string> platforms = platformsTried();
    return std::any_of(platforms.begin(), platforms.end(), platformAvailable);
}

// Kept for the caller until the next call.
const char* noDisplayReason()
{
    static std::string reason;
    reason.clear();
    if (const char* missing = namedPlatformMissing(); missing != nullptr) {
        const bool fromEnvironment = std::getenv("QT_QPA_PLATFORM") == missing;
        reason = std::string(fromEnvironment ? "QT_QPA_PLATFORM=" : "-platform ") + missing +
                 " names no installed Qt platform plugin";
        return reason.c_str();
    }
    for (const std::string& platform : platformsTried()) {
        if (!reason.empty()) reason += "; ";
        if (startsWith(platform, "wayland")) {
            const std::string socket = waylandSocket();
            reason += socket.empty() ? "XDG_RUNTIME_DIR is not set, where the Wayland compositor would be"
                                     : "cannot connect to the Wayland compositor at " + socket;
        } else if (startsWith(platform, "xcb")) {
            const char* display = displayName();
            reason += display == nullptr || *display == '\0' ? std::string("DISPLAY is not set")
                                                             : std::string("cannot connect to ") + display;
        }
    }
    return reason.c_str();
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
    installAccessibility();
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
