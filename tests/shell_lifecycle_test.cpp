// The whole program from WinMain: the message loop runs until the window is
// closed, and the program then returns 0, also while a piece plays. Each
// case runs in a child process of its own, which starts Qt afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "platform/midi/midi_out.h"
#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/program_in_process.h"

namespace {

// A fatal error box also ends with 0; its text goes to standard error.
const auto noErrorReported = testing::Not(testing::HasSubstr("rror"));

class Lifecycle : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Lifecycle, ClosingTheWindowEndsTheProgramWithZero)
{
    EXPECT_EXIT(runProgramInProcess([] {
                    HWND window = programWindow();
                    if (window == nullptr) std::exit(4);
                    qtWidgetOf(window)->close();
                }),
                testing::ExitedWithCode(0), noErrorReported);
}

// The window procedure does not stop the playback first; the program's end
// ends it.
TEST_F(Lifecycle, ClosingTheWindowDuringPlaybackEndsTheProgramWithZero)
{
    const std::string recording = testing::TempDir() + "velorin_lifecycle.mid";
    configureMidiOut({.setting = ("record:" + recording).c_str()});
    EXPECT_EXIT(runProgramInProcess([] {
                    HWND window = programWindow();
                    if (window == nullptr) std::exit(4);
                    SendMessageA(window, WM_COMMAND, commandCompose, 0);
                    SendMessageA(window, WM_COMMAND, commandPlay, 0);
                    if (!qtMenuActionOf(GetMenu(window), commandStop)->isEnabled()) std::exit(6);  // not playing
                    // Into the piece: the first events have gone out.
                    QTimer::singleShot(1300, [window] { qtWidgetOf(window)->close(); });
                }),
                testing::ExitedWithCode(0), noErrorReported);
}

// Where no window can be made (here: no display at all), the program says
// so and ends with a failure rather than waiting in a loop for ever.
TEST_F(Lifecycle, NoMainWindowEndsTheProgramWithAMessage)
{
    EXPECT_EXIT(
        {
            unsetenv("QT_QPA_PLATFORM");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            char commandLine[] = "";
            std::exit(WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL));
        },
        testing::ExitedWithCode(1), "The main window could not be created.");
}

}  // namespace
