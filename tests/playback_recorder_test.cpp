// Playback through the recorder: real timer thread, real clock, the messages
// and their times read back from the Standard MIDI File it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "compose/compose.h"
#include "platform/midi/midi_testing.h"
#include "platform/timers/timers_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/timing.h"

namespace {

// A chain's events never come early, in every build; how much later is
// what a loaded machine may add to a wake-up (timing.h), asserted in the
// plain build only. The benchmarks measure it properly.
constexpr double lateSlackMs = wakeUpSlackMs;
// The recorder keeps times to 0.1 ms.
constexpr double roundingMs = 0.1;

// Plays the lists and waits for the end; the recording read back.
Recording playAndRecord(const char* name, std::int32_t tempo)
{
    const std::string path = recordInto(name);
    EXPECT_EQ(play(nullptr, nullptr, tempo), 1);
    EXPECT_TRUE(waitForChainEnd(30000));
    EXPECT_EQ(openMidiDeviceCount(), 0);
    EXPECT_EQ(raisedPeriodCount(), 0);
    return readRecording(path);
}

// Notes of one length back to back, each note-off and the next note-on at one
// instant.
std::vector<ListEvent> repeatedNotes(int count, std::uint32_t ticks)
{
    std::vector<ListEvent> events{{0, ProgramChange, 0, 0}};
    for (int i = 0; i < count; ++i) {
        events.push_back({0, Note, static_cast<std::uint8_t>(60 + i), 127});
        events.push_back({ticks, Note, static_cast<std::uint8_t>(60 + i), 0});
    }
    return events;
}

}  // namespace

TEST(PlaybackRecorder, FirstInstantComesOneSecondAfterPlay)
{
    makePlaybackSources({{0, ProgramChange, 40, 0}, {0, Note, 72, 127}, {384, Note, 72, 0}}, {});
    const Recording recording = playAndRecord("first_instant.mid", 120);
    ASSERT_EQ(recording.sent.size(), 3u);
    EXPECT_GE(recording.sent[0].ms, 1000.0 - roundingMs);
    if (timeAsserted) {
        EXPECT_LE(recording.sent[0].ms, 1000.0 + lateSlackMs);
    }
    EXPECT_EQ(playbackChainLive(), 0);
}

// The distance between instants is the truncated tick time, never less; the
// smallest of several shows the truncation (187, not 187.5 or 188).
TEST(PlaybackRecorder, DistancesFollowTheTempo)
{
    struct {
        std::int32_t tempo;
        std::uint32_t ticks;
        double ms;
    } cases[] = {
        {100, 384, 600},   // a quarter at 100
        {160, 192, 187},   // an eighth at 160
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tempo " << c.tempo << ", " << c.ticks << " ticks");
        constexpr int noteCount = 3;
        makePlaybackSources(repeatedNotes(noteCount, c.ticks), {});
        const Recording recording = playAndRecord("distances.mid", c.tempo);
        const std::vector<Instant> instants = instantsOf(recording.sent);
        ASSERT_EQ(instants.size(), static_cast<std::size_t>(noteCount + 1));
        double shortest = 1e9;
        for (std::size_t i = 1; i < instants.size(); ++i) {
            const double distance = instants[i].ms - instants[i - 1].ms;
            EXPECT_GE(distance, c.ms - 2 * roundingMs) << "instant " << i;
            if (timeAsserted) {
                EXPECT_LE(distance, c.ms + lateSlackMs) << "instant " << i;
            }
            shortest = std::min(shortest, distance);
        }
        if (timeAsserted) {
            EXPECT_LT(shortest, c.ms + 1.0);
        }
    }
}

TEST(PlaybackRecorder, ExactWordsOfNoteOnNoteOffAndProgramChange)
{
    makePlaybackSources({}, {{0, ProgramChange, 33, 0}, {0, Note, 48, 96}, {192, Note, 48, 0}});
    const Recording recording = playAndRecord("words.mid", 200);
    ASSERT_EQ(recording.sent.size(), 3u);
    EXPECT_EQ(wordOf(recording.sent[0]), 0x000021C1u);   // program change, channel 1, program 33
    EXPECT_EQ(wordOf(recording.sent[1]), 0x00603091u);   // note-on, channel 1, key 48, velocity 96
    EXPECT_EQ(wordOf(recording.sent[2]), 0x00003091u);   // note-off: a note-on with velocity 0
    EXPECT_TRUE(recording.closing.empty());
}

