// Play when the platform fails it: the mapper does not open, the first timer
// event cannot be set, a later one cannot be set (fatal, in a child process).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>

#include "platform/midi/midi_testing.h"
#include "platform/timers/timers_testing.h"
#include "platform/ui/ui_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/modal_answer.h"
#include "tests/support/playback_fixture.h"

namespace {

void makeThreeInstants()
{
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 60, 127}, {192, Note, 60, 0}, {0, Note, 62, 127},
                         {192, Note, 62, 0}},
                        {});
}

}  // namespace

// Play returns 0 and leaves everything as it was, so it can be chosen again.
TEST(PlaybackFaults, MapperFailingToOpenChangesNothing)
{
    makeThreeInstants();
    configureMidiOut({.setting = "record:/nonexistent-dir/x.mid"});
    stopRequested.store(1);
    EXPECT_EQ(play(nullptr, nullptr, 120), 0);
    EXPECT_EQ(playbackChainLive(), 0);
    EXPECT_EQ(openMidiDeviceCount(), 0);
    EXPECT_EQ(raisedPeriodCount(), 0);
    EXPECT_EQ(stopRequested.load(), 1);
    EXPECT_EQ(waitUntilTimerIdle(100), 1);   // no event was set
    // The playback list was rebuilt all the same.
    EXPECT_EQ(playbackListWords().size(), 5u);

    const std::string path = recordInto("after_failed_open.mid");
    ASSERT_EQ(play(nullptr, nullptr, 120), 1);
    ASSERT_TRUE(waitForChainEnd(5000));
    EXPECT_EQ(readRecording(path).sent.size(), 5u);
}

// The resolution is restored and the device closed at once; nothing is sent.
TEST(PlaybackFaults, FirstEventFailingUndoesPlay)
{
    makeThreeInstants();
    const std::string path = recordInto("first_event_fails.mid");
    failNthTimeSetEvent(1);
    EXPECT_EQ(play(nullptr, nullptr, 120), 0);
    EXPECT_EQ(timerId.load(), 0u);
    EXPECT_EQ(playbackChainLive(), 0);
    EXPECT_EQ(openMidiDeviceCount(), 0);
    EXPECT_EQ(raisedPeriodCount(), 0);
    EXPECT_EQ(stopRequested.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(path));   // a take without notes is not kept

    ASSERT_EQ(play(nullptr, nullptr, 120), 1);
    ASSERT_TRUE(waitForChainEnd(5000));
    EXPECT_EQ(readRecording(path).sent.size(), 5u);
}

// The first event sends time 0 and cannot set the second: "ERROR: timer ID",
// shown from the timer thread on the user-interface thread, and once it is
// dismissed the program ends with status 0. The outputs are closed first:
// the recording holds what was sent and the note-off of the note sounding.
TEST(PlaybackFaultsDeathTest, LaterEventFailingIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = recordInto("later_event_fails.mid");
    EXPECT_EXIT(
        {
            if (!startQtApplication()) std::_Exit(3);
            // No main window here: closing the box must not end the loop
            // before the report ends the process.
            QApplication::setQuitOnLastWindowClosed(false);
            pressOkOnNextMessageBox();
            makeThreeInstants();
            recordInto("later_event_fails.mid");
            failNthTimeSetEvent(2);
            if (play(nullptr, nullptr, 120) != 1) std::_Exit(4);
            QCoreApplication::exec();
            std::_Exit(5);
        },
        testing::ExitedWithCode(0), "ERROR: timer ID");
    const Recording recording = readRecording(path);
    ASSERT_EQ(recording.sent.size(), 2u);   // the program change and the first note
    ASSERT_EQ(recording.closing.size(), 1u);
    EXPECT_EQ(wordOf(recording.closing[0]), 0x403C80u);
}
