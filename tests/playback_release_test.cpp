// The embedded synthesiser's release after the last note-off, heard as a
// listener hears it, in WAV takes of the real synthesiser: a piece ends as
// the piano does, fading over tenths of a second into silence, whether it
// ends by itself or by Stop; a new Play or the program's end fades a
// release still ringing, without a click.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "compose/compose.h"
#include "core/core.h"
#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/timing.h"
#include "tests/support/wav_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

// -60 dBFS: what "silent" means for the end of a take.
constexpr float silentLevel = 0.001f;
constexpr double silentDb = -60.0;
// The default piano rings at least this long after its keys are released,
// until it is below -90 dBFS.
constexpr double shortestPianoReleaseMs = 200.0;
constexpr DWORD pianoChord[] = {0x643C90, 0x644090, 0x644390};   // C, E, G

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string takePath(const char* name)
{
    const std::string path = artifactPath(name);
    std::remove(path.c_str());
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    return path;
}

WavAudio readTake(const std::string& path)
{
    WavAudio audio;
    std::string error;
    EXPECT_TRUE(readWav(path, audio, error)) << error;
    return audio;
}

// What a take's end must sound like, endMs being where its last note-offs
// were sent: silence at the very end, and no step on the way there that
// the piece itself never made (a click is such a step).
void expectAQuietEnd(const WavAudio& audio, double endMs)
{
    const double lengthMs = audioLengthMs(audio);
    ASSERT_GT(lengthMs, endMs);
    EXPECT_LT(peakDbfs(audio, lengthMs - 20.0, lengthMs), silentDb);
    const double inside = largestStep(audio, 0.0, endMs);
    EXPECT_GT(inside, 0.0);
    EXPECT_LE(largestStep(audio, endMs, lengthMs + 1.0), inside);
}

struct PieceTake {
    WavAudio audio;
    double endMs;   // where the last note-offs were sent, from the open
};

// Plays a composed piece into a take, stopped after stopAfterMs (0: to its
// end), and reads the take once its release has ended.
PieceTake playPiece(const char* name, int stopAfterMs)
{
    const std::string path = takePath(name);
    fixSeedSeconds(1766372400);
    EXPECT_EQ(compose(keySignatureFor(2, 0), 0, 2, 73, 0), 0);
    EXPECT_EQ(play(nullptr, nullptr, 200), 1);
    if (stopAfterMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
        stopPlayback();
    }
    EXPECT_TRUE(waitForChainEnd(120000));
    EXPECT_EQ(waitForSynthReleases(10000), 1);
    // The chain's last event ends the playback, whose close sends the
    // note-offs. The take's frame 0 is the open, which Play makes just
    // before it sets the first event (a lead-in ahead).
    const std::int64_t openedNs = chainTimingAt(0).askedNs - std::int64_t{firstEventDelay(timerPeriod)} * 1000000;
    const ChainEventTiming last = chainTimingAt(chainTimingCount() - 1);
    return PieceTake{readTake(path), static_cast<double>(last.firedNs - openedNs) / 1e6};
}

TEST(ReleaseTails, AWholePieceEndsWithItsReleaseInSilence)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    const PieceTake take = playPiece("release_whole_piece.wav", 0);
    expectAQuietEnd(take.audio, take.endMs);
    EXPECT_GE(audioLengthMs(take.audio) - take.endMs, shortestPianoReleaseMs);
}

TEST(ReleaseTails, APieceStoppedMidwayEndsWithItsReleaseInSilence)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    const PieceTake take = playPiece("release_stopped_piece.wav", 3000);
    ASSERT_LT(take.endMs, 6000.0);   // stopped, not played to its end
    expectAQuietEnd(take.audio, take.endMs);
    // Stopped while notes sounded: they ring on, heard above -60 dBFS.
    EXPECT_GE(soundEndMs(take.audio, silentLevel) - take.endMs, shortestPianoReleaseMs);
}

// Opens and sounds a chord of the piano 300 ms later; returns the open.
Clock::time_point soundAChord(HMIDIOUT* device)
{
    EXPECT_EQ(midiOutOpen(device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const Clock::time_point opened = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const DWORD note : pianoChord) EXPECT_EQ(midiOutShortMsg(*device, note), MMSYSERR_NOERROR);
    return opened;
}

// The chord held for half a second and closed while it sounds; returns
// where the close came, from the open.
double ringAChord(HMIDIOUT* device)
{
    const Clock::time_point opened = soundAChord(device);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point closing = Clock::now();
    EXPECT_EQ(midiOutClose(*device), MMSYSERR_NOERROR);
    return msBetween(opened, closing);
}

TEST(ReleaseTails, APlayDuringAReleaseFadesItAndDoesNotWaitForIt)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    const std::string first = takePath("release_faded_by_play.wav");
    HMIDIOUT device = nullptr;
    const double closedMs = ringAChord(&device);
    const std::string second = takePath("release_next_play.wav");
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const double openMs = msBetween(asked, Clock::now());
    const Clock::time_point opened = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double noteMs = msBetween(opened, Clock::now());
    ASSERT_EQ(midiOutShortMsg(device, 0x644890), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waitForSynthReleases(10000), 1);

    // The first take's release renders faster than it would be heard: it
    // has ended, or was faded out for the next Play, without a click.
    const WavAudio faded = readTake(first);
    expectAQuietEnd(faded, closedMs);
    // The next take plays on the same synthesiser: nothing of the first
    // rings in it, and its note sounds where it was sent.
    const WavAudio next = readTake(second);
    EXPECT_LT(peakDbfs(next, 0.0, noteMs - 5.0), silentDb);
    const std::vector<double> onsets = sharpOnsets(next, 0.003f, 40.0, true);
    ASSERT_EQ(onsets.size(), 1u);
    EXPECT_NEAR(onsets[0], noteMs, 5.0);
    // The open neither waited for the release nor loaded a synthesiser of
    // its own.
    if (timeAsserted) {
        EXPECT_LT(openMs, 50.0);
    }
}

// The program ends while the chord sounds (its window closed): the take
// is finished with a fade, at once, rather than with the whole release.
TEST(ReleaseTailsDeathTest, TheProgramsEndFadesTheSound)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = takePath("release_at_exit.wav");
    EXPECT_EXIT(
        {
            HMIDIOUT device = nullptr;
            soundAChord(&device);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    const WavAudio audio = readTake(path);
    // The chord sounded from 300 ms to the program's end, some 500 ms later.
    const double closedMs = 800.0;
    EXPECT_GT(peakDbfs(audio, 350.0, 750.0), -30.0);
    expectAQuietEnd(audio, closedMs - 10.0);
    if (timeAsserted) {
        EXPECT_LT(audioLengthMs(audio), closedMs + 100.0);
    }
}

}  // namespace
