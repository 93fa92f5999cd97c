// A short piece played by the real embedded synthesiser (FluidSynth with the
// system's General MIDI SoundFont), rendering in real time into a WAV file:
// the notes are heard where the schedule puts them, at the pitches sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sequencer/event_lists.h"
#include "sequencer/playback.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/wav_analysis.h"

namespace {

// The WAV's time zero is the device's open, inside Play, microseconds before
// the first event is set. An onset shows within a frame of the envelope
// (5 ms) of the moment its message reached the synthesiser, which renders in
// blocks of a few milliseconds.
constexpr double frameMs = 5.0;
constexpr double onsetToleranceMs = 12.0;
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
    setenv("VELORIN_MIDI_OUT", ("synth:" + path).c_str(), 1);
    ASSERT_EQ(play(nullptr, nullptr, tempo), 1);
    ASSERT_TRUE(waitForChainEnd(10000));

    WavAudio audio;
    std::string error;
    ASSERT_TRUE(readWav(path, audio, error)) << error;
    // The file lasts as long as the device was open: to the last note-off.
    EXPECT_NEAR(static_cast<double>(audio.samples.size()) / audio.sampleRate * 1000.0, 1000.0 + 3 * 500 + 500,
                50.0);

    const double msPerTick = millisecondsPerTick(tempo);
    std::vector<double> scheduled;
    double at = firstEventDelay(timerPeriod);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        scheduled.push_back(at);
        at += delayForTicks(192, msPerTick) + delayForTicks(192, msPerTick);
    }
    const std::vector<double> onsets = findOnsets(audio, frameMs, 4.0, 40.0);
    ASSERT_EQ(onsets.size(), scheduled.size()) << "onsets found: " << testing::PrintToString(onsets);
    for (std::size_t i = 0; i < scheduled.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "note " << i << ", key " << int{keys[i]});
        EXPECT_GE(onsets[i], scheduled[i] - frameMs);
        EXPECT_LE(onsets[i], scheduled[i] + onsetToleranceMs);
        const double expected = keyFrequency(keys[i]);
        const double heard = fundamentalHz(audio, scheduled[i] + 40, scheduled[i] + 220, 50, 2000);
        EXPECT_NEAR(heard / expected, 1.0, pitchTolerance) << "heard " << heard << " Hz, sent " << expected << " Hz";
    }
}
