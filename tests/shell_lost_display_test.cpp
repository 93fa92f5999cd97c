// The display server going away while a piece is recorded: a compositor or
// an X server that crashes, or a logout that ends it before its clients.
// Qt then ends the program itself, at once and with status 1, after its
// own words; the outputs are closed first, so the take made so far is kept,
// a whole file whose notes are all ended, and no partial file is left. The
// program runs in a child process, on a display server of this test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/file_contents.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/program_in_process.h"
#include "tests/support/test_servers.h"

namespace {

// Set by this process for its death tests' children, which find the
// display in their environment and start none of their own, and the
// server's process id, which the child kills.
constexpr char childMark[] = "VELORIN_LOST_DISPLAY_CHILD";
constexpr char serverPidName[] = "VELORIN_LOST_DISPLAY_SERVER";

struct DisplayServer {
    const char* name;
    const char* script;
    const char* pidFile;
    const char* qtSays;   // Qt's words as it ends the program
};

constexpr DisplayServer displayServers[] = {
    {"Wayland", "weston.sh", "pid", "The Wayland connection broke"},
    {"X11", "xvfb-wm.sh", "xvfb.pid", "The X11 connection broke"},
};

class LostDisplay : public testing::TestWithParam<DisplayServer> {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        inTheChild = std::getenv(childMark) != nullptr;
        if (inTheChild) return;
        if (!startTestServer(server, GetParam().script)) return;
        // The server's environment alone, and Qt's own choice of platform.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
        for (const auto& [name, value] : server.env) setenv(name.c_str(), value.c_str(), 1);
        setenv(serverPidName, std::to_string(serverPid(server, GetParam().pidFile)).c_str(), 1);
        setenv(childMark, "1", 1);
    }
    void TearDown() override
    {
        unsetenv(childMark);
        unsetenv(serverPidName);
    }
    TestServer server;
    bool inTheChild = false;
};

void killTheDisplayServer()
{
    const char* pid = std::getenv(serverPidName);
    if (pid == nullptr || kill(static_cast<pid_t>(std::atoi(pid)), SIGKILL) != 0) std::exit(8);
}

// As main() starts the program. Once the window is shown: Compose, Play,
// the playback list written out for the parent, and the display server
// killed 2.5 s into the piece.
[[noreturn]] void recordUntilTheDisplayGoes(const std::string& listPath)
{
    runProgramAsStartedOnceShown(
        [listPath](HWND window) {
            SendMessageA(window, WM_COMMAND, commandCompose, 0);
            SendMessageA(window, WM_COMMAND, commandPlay, 0);
            if (!qtMenuActionOf(GetMenu(window), commandStop)->isEnabled()) std::exit(7);  // not playing
            writeWords(listPath, playbackListWords());
            QTimer::singleShot(2500, killTheDisplayServer);
        },
        30000);
}

TEST_P(LostDisplay, TheTakeSoFarIsKeptWithEveryNoteEnded)
{
    // A directory of the take's own, where a partial file would show.
    const std::filesystem::path directory = artifactPath((std::string("lost_display_") + GetParam().name).c_str());
    const std::string path = (directory / "piece.mid").string();
    const std::string listPath = (directory.string() + ".list");
    if (!inTheChild) {
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        setenv("VELORIN_MIDI_OUT", ("record:" + path).c_str(), 1);
    }
    EXPECT_EXIT(recordUntilTheDisplayGoes(listPath), testing::ExitedWithCode(1), GetParam().qtSays);
    unsetenv("VELORIN_MIDI_OUT");
    const Recording recording = readRecording(path);
    const std::vector<std::uint32_t> list = readWords(listPath);
    ASSERT_FALSE(recording.sent.empty());
    ASSERT_LT(recording.sent.size(), list.size());  // lost mid-piece
    for (std::size_t i = 0; i < recording.sent.size(); i++) EXPECT_EQ(wordOf(recording.sent[i]), list[i]) << i;
    ASSERT_FALSE(recording.closing.empty());  // the notes sounding then were ended at the close
    for (const SmfMessage& m : recording.closing) EXPECT_EQ(m.status & 0xF0, 0x80) << int{m.status};
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_EQ(entry.path().filename(), "piece.mid");
}

INSTANTIATE_TEST_SUITE_P(Servers, LostDisplay, testing::ValuesIn(displayServers),
                         [](const testing::TestParamInfo<DisplayServer>& row) { return std::string(row.param.name); });

}  // namespace
