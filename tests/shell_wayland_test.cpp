// The whole program on a Wayland compositor of the test's own (weston,
// headless), natively: its window opens through Wayland where no X server
// is, and a piece composed and played there is recorded whole. The program
// runs in child processes; this one only starts and stops the compositor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/file_contents.h"
#include "tests/support/modal_answer.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/program_in_process.h"
#include "tests/support/program_run.h"
#include "tests/support/test_servers.h"

namespace {

// Set by this process for its death tests' children, which find the
// compositor in their environment and start none of their own.
constexpr char childMark[] = "VELORIN_WAYLAND_TEST_CHILD";

class NativeWayland : public testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (std::getenv(childMark) != nullptr) return;
        startTestServer(weston, "weston.sh");
    }
    void TearDown() override { unsetenv(childMark); }
    // The compositor's environment, with no X server and no platform named:
    // Qt's own choice is what a Wayland session gets.
    std::vector<std::string> waylandSession() const
    {
        return {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY=" + weston.env.at("WAYLAND_DISPLAY"),
                "XDG_RUNTIME_DIR=" + weston.env.at("XDG_RUNTIME_DIR")};
    }
    void enterWaylandSession() const
    {
        for (const std::string& entry : waylandSession()) {
            const std::size_t equals = entry.find('=');
            if (equals == std::string::npos)
                unsetenv(entry.c_str());
            else
                setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        setenv(childMark, "1", 1);
    }
    TestServer weston;
};

// The client library's own trace of the protocol (WAYLAND_DEBUG) shows the
// window made and shown through the compositor: a toplevel with the
// program's caption and desktop name, configured, a buffer attached.
TEST_F(NativeWayland, TheWindowOpensThroughWaylandWithNoXServer)
{
    std::vector<std::string> environment = waylandSession();
    environment.emplace_back("WAYLAND_DEBUG=1");
    const ProgramRun run = runProgram({}, environment, 4000);
    EXPECT_TRUE(run.timedOut) << "ended with " << run.status << ": " << run.err.substr(0, 2000);
    EXPECT_THAT(run.err, testing::Not(testing::HasSubstr("no graphical display")));
    EXPECT_THAT(run.err, testing::ContainsRegex("-> xdg_toplevel@[0-9]+\\.set_title\\(\"Velorin\"\\)"));
    EXPECT_THAT(run.err, testing::ContainsRegex("-> xdg_toplevel@[0-9]+\\.set_app_id\\(\"org\\.velorin\\.Velorin\"\\)"));
    EXPECT_THAT(run.err, testing::ContainsRegex("xdg_surface@[0-9]+\\.configure\\("));
    EXPECT_THAT(run.err, testing::ContainsRegex("-> wl_surface@[0-9]+\\.attach\\(wl_buffer@"));
}

bool radioChecked(QWidget* dialog, int id)
{
    return SendMessageA(GetDlgItem(windowOfWidget(dialog), id), BM_GETCHECK, 0, 0) ==
           static_cast<LRESULT>(BST_CHECKED);
}

// The fastest tempo, chosen in the Tempo dialog with the keyboard: Tab to
// the checked button, Down until 200 is checked, Enter.
void chooseFastestTempo(HWND window)
{
    whenModalOpens([](QWidget* dialog) {
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab}) QTest::keyClick(dialog->focusWidget(), key);
        for (int i = 0; i < 10 && !radioChecked(dialog, 1014); ++i) QTest::keyClick(dialog->focusWidget(), Qt::Key_Down);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    SendMessageA(window, WM_COMMAND, commandTempo, 0);
}

// As main() starts the program: the command line (none) with the output
// the environment names, Qt on the platform of its own choice, WinMain.
// Once the window is on the compositor's screen: the fastest tempo,
// Compose, Play, the playback list written out for the parent, and the
// window closed when the piece has ended.
[[noreturn]] void playAPieceOnWayland(const std::string& listPath)
{
    runProgramAsStartedOnceShown(
        [listPath](HWND window) {
            if (QGuiApplication::platformName() != "wayland") std::exit(4);
            chooseFastestTempo(window);
            if (settings.tempo != 200) std::exit(6);
            SendMessageA(window, WM_COMMAND, commandCompose, 0);
            SendMessageA(window, WM_COMMAND, commandPlay, 0);
            QAction* stop = qtMenuActionOf(GetMenu(window), commandStop);
            if (!stop->isEnabled()) std::exit(7);  // not playing
            writeWords(listPath, playbackListWords());
            auto* ended = new QTimer(qApp);
            ended->setInterval(50);
            QObject::connect(ended, &QTimer::timeout, ended, [ended, stop, window] {
                if (stop->isEnabled()) return;
                ended->stop();
                qtWidgetOf(window)->close();
            });
            ended->start();
        },
        90000);
}

TEST_F(NativeWayland, APieceComposedAndPlayedIsRecordedWhole)
{
    const std::string path = artifactPath("wayland_piece.mid");
    const std::string listPath = artifactPath("wayland_piece.list");
    if (std::getenv(childMark) == nullptr) {
        std::remove(path.c_str());
        enterWaylandSession();
        setenv("VELORIN_MIDI_OUT", ("record:" + path).c_str(), 1);
    }
    EXPECT_EXIT(playAPieceOnWayland(listPath), testing::ExitedWithCode(0), "");
    unsetenv("VELORIN_MIDI_OUT");
    const Recording recording = readRecording(path);
    const std::vector<std::uint32_t> list = readWords(listPath);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(recording.sent.size(), list.size());  // the whole piece, every message
    for (std::size_t i = 0; i < list.size(); i++) EXPECT_EQ(wordOf(recording.sent[i]), list[i]) << i;
    std::size_t notes = 0;
    for (const SmfMessage& m : recording.sent) notes += (m.status & 0xF0) == 0x90 && m.data2 > 0 ? 1 : 0;
    EXPECT_GT(notes, 16u);
    EXPECT_TRUE(recording.closing.empty());  // the piece ended every note itself
}

}  // namespace