// Everything at time 0 goes out in one timer event in the playback list's
// order: the melody's program change and note first, then the accompaniment's.
TEST(PlaybackRecorder, AllEventsOfOneInstantInListOrder)
{
    makePlaybackSources({{0, ProgramChange, 73, 0}, {0, Note, 76, 127}, {384, Note, 76, 0}},
                        {{0, ProgramChange, 0, 0}, {0, Note, 48, 96}, {0, ProgramChange, 0, 0}, {0, Note, 52, 96},
                         {0, ProgramChange, 0, 0}, {0, Note, 55, 96}, {384, Note, 48, 0}, {0, Note, 52, 0},
                         {0, Note, 55, 0}});
    const Recording recording = playAndRecord("instant_order.mid", 150);
    const std::vector<std::uint32_t> expected = playbackListWords();
    const std::vector<Instant> instants = instantsOf(recording.sent);
    ASSERT_EQ(instants.size(), 2u);
    ASSERT_EQ(instants[0].words.size(), 8u);
    std::vector<std::uint32_t> sent = instants[0].words;
    sent.insert(sent.end(), instants[1].words.begin(), instants[1].words.end());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(instants[0].words[0], 0x000049C0u);
    EXPECT_EQ(instants[0].words[1], 0x007F4C90u);
}

TEST(PlaybackRecorder, EmptyPlaybackListSendsNothing)
{
    makePlaybackSources({}, {});
    const auto started = std::chrono::steady_clock::now();
    const std::string path = recordInto("empty.mid");
    ASSERT_EQ(play(nullptr, nullptr, 120), 1);
    ASSERT_TRUE(waitForChainEnd(5000));
    EXPECT_FALSE(std::filesystem::exists(path));   // a take without notes is not kept
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
}

TEST(PlaybackRecorder, SamePieceTwiceSendsTheSameWithTheSameTiming)
{
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 67, 127}, {192, Note, 67, 0}, {192, Note, 69, 127},
                         {384, Note, 69, 0}},
                        {{0, ProgramChange, 24, 0}, {0, Note, 43, 96}, {768, Note, 43, 0}});
    const std::vector<Instant> first = instantsOf(playAndRecord("twice_1.mid", 180).sent);
    const std::vector<Instant> second = instantsOf(playAndRecord("twice_2.mid", 180).sent);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first[i].words, second[i].words);
        if (timeAsserted) {
            EXPECT_NEAR(first[i].ms, second[i].ms, lateSlackMs);
        }
    }
}

// The tempo is Play's argument, taken when Play starts: the same lists at
// another tempo play at that tempo.
TEST(PlaybackRecorder, TempoIsFixedAtPlay)
{
    makePlaybackSources(repeatedNotes(2, 384), {});
    struct {
        std::int32_t tempo;
        double quarterMs;
    } cases[] = {{100, 600}, {150, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        const std::vector<Instant> instants = instantsOf(playAndRecord("tempo.mid", c.tempo).sent);
        ASSERT_EQ(instants.size(), 3u);
        EXPECT_GE(instants[1].ms - instants[0].ms, c.quarterMs - 2 * roundingMs);
        if (timeAsserted) {
            EXPECT_LE(instants[1].ms - instants[0].ms, c.quarterMs + lateSlackMs);
        }
        EXPECT_EQ(playTempo, c.tempo);
    }
}

// A composed piece (fixed seed) played at tempo 240 and stopped after its
// first measures: what went out is the beginning of the playback list, word
// for word, each instant no sooner than its place in the schedule (the
// distances truncated one by one, counted from the first instant).
TEST(PlaybackRecorder, ComposedPieceGoesOutAsItsSchedule)
{
    fixSeedSeconds(1766372400);
    ASSERT_EQ(compose(keySignatureFor(2, 0), 0, 2, 73, 0), 0);
    const std::string path = recordInto("composed.mid");
    constexpr std::int32_t tempo = 240;
    ASSERT_EQ(play(nullptr, nullptr, tempo), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    stopPlayback();
    ASSERT_TRUE(waitForChainEnd(5000));

    // The schedule: for each instant, its words and its time after the first.
    std::vector<Instant> schedule;
    const double msPerTick = millisecondsPerTick(tempo);
    double at = 0;
    for (EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) {
        if (schedule.empty() || node->delta != 0) {
            at += schedule.empty() ? 0 : delayForTicks(node->delta, msPerTick);
            schedule.push_back({at, {}});
        }
    }
    const std::vector<std::uint32_t> listWords = playbackListWords();
    const Recording recording = readRecording(path);
    ASSERT_GT(recording.sent.size(), 10u);
    ASSERT_LT(recording.sent.size(), listWords.size());
    for (std::size_t i = 0; i < recording.sent.size(); ++i) {
        ASSERT_EQ(wordOf(recording.sent[i]), listWords[i]) << "message " << i;
    }
    // Time 0: the melody's program change on channel 0, then three on channel 1.
    const std::vector<Instant> instants = instantsOf(recording.sent);
    EXPECT_EQ(instants[0].words[0], 0x000049C0u);
    EXPECT_EQ(std::count(instants[0].words.begin(), instants[0].words.end(), 0x000000C1u), 3);
    ASSERT_GE(instants.size(), 8u);
    ASSERT_LE(instants.size(), schedule.size());
    for (std::size_t i = 1; i < instants.size(); ++i) {
        const double late = instants[i].ms - instants[0].ms - schedule[i].ms;
        EXPECT_GE(late, -2 * roundingMs) << "instant " << i;
        if (timeAsserted) {
            EXPECT_LE(late, lateSlackMs) << "instant " << i;
        }
    }
}
