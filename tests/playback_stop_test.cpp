// Stop, and Play again after Stop, with the real timer thread and clock: what
// is sent, and when the device closes, read back from the recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "compose/compose.h"
#include "platform/midi/midi_testing.h"
#include "platform/timers/timers_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/timing.h"

namespace {

using Clock = std::chrono::steady_clock;
// A chain's events never come early, in every build; how much later is
// what a loaded machine may add to a wake-up (timing.h), asserted in the
// plain build only. The benchmarks measure it properly.
constexpr double lateSlackMs = wakeUpSlackMs;

// Milliseconds from the recorder's open to a moment of the steady clock.
double sinceOpen(const Recording& recording, Clock::time_point moment)
{
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    return static_cast<double>(ns - recording.file.openedSteadyNs) / 1e6;
}

// Quarter notes C, D, E, F, back to back.
void makeFourQuarters()
{
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 60, 127}, {384, Note, 60, 0}, {0, Note, 62, 127},
                         {384, Note, 62, 0}, {0, Note, 64, 127}, {384, Note, 64, 0}, {0, Note, 65, 127},
                         {384, Note, 65, 0}},
                        {});
}

}  // namespace

// At tempo 200 the instants lie at 1000, 1300, 1600 ms: Stop at 1150 lets the
// first out, nothing after, and the device closes at the 1300 ms event (the
// mapper's own note-off for the sounding C is the close's time stamp).
TEST(PlaybackStop, DuringPlaybackNothingMoreIsSentAndTheDeviceClosesAtTheNextEvent)
{
    makeFourQuarters();
    const std::string path = recordInto("stop_during.mid");
    ASSERT_EQ(play(nullptr, nullptr, 200), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1150));
    const Clock::time_point stoppedAt = Clock::now();
    stopPlayback();
    EXPECT_EQ(playbackChainLive(), 1);   // the device stays open until the next event
    ASSERT_TRUE(waitForChainEnd(5000));
    const Clock::time_point endedAt = Clock::now();
    EXPECT_EQ(openMidiDeviceCount(), 0);
    EXPECT_EQ(raisedPeriodCount(), 0);

    const Recording recording = readRecording(path);
    ASSERT_EQ(recording.sent.size(), 2u);
    EXPECT_EQ(wordOf(recording.sent[1]), 0x007F3C90u);
    for (const SmfMessage& m : recording.sent) EXPECT_LT(m.ms, sinceOpen(recording, stoppedAt));
    ASSERT_EQ(recording.closing.size(), 1u);
    EXPECT_GE(recording.closing[0].ms, 1300.0 - 0.2);
    if (timeAsserted) {
        EXPECT_LE(recording.closing[0].ms, 1300.0 + lateSlackMs);
    }
    EXPECT_GE(sinceOpen(recording, endedAt), 1300.0 - 0.2);
}

