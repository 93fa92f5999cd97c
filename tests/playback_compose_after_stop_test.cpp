// Stop, then at once Compose or the close box, while a timer callback of the
// stopped playback is still sending: the chain goes on with the piece that
// Play handed it, Compose rebuilds the lists without waiting, and the close
// ends the program with 0. At the fastest tempo of the Settings, through
// the real window, timer thread and recorder; under ThreadSanitizer (CI
// runs this file there) any unordered access of the two threads ends the
// test process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "sequencer/sequencer_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/event_list_walk.h"
#include "tests/support/file_contents.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/program_in_process.h"
#include "tests/support/shell_window.h"
#include "tests/support/unexpected_box.h"

namespace {

constexpr int rounds = 50;
constexpr int closingRounds = 10;
constexpr int chordEvents = 3000;   // one instant: a callback that sends for a while
constexpr std::int32_t fastestTempo = 200;

constexpr int eighthsAfter = 12;
constexpr std::size_t listLength = 1 + chordEvents + 2 * eighthsAfter;

// A first instant of thousands of events (note-on and note-off of one key
// in turn, the keys and velocities varying, so that a word out of place
// shows), then eighths for almost two seconds. Replaces what Compose left
// in lists 0 and 4.
void makeLongFirstInstant()
{
    std::vector<ListEvent> melody{{0, ProgramChange, 0, 0}};
    for (int i = 0; i < chordEvents / 2; i++) {
        const auto key = static_cast<std::uint8_t>(24 + i % 80);
        melody.push_back({0, Note, key, static_cast<std::uint8_t>(1 + i % 126)});
        melody.push_back({0, Note, key, 0});
    }
    for (int i = 0; i < eighthsAfter; i++) {
        const auto key = static_cast<std::uint8_t>(60 + i);
        melody.push_back({0, Note, key, 100});
        melody.push_back({192, Note, key, 0});
    }
    makePlaybackSources(melody, {});
}

// The first callback has begun (it clears the flag before its first send),
// so it is sending the long instant now. It waits for nothing, so this
// thread may wait for it without serving the window.
bool firstCallbackBegun(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (firstCallback.load() != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

// The ending chain switches the commands back through this thread.
bool chainEndedServingTheWindow(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (playbackChainLive() != 0) {
        if (std::chrono::steady_clock::now() > until) return false;
        pumpEvents(1);
    }
    return true;
}

// What was sent is where the playback list begins: the chain sent only the
// piece Play handed it, in order, and stopped before its end.
void expectSentFromTheFirstInstant(const std::string& path, const std::vector<std::uint32_t>& played, int round)
{
    ASSERT_EQ(played.size(), listLength) << "round " << round;
    const Recording recording = readRecording(path);
    ASSERT_FALSE(recording.sent.empty()) << "round " << round;
    ASSERT_LT(recording.sent.size(), played.size()) << "round " << round;
    for (std::size_t i = 0; i < recording.sent.size(); i++) {
        ASSERT_EQ(wordOf(recording.sent[i]), played[i]) << "round " << round << ", message " << i;
    }
}

TEST(ComposeAfterStop, ComposesAtOnceWhileTheStoppedCallbackSends)
{
    HWND window = mainWindow();
    failOnAnyMessageBox();   // a chain sent astray ends in "ERROR: timer ID"
    settings.tempo = fastestTempo;
    for (int round = 0; round < rounds; round++) {
        const std::string path = recordInto("compose_after_stop.mid");
        SendMessageA(window, WM_COMMAND, commandCompose, 0);
        makeLongFirstInstant();
        SendMessageA(window, WM_COMMAND, commandPlay, 0);
        ASSERT_EQ(playbackChainLive(), 1) << "round " << round;
        const std::vector<std::uint32_t> played = playbackListWords();
        ASSERT_TRUE(firstCallbackBegun(5000)) << "round " << round;

        SendMessageA(window, WM_COMMAND, commandStop, 0);
        SendMessageA(window, WM_COMMAND, commandCompose, 0);
        // The lists are the new piece's, whole, while the old chain may
        // still run: Compose did not wait for it.
        EXPECT_GT(walkEvents(eventLists[0]).size(), 2u) << "round " << round;
        EXPECT_EQ(ringFault(eventLists[4]), "") << "round " << round;
        EXPECT_LT(walkEvents(eventLists[0]).size(), static_cast<std::size_t>(chordEvents)) << "round " << round;

        ASSERT_TRUE(chainEndedServingTheWindow(5000)) << "round " << round;
        EXPECT_TRUE(menuItemEnabled(commandPlay)) << "round " << round;
        EXPECT_FALSE(menuItemEnabled(commandStop)) << "round " << round;
        expectSentFromTheFirstInstant(path, played, round);
    }
}

// The program from WinMain in this (the death test's) process: Compose,
// the long instant, Play, and once the first callback sends, Stop and the
// close box. The playback list goes to the parent.
[[noreturn]] void stopThenCloseTheWindow(const std::string& listPath)
{
    runProgramInProcess([listPath] {
        HWND window = programWindow();
        if (window == nullptr) std::exit(4);
        settings.tempo = fastestTempo;
        SendMessageA(window, WM_COMMAND, commandCompose, 0);
        makeLongFirstInstant();
        SendMessageA(window, WM_COMMAND, commandPlay, 0);
        if (playbackChainLive() == 0) std::exit(6);
        writeWords(listPath, playbackListWords());
        if (!firstCallbackBegun(5000)) std::exit(7);
        SendMessageA(window, WM_COMMAND, commandStop, 0);
        qtWidgetOf(window)->close();
    });
}

// A death test's child runs the test's body again up to its death test, so
// each round is a test of its own.
class CloseAfterStop : public testing::TestWithParam<int> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

INSTANTIATE_TEST_SUITE_P(Rounds, CloseAfterStop, testing::Range(0, closingRounds));

TEST_P(CloseAfterStop, EndsTheProgramWithZeroWhileTheStoppedCallbackSends)
{
    const std::string path = recordInto("close_after_stop.mid");
    const std::string listPath = artifactPath("close_after_stop.list");
    std::remove(listPath.c_str());
    EXPECT_EXIT(stopThenCloseTheWindow(listPath), testing::ExitedWithCode(0), "");
    expectSentFromTheFirstInstant(path, readWords(listPath), GetParam());
}

}  // namespace
