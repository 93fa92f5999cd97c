// velorin-score's WAV rendering against Play: the same piece played through
// the embedded synthesiser into a real-time rendering ("synth:FILE.wav")
// and rendered offline by the tool's renderer at the same rate sound alike,
// note for note and as loud, so the tool has Play's SoundFont, gain and
// instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "compose/compose.h"
#include "platform/midi/midi_out.h"
#include "sequencer/sequencer.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/wav_analysis.h"
#include "tools/velorin-score/wav_file.h"

namespace {

constexpr double frameMs = 20.0;

// The loudness of each frame, from the first sound on, for seconds.
std::vector<double> envelope(const WavAudio& audio, double seconds)
{
    std::size_t start = 0;
    while (start < audio.samples.size() && std::abs(audio.samples[start]) < 0.01f) ++start;
    const auto frame = static_cast<std::size_t>(audio.sampleRate * frameMs / 1000.0);
    const auto frames = static_cast<std::size_t>(seconds * 1000.0 / frameMs);
    std::vector<double> rms;
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t i = start + f * frame; i < start + (f + 1) * frame && i < audio.samples.size(); ++i)
            sum += static_cast<double>(audio.samples[i]) * audio.samples[i];
        rms.push_back(std::sqrt(sum / static_cast<double>(frame)));
    }
    return rms;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i] / static_cast<double>(n);
        meanB += b[i] / static_cast<double>(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

double level(const std::vector<double>& rms)
{
    double sum = 0;
    for (double value : rms) sum += value * value;
    return 10.0 * std::log10(sum / static_cast<double>(rms.size()));
}

TEST(ScoreRender, TheWavSoundsAsPlayThroughTheSynthesiser)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    // E minor, Simple, clarinet over guitar, at 200: sixteen measures last 19.2 s.
    constexpr double pieceSeconds = 19.2;
    fixSeedSeconds(1766601234);
    ASSERT_EQ(compose(keySignatureFor(4, 1), 1, 0, 71, 24), 0);
    const std::string played = artifactPath("render-played.wav");
    std::remove(played.c_str());
    configureMidiOut({.setting = ("synth:" + played).c_str()});
    ASSERT_EQ(play(nullptr, nullptr, 200), 1);
    ASSERT_TRUE(waitForChainEnd(60000));

    // The tool's own rendering of the piece just played, at Play's rate.
    std::string bytes;
    ASSERT_EQ(pieceAsWav(200, nullptr, "--soundfont", 96000, bytes), 1) << bytes;
    const std::string rendered = artifactPath("render-offline.wav");
    std::ofstream(rendered, std::ios::binary) << bytes;

    WavAudio live, offline;
    std::string error;
    ASSERT_TRUE(readWav(played, live, error)) << error;
    ASSERT_TRUE(readWav(rendered, offline, error)) << error;
    // Play's rendering ends when the device closes, at the last note-off.
    const double seconds = pieceSeconds - 0.1;
    const std::vector<double> a = envelope(live, seconds);
    const std::vector<double> b = envelope(offline, seconds);
    EXPECT_GT(correlation(a, b), 0.95);
    EXPECT_NEAR(level(a), level(b), 1.0);
}

}  // namespace
