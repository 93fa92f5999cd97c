// The embedded synthesiser is loaded once and kept: a hundred Play/Stop
// cycles leave the memory where the first one left it, and Play's first
// note sounds at the lead-in after the open, also when Play comes while the
// background load still runs (the open then waits for that load only).
// Through the WAV render, whose latency is 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "compose/compose.h"
#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/timing.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/wav_analysis.h"

namespace {

using Clock = std::chrono::steady_clock;

double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// Plays the composed piece until its first notes have sounded, then stops.
void playAndStop()
{
    ASSERT_EQ(play(nullptr, nullptr, 200), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1150));
    stopPlayback();
    ASSERT_TRUE(waitForChainEnd(5000));
}

} // namespace

TEST(SynthMemory, FlatOverAHundredPlays)
{
    const std::string path = artifactPath("memory.wav");
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    fixSeedSeconds(1766372400);
    ASSERT_EQ(compose(keySignatureFor(2, 0), 0, 2, 73, 0), 0);
    playAndStop();
    const double afterFirst = residentMegabytes();
    for (int i = 1; i < 100; i++) playAndStop();
    const double afterHundred = residentMegabytes();
    // AddressSanitizer keeps freed memory in quarantine, so its RSS grows:
    // there the plays run for the faults they might meet, not for memory.
    // synth_memory_bench reports the curve.
    if (!underAddressSanitizer()) {
        EXPECT_LE(afterHundred - afterFirst, 2.0);
    }
}

TEST(SynthMemory, FirstNoteAtTheLeadInAlsoWhileTheSoundFontLoads)
{
    const std::string path = artifactPath("lead_in.wav");
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    // The melody alone: a note at the first instant.
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 72, 127}, {384, Note, 72, 0}}, {});
    // The program's start: the synthesiser loads in the background, and a
    // first Play waits for it.
    startLoadingSynth();
    ASSERT_EQ(play(nullptr, nullptr, 120), 1);
    ASSERT_TRUE(waitForChainEnd(10000));
    struct Case {
        const char* what;
        bool loading;
    };
    for (const Case row : {Case{"kept synthesiser", false}, Case{"SoundFont still loading", true}}) {
        if (row.loading) {
            // A fresh load, as at the program's start, with Play at once.
            configureMidiOut({.setting = ("synth:" + path).c_str(), .soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2"});
            if (access("/usr/share/sounds/sf2/TimGM6mb.sf2", R_OK) != 0)
                return skipOrFailNotInstalled("/usr/share/sounds/sf2/TimGM6mb.sf2 (timgm6mb-soundfont)");
            startLoadingSynth();
        }
        std::remove(path.c_str());
        const Clock::time_point clicked = Clock::now();
        ASSERT_EQ(play(nullptr, nullptr, 120), 1) << row.what;
        const double playMs = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        ASSERT_TRUE(waitForChainEnd(10000)) << row.what;
        ASSERT_EQ(waitForSynthReleases(10000), 1) << row.what;
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(readWav(path, audio, error)) << error;
        const std::vector<double> onsets = findOnsets(audio, 2.0, 4.0, 40.0);
        ASSERT_FALSE(onsets.empty()) << row.what;
        // Frame 0 of the file is the open, inside Play; the first event
        // comes the lead-in after Play set it.
        const double leadIn = firstEventDelay(timerPeriod);
        EXPECT_GE(onsets[0], leadIn - 2.0) << row.what;
        // Later only by what a loaded machine adds (the plain build only).
        if (timeAsserted) {
            EXPECT_LE(onsets[0], leadIn + 2.0 + wakeUpSlackMs) << row.what;
        }
        if (!row.loading && timeAsserted) {
            EXPECT_LT(playMs, 50.0) << row.what;
        }
    }
    configureMidiOut({});
}
