// The seconds rule, end to end: the first Compose of a freshly started
// window, with Settings chosen in its dialogs, and velorin-score given the
// same second and the same choices make the same piece; and a recording of
// the window's Play of it holds the notes of the tool's MIDI file, in its
// order, at its beats. One Compose only: this test program is the fresh
// window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "events/events.h"
#include "platform/midi/midi_out.h"
#include "shell/shell_testing.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/shell_window.h"
#include "tests/support/smf_reader.h"

namespace {

void choose(UINT command, std::initializer_list<int> controls)
{
    answerDialog(command, [&](QWidget* dialog) {
        for (int control : controls) clickDialogButton(dialog, control);
        closeDialog(dialog, Closing::OkButton);
    });
}

// The messages of a file in the order a player reads them: by time, the
// earlier track first.
std::vector<const SmfMessage*> inPlayingOrder(const SmfFile& file)
{
    std::vector<const SmfMessage*> messages;
    for (const SmfMessage& message : file.messages) messages.push_back(&message);
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SmfMessage* a, const SmfMessage* b) { return a->tick < b->tick; });
    return messages;
}

TEST(ScoreWindow, TheToolKeepsThePieceAFreshWindowComposesAtThatSecond)
{
    QTemporaryDir files;
    const std::string take = files.filePath("take.mid").toStdString();
    configureMidiOut({.setting = ("record:" + take).c_str()});
    mainWindow();
    choose(commandTempo, {1014});         // 200
    choose(commandKey, {1031, 1029});     // E minor
    choose(commandStyle, {1001});         // Simple
    choose(commandVoices, {1007, 1006});  // clarinet over guitar

    // Compose early in a second, so that the second it is seeded with is
    // known.
    const auto now = std::chrono::system_clock::now();
    std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(50));
    const long long before = static_cast<long long>(std::time(nullptr));
    chooseMenuItem(commandCompose);
    const long long after = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(before, after) << "the Compose straddled a second";
    chooseMenuItem(commandPlay);

    const std::string kept = files.filePath("kept.mid").toStdString();
    const ProgramRun tool = runCommand(buildPath("tools/velorin-score"),
                                       {"--time", std::to_string(before), "--tonic", "E", "--mode", "minor",
                                        "--style", "simple", "--melody", "clarinet", "--accompaniment", "guitar",
                                        "--tempo", "200", "--format", "mid", "--output", kept});
    ASSERT_EQ(tool.status, 0) << tool.err;
    SmfFile file{};
    std::string error;
    ASSERT_EQ(readSmfFile(kept.c_str(), &file, &error), 1) << error;
    const std::vector<const SmfMessage*> keptMessages = inPlayingOrder(file);

    // The same piece: the window's playback list, word for word.
    const std::vector<std::uint32_t> played = playbackListWords();
    ASSERT_EQ(keptMessages.size(), played.size());
    for (std::size_t i = 0; i < played.size(); ++i) EXPECT_EQ(wordOf(*keptMessages[i]), played[i]) << i;

    // Sixteen measures at 200 after the second of lead-in, then the take is
    // written.
    QElapsedTimer clock;
    clock.start();
    while (menuItemEnabled(commandStop) && clock.elapsed() < 30000) pumpEvents(50);
    ASSERT_FALSE(menuItemEnabled(commandStop)) << "the piece did not end";
    pumpEvents(500);
    const Recording recording = readRecording(take);
    ASSERT_EQ(recording.sent.size(), keptMessages.size());
    // At 200 an eighth, the shortest distance, lasts 150 ms; each message
    // falls on the eighth of its tick, within what the timer's lateness
    // allows.
    const double first = recording.sent.front().ms;
    for (std::size_t i = 0; i < keptMessages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wordOf(recording.sent[i]), wordOf(*keptMessages[i]));
        const double eighths = (recording.sent[i].ms - first) / 150.0;
        EXPECT_EQ(std::lround(eighths) * 192, keptMessages[i]->tick);
        EXPECT_LT(std::abs(eighths - std::round(eighths)) * 150.0, 40.0);
    }
}

}  // namespace
