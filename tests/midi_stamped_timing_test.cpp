// Every message to the embedded synthesiser sounds at the moment it was
// sent: the intervals between onsets in its rendering equal the intervals
// between the sends, whatever the blocks it renders in, and the rendering
// starts at the open (the file's latency is 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/timing.h"
#include "tests/support/wav_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

// Claves on the percussion channel: at full level from their first cycle.
constexpr DWORD noteOn = 0x99 | (75 << 8) | (127 << 16);
constexpr DWORD allSoundOff = 0xB9 | (120 << 8);
// The claves cross the finder's threshold 10 or 11 frames at 96 kHz after
// their first sample.
constexpr double clavesAttackMs = 12 * 1000.0 / synthRateHz;

struct Sent {
    Clock::time_point opened;
    std::vector<Clock::time_point> notes;   // the middle of each note-on's send
    std::vector<double> halfMs;             // and half its length: how well the moment is known
};

// Notes at uneven gaps, each silenced before the next, so that every onset
// rises from near silence (the reverberation's tail) with the same waveform.
Sent playUnevenNotes(HMIDIOUT device, Clock::time_point opened)
{
    constexpr int gapsMs[] = {173, 211, 157, 263, 189, 241, 167, 229, 199, 181, 251, 163};
    Sent sent{opened, {}, {}};
    Clock::time_point at = opened + std::chrono::milliseconds(300);
    for (int gap : gapsMs) {
        std::this_thread::sleep_until(at);
        const Clock::time_point before = Clock::now();
        EXPECT_EQ(midiOutShortMsg(device, noteOn), MMSYSERR_NOERROR);
        const Clock::time_point after = Clock::now();
        sent.notes.push_back(before + (after - before) / 2);
        sent.halfMs.push_back(std::chrono::duration<double, std::milli>(after - before).count() / 2);
        // 90 ms long, from the moment the send returned at the latest.
        std::this_thread::sleep_until(std::max(at, after) + std::chrono::milliseconds(90));
        EXPECT_EQ(midiOutShortMsg(device, allSoundOff), MMSYSERR_NOERROR);
        // However late a sleep ends on a loaded machine, the next note
        // comes after the silence that the onset finder needs.
        at = std::max(at + std::chrono::milliseconds(gap), Clock::now() + std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_until(at);
    return sent;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

TEST(StampedRendering, OnsetsKeepTheIntervalsOfTheSends)
{
    const std::string path = artifactPath("stamped_onsets.wav");
    const std::string setting = "synth:" + path;
    configureMidiOut({.setting = setting.c_str()});
    HMIDIOUT device = nullptr;
    const Clock::time_point beforeOpen = Clock::now();
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const Clock::time_point afterOpen = Clock::now();
    const Sent sent = playUnevenNotes(device, afterOpen);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waitForSynthReleases(10000), 1);

    WavAudio audio;
    std::string error;
    ASSERT_TRUE(readWav(path, audio, error)) << error;
    EXPECT_EQ(audio.sampleRate, synthRateHz);
    const std::vector<double> onsets = sharpOnsets(audio, 0.05f, 40.0, true);
    ASSERT_EQ(onsets.size(), sent.notes.size());
    if (!timeAsserted) return;
    const double frameMs = frameMsAt(audio.sampleRate);
    // An interval keeps to its sends' within one block, each end found to
    // a frame, each send known to half its length.
    for (std::size_t i = 1; i < onsets.size(); i++) {
        const double heard = onsets[i] - onsets[0];
        const double sentMs = msBetween(sent.notes[0], sent.notes[i]);
        EXPECT_NEAR(heard, sentMs, synthBlockMs + 2 * frameMs + sent.halfMs[i] + sent.halfMs[0]) << "note " << i;
    }
    // Frame 0 is the open, somewhere inside midiOutOpen: the first note
    // sounds its send's time after it, within half a block, once its
    // attack has crossed the finder's threshold.
    const double earliest = msBetween(afterOpen, sent.notes[0]) - sent.halfMs[0] - synthBlockMs / 2;
    const double latest = msBetween(beforeOpen, sent.notes[0]) + sent.halfMs[0] + synthBlockMs / 2 + clavesAttackMs + frameMs;
    EXPECT_GE(onsets[0], earliest);
    EXPECT_LE(onsets[0], latest);
}

} // namespace
