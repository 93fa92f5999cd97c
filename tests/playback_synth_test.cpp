// A short piece played by the real embedded synthesiser (FluidSynth with the
// system's General MIDI SoundFont), rendering in real time into a WAV file:
// the notes are heard where the schedule puts them, at the pitches sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/timing.h"
#include "tests/support/wav_analysis.h"

namespace {

// An onset shows within a frame of the envelope (5 ms) of the moment its
// message reached the synthesiser, which starts it on the nearest of its
// 64-frame blocks; the piano's attack rises a little faster on one key
// than on another. So an interval between two onsets keeps to its sends'
// within two frames, a block and that difference (plain build: timing.h).
constexpr double frameMs = 5.0;
constexpr double attackSpreadMs = 1.5;
constexpr double onsetToleranceMs = 2 * frameMs + synthBlockMs + attackSpreadMs;
// What a loaded machine may add: to the open before Play sets the first
// event, to a send, to the device's close after the last.
constexpr double fileStartSlackMs = 40.0;
// (the recorder tests hold the chain to its schedule; the bench measures it)
constexpr double sendSlackMs = 40.0;
constexpr double fileLengthSlackMs = 50.0;
// Half a semitone.
constexpr double pitchTolerance = 0.029;

}  // namespace

TEST(PlaybackSynth, NotesSoundWhereTheScheduleAndAtThePitchesSent)
{
    // Piano eighths with eighth rests between them at tempo 120: a note every
    // 500 ms, each held 250 ms; the last one a quarter.
    constexpr std::int32_t tempo = 120;
    const std::uint8_t keys[] = {60, 67, 72, 64};
    std::vector<ListEvent> melody{{0, ProgramChange, 0, 0}};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        melody.push_back({i == 0 ? 0u : 192u, Note, keys[i], 127});
        melody.push_back({i + 1 == std::size(keys) ? 384u : 192u, Note, keys[i], 0});
    }
    makePlaybackSources(melody, {});

    const std::string path = artifactPath("playback_synth.wav");
    std::remove(path.c_str());
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    ASSERT_EQ(play(nullptr, nullptr, tempo), 1);
    ASSERT_TRUE(waitForChainEnd(10000));
    ASSERT_EQ(waitForSynthReleases(10000), 1);

    WavAudio audio;
    std::string error;
    ASSERT_TRUE(readWav(path, audio, error)) << error;
    // The file lasts as long as the device was open, to the last note-off,
    // and then as long as the piano's release rings (at most 3 s): never
    // less, and more only by what a loaded machine adds to the close.
    const double lengthMs = static_cast<double>(audio.samples.size()) / audio.sampleRate * 1000.0;
    EXPECT_GE(lengthMs, 1000.0 + 3 * 500 + 500 + 200);
    if (timeAsserted) {
        EXPECT_LE(lengthMs, 1000.0 + 3 * 500 + 500 + 3000 + fileLengthSlackMs);
    }

    // Where the chain put each note-on: its timer event sent it last, just
    // before setting the next event, the note's length ahead. Any time the sends took
    // (the first program change loads the piano's samples) is not made up
    // later, so the notes are measured against their own sends; the sends
    // themselves keep to the schedule up to that latency.
    const double msPerTick = millisecondsPerTick(tempo);
    const UINT eighthMs = delayForTicks(192, msPerTick);
    ASSERT_EQ(chainTimingCount(), 2 * static_cast<std::int32_t>(std::size(keys)));
    const std::int64_t playedNs = chainTimingAt(0).askedNs - std::int64_t{firstEventDelay(timerPeriod)} * 1000000;
    std::vector<double> sent;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const ChainEventTiming next = chainTimingAt(static_cast<std::int32_t>(2 * i + 1));
        const UINT heldMs = delayForTicks(i + 1 == std::size(keys) ? 384 : 192, msPerTick);
        sent.push_back(static_cast<double>(next.askedNs - std::int64_t{heldMs} * 1000000 - playedNs) / 1e6);
        const double scheduled = firstEventDelay(timerPeriod) + static_cast<double>(i) * 2 * eighthMs;
        EXPECT_GE(sent[i], scheduled) << "note " << i;
        if (timeAsserted) {
            EXPECT_LE(sent[i], scheduled + sendSlackMs) << "note " << i;
        }
    }
    const std::vector<double> onsets = findOnsets(audio, frameMs, 4.0, 40.0);
    ASSERT_EQ(onsets.size(), sent.size()) << "onsets found: " << testing::PrintToString(onsets);
    // The file starts at the open, a moment before Play sets the first event
    // (longer when the machine is loaded), so the first note is placed with
    // that slack and the others by their distances from it.
    EXPECT_GE(onsets[0], sent[0] - frameMs);
    if (timeAsserted) {
        EXPECT_LE(onsets[0], sent[0] + fileStartSlackMs);
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i << ", key " << int{keys[i]} << ", sent at " << sent[i] << " ms");
        if (timeAsserted) {
            EXPECT_NEAR(onsets[i] - onsets[0], sent[i] - sent[0], onsetToleranceMs);
        }
        const double expected = keyFrequency(keys[i]);
        const double heard = fundamentalHz(audio, onsets[i] + 40, onsets[i] + 200, 50, 2000);
        EXPECT_NEAR(heard / expected, 1.0, pitchTolerance) << "heard " << heard << " Hz, sent " << expected << " Hz";
    }
}
