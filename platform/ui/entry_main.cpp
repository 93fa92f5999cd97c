// The program's start: Qt's application, then the program's own WinMain.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/thread_calls.h"
#include "platform/ui/user_interface.h"

namespace {

void reportNoDisplay()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        std::fprintf(stderr, "velorin: no graphical display could be opened (DISPLAY is not set); "
                             "Velorin needs a desktop session.\n");
    else
        std::fprintf(stderr, "velorin: no graphical display could be opened (cannot connect to DISPLAY=%s); "
                             "Velorin needs a desktop session.\n", display);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!displayAvailable() || !startQtApplication()) {
        reportNoDisplay();
        return 1;
    }
    // The program does not read its command line; it is handed over as the
    // original system would, without the program's name.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const int result = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    // No event loop runs from here on: a timer callback still switching the
    // commands must not wait for one.
    endUiThreadCalls();
    return result;
}