TEST(PlaybackStop, WithinTheFirstSecondNothingIsSentAtAll)
{
    makeFourQuarters();
    const std::string path = recordInto("stop_first_second.mid");
    std::ofstream(path) << "the earlier recording";
    const Clock::time_point playedAt = Clock::now();
    ASSERT_EQ(play(nullptr, nullptr, 200), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stopPlayback();
    ASSERT_TRUE(waitForChainEnd(5000));
    const Clock::time_point endedAt = Clock::now();
    EXPECT_GE(endedAt - playedAt, std::chrono::milliseconds(1000));   // closed by the first event
    // The take holds nothing, so the earlier recording stays.
    std::ostringstream kept;
    kept << std::ifstream(path).rdbuf();
    EXPECT_EQ(kept.str(), "the earlier recording");
    EXPECT_EQ(raisedPeriodCount(), 0);
}

// Stop within the first second, then Compose before the first event: the
// event must read only the stop request, not the list being rebuilt (run
// under ThreadSanitizer too).
TEST(PlaybackStop, ComposeBeforeTheFirstEventOfAStoppedChainIsNoRace)
{
    for (const int stopAfterMs : {0, 300, 900}) {
        SCOPED_TRACE(stopAfterMs);
        makeFourQuarters();
        recordInto("stop_then_compose.mid");
        ASSERT_EQ(play(nullptr, nullptr, 200), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        stopPlayback();
        ASSERT_EQ(compose(keySignatureFor(2, 0), 0, 2, 73, 0), 0);
        EXPECT_EQ(playbackChainLive(), 1);   // the first event is still to come
        ASSERT_TRUE(waitForChainEnd(5000));
        EXPECT_EQ(openMidiDeviceCount(), 0);
        EXPECT_EQ(raisedPeriodCount(), 0);
    }
}

// A new Play while the stopped chain still has its event pending cancels that
// event and ends the old playback at once: its device closes before the new
// one opens, one resolution stays raised, and the new chain plays the piece
// from its start, a second after its own Play.
TEST(PlaybackStop, PlayAgainWhileTheStoppedChainIsPendingEndsItAtOnce)
{
    struct {
        const char* when;
        int stopAfterMs;
        std::size_t sentBeforeStop;
    } cases[] = {
        {"before the first event", 200, 0},
        {"in the middle of a note", 1150, 2},   // at tempo 60, the next instant at 2000 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        makeFourQuarters();
        const std::string first = recordInto("again_first.mid");
        ASSERT_EQ(play(nullptr, nullptr, 60), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
        stopPlayback();
        const std::string second = recordInto("again_second.mid");
        const Clock::time_point playedAt = Clock::now();
        ASSERT_EQ(play(nullptr, nullptr, 200), 1);
        if (timeAsserted) {
            EXPECT_LT(Clock::now() - playedAt, std::chrono::milliseconds(100));
        }
        EXPECT_EQ(openMidiDeviceCount(), 1);
        EXPECT_EQ(raisedPeriodCount(), 1);

        // The first recording is complete already: its device has closed.
        // A take stopped before its first note is not kept at all.
        if (c.sentBeforeStop == 0) {
            EXPECT_FALSE(std::filesystem::exists(first));
        } else {
            const Recording old = readRecording(first);
            EXPECT_EQ(old.sent.size(), c.sentBeforeStop);
        }

        ASSERT_TRUE(waitForChainEnd(10000));
        EXPECT_EQ(openMidiDeviceCount(), 0);
        EXPECT_EQ(raisedPeriodCount(), 0);
        const Recording fresh = readRecording(second);
        const std::vector<Instant> instants = instantsOf(fresh.sent);
        ASSERT_EQ(instants.size(), 5u);
        EXPECT_GE(instants[0].ms, 1000.0 - 0.1);
        if (timeAsserted) {
            EXPECT_LE(instants[0].ms, 1000.0 + lateSlackMs);
        }
        EXPECT_GE(instants[4].ms - instants[0].ms, 1200.0 - 0.2);
        if (timeAsserted) {
            EXPECT_LE(instants[4].ms - instants[0].ms, 1200.0 + 4 * lateSlackMs);
        }
        std::vector<std::uint32_t> words;
        for (const Instant& instant : instants) words.insert(words.end(), instant.words.begin(), instant.words.end());
        EXPECT_EQ(words, playbackListWords());
    }
}

// Stop with no playback running (the chain has ended) only switches the
// commands; a later Play starts normally.
TEST(PlaybackStop, StopWhenIdleChangesNothing)
{
    makePlaybackSources({}, {});
    stopPlayback();
    EXPECT_EQ(playbackChainLive(), 0);
    const std::string path = recordInto("stop_idle.mid");
    ASSERT_EQ(play(nullptr, nullptr, 120), 1);
    EXPECT_EQ(stopRequested.load(), 0);
    EXPECT_EQ(openMidiDeviceCount(), 1);
    ASSERT_TRUE(waitForChainEnd(5000));
    EXPECT_EQ(stopRequested.load(), 1);   // the end of playback raises it too
}
