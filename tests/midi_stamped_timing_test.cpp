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
#include "tests/support/wav_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

// Claves on the percussion channel: at full level from their first cycle.
constexpr DWORD noteOn = 0x99 | (75 << 8) | (127 << 16);
constexpr DWORD allSoundOff = 0xB9 | (120 << 8);


struct Sent {
    Clock::time_point opened;
    std::vector<Clock::time_point> notes;   // the middle of each note-on's send
};

// Notes at uneven gaps, each silenced before the next, so that every onset
// rises from near silence (the reverberation's tail) with the same waveform.
Sent playUnevenNotes(HMIDIOUT device, Clock::time_point opened)
{
    constexpr int gapsMs[] = {173, 211, 157, 263, 189, 241, 167, 229, 199, 181, 251, 163};
    Sent sent{opened, {}};
    Clock::time_point at = opened + std::chrono::milliseconds(300);
    for (int gap : gapsMs) {
        std::this_thread::sleep_until(at);
        const Clock::time_point before = Clock::now();
        EXPECT_EQ(midiOutShortMsg(device, noteOn), MMSYSERR_NOERROR);
        const Clock::time_point after = Clock::now();
        sent.notes.push_back(before + (after - before) / 2);
        std::this_thread::sleep_until(at + std::chrono::milliseconds(90));
        EXPECT_EQ(midiOutShortMsg(device, allSoundOff), MMSYSERR_NOERROR);
        at += std::chrono::milliseconds(gap);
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
    const std::vector<double> onsets = sharpOnsets(audio, 0.05f, 40.0, true);
    ASSERT_EQ(onsets.size(), sent.notes.size());
    for (std::size_t i = 1; i < onsets.size(); i++) {
        const double heard = onsets[i] - onsets[0];
        const double sentMs = msBetween(sent.notes[0], sent.notes[i]);
        EXPECT_NEAR(heard, sentMs, 1.0) << "note " << i;
    }
    // Frame 0 is the open: the first note sounds at its send time after it.
    const double firstSent = msBetween(beforeOpen, sent.notes[0]);
    EXPECT_LE(onsets[0], firstSent + 1.5);
    EXPECT_GE(onsets[0], msBetween(afterOpen, sent.notes[0]) - 1.5);
}

} // namespace
