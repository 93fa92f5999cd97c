// The whole program from WinMain: the message loop runs until the window is
// closed, and the program then returns 0, also while a piece plays. Each
// case runs in a child process of its own, which starts Qt afresh.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>
#include <string>

#include "platform/qt_access.h"
#include "platform/qt_application.h"
#include "shell/main_window.h"

namespace {

// Runs the program's WinMain in this process with the given actions armed
// to run from inside its message loop, and exits with its result.
[[noreturn]] void runProgram(const std::function<void()>& actionsInLoop)
{
    if (!startQtApplication()) std::exit(3);
    QTimer::singleShot(50, actionsInLoop);
    QTimer::singleShot(10000, [] { std::exit(5); });  // a loop that does not end fails, not hangs
    char commandLine[] = "";
    std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
}

HWND programWindow()
{
    QWidget* toolbar = qtWidgetOf(toolbarWindow);
    return toolbar != nullptr ? windowOfWidget(toolbar->window()) : nullptr;
}

class Lifecycle : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Lifecycle, ClosingTheWindowEndsTheProgramWithZero)
{
    EXPECT_EXIT(runProgram([] {
                    HWND window = programWindow();
                    if (window == nullptr) std::exit(4);
                    qtWidgetOf(window)->close();
                }),
                testing::ExitedWithCode(0), "");
}

// The window procedure does not stop the playback first; the program's end
// ends it.
TEST_F(Lifecycle, ClosingTheWindowDuringPlaybackEndsTheProgramWithZero)
{
    const std::string recording = testing::TempDir() + "velorin_lifecycle.mid";
    setenv("VELORIN_MIDI_OUT", ("record:" + recording).c_str(), 1);
    EXPECT_EXIT(runProgram([] {
                    HWND window = programWindow();
                    if (window == nullptr) std::exit(4);
                    SendMessageA(window, WM_COMMAND, commandCompose, 0);
                    SendMessageA(window, WM_COMMAND, commandPlay, 0);
                    // Into the piece: the first events have gone out.
                    QTimer::singleShot(1300, [window] { qtWidgetOf(window)->close(); });
                }),
                testing::ExitedWithCode(0), "");
}

}  // namespace
