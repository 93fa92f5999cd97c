// The program as a screen reader's user meets it: started on an X server
// of its own with a window manager (Qt's offscreen platform has no AT-SPI
// bridge) in a session with a real AT-SPI registry, and walked through AT-SPI by a pyatspi
// client (tests/support/atspi_walk.py) as Orca walks it: the frame and its
// two lines of text, the toolbar's named buttons, the option dialogs'
// radio buttons and group boxes, the help document and its links, and
// menu items that open a modal dialog answering the client at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/test_servers.h"

namespace {

// The program, started in the background with these variables set; its
// output goes to `log`.
pid_t startProgram(const std::vector<std::string>& environment, const std::string& log)
{
    const pid_t child = fork();
    if (child == 0) {
        for (const std::string& entry : environment) {
            const auto equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        const std::string program = programPath();
        std::freopen(log.c_str(), "w", stdout);
        dup2(fileno(stdout), 2);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Ends the program as a session's end does (SIGTERM, which closes its
// windows); the status it ended with, or -1 when it had to be killed.
int endProgram(pid_t child)
{
    kill(child, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    for (std::string line; std::getline(file, line);) text += line + "\n";
    return text;
}

TEST(ScreenReader, FindsNamesRolesStatesAndTextAndIsNeverBlockedByADialog)
{
    TestServer display;
    if (!startTestServer(display, "xvfb-wm.sh")) return;
    TestServer atspi;
    if (!startTestServer(atspi, "atspi.sh")) return;
    const std::vector<std::string> session = {
        "DISPLAY=" + display.env["DISPLAY"],
        "DBUS_SESSION_BUS_ADDRESS=" + atspi.env["DBUS_SESSION_BUS_ADDRESS"],
        "XDG_RUNTIME_DIR=" + atspi.env["XDG_RUNTIME_DIR"],
    };
    std::vector<std::string> programEnvironment = session;
    programEnvironment.insert(programEnvironment.end(), {
        "QT_QPA_PLATFORM=xcb",
        // Qt publishes its windows on the registry only for a screen
        // reader that says it runs, or when told to always.
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
        "VELORIN_MIDI_OUT=record:" + atspi.dir + "/take.mid",
    });
    const std::string log = atspi.dir + "/velorin.log";
    const pid_t program = startProgram(programEnvironment, log);
    ASSERT_GT(program, 0);

    const std::string walker = std::string(VELORIN_SOURCE_DIR) + "/tests/support/atspi_walk.py";
    const ProgramRun walk = runCommand("/usr/bin/python3", {walker}, session, 180000);
    std::cout << walk.out << std::flush;
    const int ended = endProgram(program);
    EXPECT_FALSE(walk.timedOut) << "the walk did not end in 180 s";
    EXPECT_EQ(walk.status, 0) << walk.err << "\nthe program's output:\n" << fileText(log);
    EXPECT_TRUE(ended != -1 && WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM)
        << "the program did not end on SIGTERM (status " << ended << "):\n" << fileText(log);
}

}  // namespace
