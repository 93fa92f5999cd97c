/*
 * Decodes a WAV file into one mono track of floats and measures it. readWav fills a WavAudio; the
 * measuring functions only read it, keep no state and can be called in any order. They turn
 * milliseconds into sample positions and back through sampleRate, so their results are times from
 * the start of the file. The envelope and pitch searches work on blocks of samples, the others
 * sample by sample.
 */
#include "tests/support/wav_analysis.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Builds the value from the last byte down to the first, so the bytes 34 12 give 0x1234. Nothing
// is checked here: at + count must lie inside the buffer, and count is at most 4.
std::uint32_t little(const std::vector<std::uint8_t>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

float sampleAt(const std::vector<std::uint8_t>& bytes, std::size_t at, int format, int bits)
{
    if (format == 3 && bits == 32) {
        const std::uint32_t raw = little(bytes, at, 4);
        float value = 0;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    const int count = bits / 8;
    std::uint32_t raw = little(bytes, at, count);
    const std::uint32_t sign = 1u << (bits - 1);
    // Flipping the sign bit and subtracting it again extends the sign from any width. For 16 bits,
    // 0x8000 becomes 0 - 32768, which gives -1.0, and 0x7FFF becomes 65535 - 32768 = 32767, just
    // under 1.0.
    const auto value = static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
    return static_cast<float>(static_cast<double>(value) / static_cast<double>(sign));
}

}  // namespace

bool readWav(const std::string& path, WavAudio& audio, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    int format = 0, channels = 0, bits = 0;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && body + 16 <= bytes.size()) {
            format = static_cast<int>(little(bytes, body, 2));
            channels = static_cast<int>(little(bytes, body + 2, 2));
            audio.sampleRate = static_cast<int>(little(bytes, body + 4, 4));
            bits = static_cast<int>(little(bytes, body + 14, 2));
            // 0xFFFE is the extensible format, which keeps the real format code in the first two
            // bytes of its sub-format field, 24 bytes into the chunk.
            if (format == 0xFFFE && size >= 26) format = static_cast<int>(little(bytes, body + 24, 2));
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            // The fmt chunk has to come before the data chunk: until it is read, channels is 0 and
            // the file is refused here.
            if (channels <= 0 || (bits != 16 && bits != 24 && bits != 32) || (format != 1 && format != 3)) {
                error = "unsupported sample format";
                return false;
            }
            // A recording cut short may claim more data than it holds.
            const std::size_t available = std::min<std::size_t>(size, bytes.size() - body);
            const std::size_t frameBytes = static_cast<std::size_t>(channels * bits / 8);
            const std::size_t frames = available / frameBytes;
            audio.samples.assign(frames, 0.0f);
            for (std::size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c) {
                    sum += sampleAt(bytes, body + f * frameBytes + static_cast<std::size_t>(c * bits / 8), format, bits);
                }
                audio.samples[f] = sum / static_cast<float>(channels);
            }
            return audio.sampleRate > 0;
        }
        // RIFF pads a chunk of odd size with one byte that the size does not count.
        at = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

std::vector<double> findOnsets(const WavAudio& audio, double frameMs, double riseRatio, double floorDb)
{
    const auto frameLength = static_cast<std::size_t>(audio.sampleRate * frameMs / 1000.0);
    std::vector<double> energy;
    for (std::size_t at = 0; frameLength > 0 && at + frameLength <= audio.samples.size(); at += frameLength) {
        double sum = 0;
        for (std::size_t i = at; i < at + frameLength; ++i) sum += static_cast<double>(audio.samples[i]) * audio.samples[i];
        energy.push_back(sum / static_cast<double>(frameLength));
    }
    const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
    // Energy is a squared amplitude, so the decibels are divided by 10: a floorDb of 40 puts the
    // floor at 1/10000 of the loudest frame.
    const double floor = loudest * std::pow(10.0, -floorDb / 10.0);
    constexpr std::size_t history = 6;
    std::vector<double> onsets;
    bool rising = false;
    for (std::size_t i = history; i < energy.size(); ++i) {
        double mean = 0;
        for (std::size_t j = i - history; j < i; ++j) mean += energy[j];
        mean /= history;
        const bool rise = energy[i] > floor && energy[i] > riseRatio * mean;
        if (rise && !rising) onsets.push_back(static_cast<double>(i) * frameMs);
        // Remembering the last verdict makes one onset of a rise that spans several frames. With a
        // ratio of 4, a step from silence to a steady energy E rises against means of 0 and E/6,
        // then stops at a mean of E/3, as 4E/3 is more than E: two rising frames, one onset.
        rising = rise;
    }
    return onsets;
}

