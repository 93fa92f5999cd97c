// The whole program from WinMain: the message loop runs until the window is
// closed, and the program then returns 0, also while a piece plays. Each
// case runs in a child process of its own, which starts Qt afresh.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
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

// Compose and Play in the program's window, from inside its loop; exits 4
// without a window, 6 when the piece does not play.
HWND composeAndPlay()
{
    HWND window = programWindow();
    if (window == nullptr) std::exit(4);
    SendMessageA(window, WM_COMMAND, commandCompose, 0);
    SendMessageA(window, WM_COMMAND, commandPlay, 0);
    if (!qtMenuActionOf(GetMenu(window), commandStop)->isEnabled()) std::exit(6);  // not playing
    return window;
}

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
                    HWND window = composeAndPlay();
                    // Into the piece: the first events have gone out.
                    QTimer::singleShot(1300, [window] { qtWidgetOf(window)->close(); });
                }),
                testing::ExitedWithCode(0), noErrorReported);
}

// A chain's end switches the commands back on the timer thread, one
// marshalled call at a time. The window closed between two of them leaves
// the chain waiting for a loop that has gone: the program must still end.
// After Stop has switched them itself, Play is disabled by hand, so that
// the chain's end, at its pending event, changes it first; that change
// closes the window.
TEST_F(Lifecycle, ClosingTheWindowAsTheChainEndsEndsTheProgramWithZero)
{
    const std::string recording = testing::TempDir() + "velorin_lifecycle_end.mid";
    configureMidiOut({.setting = ("record:" + recording).c_str()});
    EXPECT_EXIT(runProgramInProcess([] {
                    HWND window = composeAndPlay();
                    QAction* play = qtMenuActionOf(GetMenu(window), commandPlay);
                    QTimer::singleShot(1300, [window, play] {
                        SendMessageA(window, WM_COMMAND, commandStop, 0);
                        play->setEnabled(false);
                        QObject::connect(play, &QAction::changed, play, [play, window] {
                            if (play->isEnabled()) qtWidgetOf(window)->close();
                        });
                    });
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
            exitWithWinMain();
        },
        testing::ExitedWithCode(1), "The main window could not be created.");
}

}  // namespace
