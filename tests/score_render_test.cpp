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

// Loudness is taken over windows of 20 ms, one window every millisecond.
constexpr std::size_t windowMs = 20;

// The loudness of each millisecond's window, from the first sound on.
std::vector<double> envelope(const WavAudio& audio)
{
    std::size_t start = 0;
    while (start < audio.samples.size() && std::abs(audio.samples[start]) < 0.01f) ++start;
    std::vector<double> squares{0.0};
    for (std::size_t i = start; i < audio.samples.size(); ++i)
        squares.push_back(squares.back() + static_cast<double>(audio.samples[i]) * audio.samples[i]);
    const auto hop = static_cast<std::size_t>(audio.sampleRate / 1000);
    const std::size_t window = hop * windowMs;
    std::vector<double> rms;
    for (std::size_t at = 0; at + window < squares.size(); at += hop)
        rms.push_back(std::sqrt((squares[at + window] - squares[at]) / static_cast<double>(window)));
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

// The piece of ms milliseconds from from on, one value per window.
std::vector<double> windows(const std::vector<double>& rms, std::size_t from, std::size_t ms)
{
    std::vector<double> out;
    for (std::size_t at = from; at < from + ms && at < rms.size(); at += windowMs) out.push_back(rms[at]);
    return out;
}

// Play's chain sets each timer from the previous one's callback, as
// Windows' one-shot timers are set, so each link's wake-up lateness adds up:
// the real-time rendering falls steadily behind the offline one (about
// 10 ms over this piece). The lag at the end, found within the chain's
// lateness over the piece, gives the rate to undo it, so that what is
// compared is the sound, not the drift.
std::vector<double> withoutDrift(const std::vector<double>& live, const std::vector<double>& offline, std::size_t ms)
{
    constexpr std::size_t segmentMs = 2000, mostLateMs = 100;
    const std::size_t from = ms - segmentMs;
    const std::vector<double> reference = windows(offline, from, segmentMs);
    std::size_t lag = 0;
    double best = -2;
    for (std::size_t candidate = 0; candidate <= mostLateMs; ++candidate) {
        const double c = correlation(windows(live, from + candidate, segmentMs), reference);
        if (c > best) best = c, lag = candidate;
    }
    const double rate = 1.0 + static_cast<double>(lag) / static_cast<double>(from);
    std::vector<double> undone;
    for (std::size_t at = 0; at < ms; ++at)
        undone.push_back(live[std::min(live.size() - 1, static_cast<std::size_t>(std::lround(static_cast<double>(at) * rate)))]);
    return undone;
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
    // Up to the last note-off; the releases are compared elsewhere.
    const auto ms = static_cast<std::size_t>(pieceSeconds * 1000.0) - 100;
    const std::vector<double> offlineRms = envelope(offline);
    ASSERT_GT(offlineRms.size(), ms);
    const std::vector<double> a = windows(withoutDrift(envelope(live), offlineRms, ms), 0, ms);
    const std::vector<double> b = windows(offlineRms, 0, ms);
    EXPECT_GT(correlation(a, b), 0.95);
    EXPECT_NEAR(level(a), level(b), 1.0);
}

}  // namespace