double fundamentalHz(const WavAudio& audio, double fromMs, double toMs, double minHz, double maxHz)
{
    const auto from = static_cast<std::size_t>(audio.sampleRate * fromMs / 1000.0);
    const auto to = std::min(audio.samples.size(), static_cast<std::size_t>(audio.sampleRate * toMs / 1000.0));
    // A period in samples is the rate over the frequency, so the highest pitch gives the shortest
    // lag: at 48000 Hz, 100 to 1000 Hz means lags 48 to 481.
    const auto minLag = static_cast<std::size_t>(audio.sampleRate / maxHz);
    const auto maxLag = static_cast<std::size_t>(audio.sampleRate / minHz) + 1;
    if (to <= from || to - from <= 2 * maxLag) return 0.0;
    const std::size_t window = to - from - maxLag;

    // YIN: the cumulative mean normalised difference, its first dip below
    // the threshold taken at its local minimum.
    std::vector<double> d(maxLag + 2, 0.0);
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag) {
        double sum = 0;
        for (std::size_t i = from; i < from + window; ++i) {
            const double diff = static_cast<double>(audio.samples[i]) - audio.samples[i + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
    }
    std::vector<double> normalised(d.size(), 1.0);
    double running = 0;
    for (std::size_t lag = 1; lag < d.size(); ++lag) {
        running += d[lag];
        // Dividing by the mean difference over the lags so far keeps the shortest lags near 1,
        // where the raw difference is near 0. Silence has no differences and stays at 1, so it
        // ends in the 0.0 below.
        normalised[lag] = running > 0 ? d[lag] * static_cast<double>(lag) / running : 1.0;
    }
    constexpr double threshold = 0.2;
    for (std::size_t lag = std::max<std::size_t>(minLag, 2); lag <= maxLag; ++lag) {
        if (normalised[lag] >= threshold) continue;
        while (lag + 1 <= maxLag && normalised[lag + 1] < normalised[lag]) ++lag;
        const double a = normalised[lag - 1], b = normalised[lag], c = normalised[lag + 1];
        const double denominator = a - 2 * b + c;
        // A parabola through the dip and its neighbours places the minimum between samples: 0.3,
        // 0.1, 0.2 give 0.5 * 0.1 / 0.3, about 0.17 of a sample towards the longer lag.
        const double shift = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
        return audio.sampleRate / (static_cast<double>(lag) + shift);
    }
    return 0.0;
}

double keyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

bool haveGeneralMidiSoundFont()
{
    for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (access(path, R_OK) == 0) return true;
    return false;
}

std::uint32_t littleEndianWord(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // The cast stops a signed char of 0x80 or more from filling the upper bits with ones.
    for (int i = 3; i >= 0; i--) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::vector<double> sharpOnsets(const WavAudio& audio, float threshold, double silentMs, bool startsQuiet)
{
    std::vector<double> onsets;
    const auto silentFrames = static_cast<std::size_t>(silentMs * audio.sampleRate / 1000.0);
    std::size_t quiet = startsQuiet ? silentFrames : 0;
    for (std::size_t i = 0; i < audio.samples.size(); i++) {
        if (std::fabs(audio.samples[i]) < threshold) {
            quiet++;
            continue;
        }
        // A wave keeps crossing zero, so quiet samples count only as an unbroken run: at 48000 Hz
        // with silentMs 10, 480 of them make the next loud sample an onset and 479 do not.
        if (quiet >= silentFrames) onsets.push_back(1000.0 * static_cast<double>(i) / audio.sampleRate);
        quiet = 0;
    }
    return onsets;
}

namespace {

// The result is clamped to 0 up to the sample count, so it can be one past the last sample and
// serves as the open end of a range.
std::size_t sampleAt(const WavAudio& audio, double ms)
{
    const double index = std::max(0.0, ms) * audio.sampleRate / 1000.0;
    return std::min(audio.samples.size(), static_cast<std::size_t>(index));
}

}  // namespace

double audioLengthMs(const WavAudio& audio)
{
    return audio.sampleRate > 0 ? 1000.0 * static_cast<double>(audio.samples.size()) / audio.sampleRate : 0.0;
}

double largestStep(const WavAudio& audio, double fromMs, double toMs)
{
    const std::size_t from = sampleAt(audio, fromMs);
    const std::size_t to = sampleAt(audio, toMs);
    double largest = 0;
    for (std::size_t i = from + 1; i < to; i++)
        largest = std::max(largest, static_cast<double>(std::fabs(audio.samples[i] - audio.samples[i - 1])));
    if (to == audio.samples.size() && to > from) largest = std::max(largest, static_cast<double>(std::fabs(audio.samples[to - 1])));
    return largest;
}

double peakDbfs(const WavAudio& audio, double fromMs, double toMs)
{
    float peak = 0;
    for (std::size_t i = sampleAt(audio, fromMs); i < sampleAt(audio, toMs); i++) peak = std::max(peak, std::fabs(audio.samples[i]));
    return peak > 0 ? 20.0 * std::log10(static_cast<double>(peak)) : -200.0;
}

double soundEndMs(const WavAudio& audio, float threshold)
{
    // i is one past the sample looked at, so the time returned is where that sample ends.
    for (std::size_t i = audio.samples.size(); i > 0; i--)
        if (std::fabs(audio.samples[i - 1]) >= threshold) return 1000.0 * static_cast<double>(i) / audio.sampleRate;
    return 0.0;
}
