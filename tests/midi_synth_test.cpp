// The embedded synthesiser with the real FluidSynth and the installed
// SoundFont: rendering into a WAV file in real time, the default output on
// this machine, and the failures of a missing SoundFont or file.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/midi_open_failure.h"
#include "tests/support/timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// The default SoundFont's piano reaches a level of 100 in 1.3 to 1.7 ms
// from its first sample.
constexpr double pianoAttackMs = 2.5;
// The open returns within this of stamping frame 0 (its render thread
// made), on an idle machine.
constexpr double openTailMs = 1.0;
// What a loaded machine may add to a sleep and a process's end.
constexpr double exitSlackMs = 100.0;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Wav {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    std::size_t fileSize = 0;
    std::vector<std::int16_t> samples;   // interleaved
};

std::uint32_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

bool readWav(const std::string& path, Wav* wav)
{
    std::ifstream stream(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0 || littleEndian(bytes, 20, 2) != 1)
        return false;
    wav->fileSize = bytes.size();
    wav->riffSize = littleEndian(bytes, 4, 4);
    wav->channels = static_cast<int>(littleEndian(bytes, 22, 2));
    wav->sampleRate = static_cast<int>(littleEndian(bytes, 24, 4));
    wav->bitsPerSample = static_cast<int>(littleEndian(bytes, 34, 2));
    wav->dataSize = littleEndian(bytes, 40, 4);
    wav->samples.resize((bytes.size() - 44) / 2);
    std::memcpy(wav->samples.data(), bytes.data() + 44, wav->samples.size() * 2);
    return true;
}

double rms(const Wav& wav, double fromMs, double toMs)
{
    const auto frameAt = [&wav](double ms) {
        return static_cast<std::size_t>(ms * wav.sampleRate / 1000.0) * static_cast<std::size_t>(wav.channels);
    };
    const std::size_t from = frameAt(fromMs);
    const std::size_t to = std::min(frameAt(toMs), wav.samples.size());
    double sum = 0;
    for (std::size_t i = from; i < to; i++) sum += double(wav.samples[i]) * wav.samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// The first moment, in milliseconds, that a sample's magnitude exceeds level.
double onsetMs(const Wav& wav, double level)
{
    for (std::size_t i = 0; i < wav.samples.size(); i++)
        if (std::abs(double(wav.samples[i])) > level)
            return 1000.0 * double(i / static_cast<std::size_t>(wav.channels)) / wav.sampleRate;
    return -1;
}

class MidiSynth : public testing::Test {
protected:
    void SetUp() override { configureMidiOut({}); }
    void TearDown() override { configureMidiOut({}); }
};

TEST_F(MidiSynth, RendersIntoAWavFileInRealTime)
{
    const std::string path = artifactPath("synth_render.wav");
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    const Clock::time_point opened = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point noteSending = Clock::now();
    ASSERT_EQ(midiOutShortMsg(device, 0x00C0), MMSYSERR_NOERROR);      // piano on channel 0
    ASSERT_EQ(midiOutShortMsg(device, 0x7F3C90), MMSYSERR_NOERROR);    // middle C, velocity 127
    const Clock::time_point noteSent = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point closing = Clock::now();
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    const double openMs = msBetween(opened, closing);
    ASSERT_EQ(waitForSynthReleases(10000), 1);

    Wav wav;
    ASSERT_TRUE(readWav(path, &wav));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.bitsPerSample, 16);
    ASSERT_GT(wav.sampleRate, 0);
    EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
    EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
    const double lengthMs = 1000.0 * (wav.dataSize / 4) / wav.sampleRate;
    // The time it was open, then the piano's release after the close's
    // note-off: at least a fifth of a second, at most 3 s and the fade.
    EXPECT_GE(lengthMs, openMs + 200.0);
    EXPECT_LE(lengthMs, openMs + 3000.0 + 60.0);
    const double noteOnMs = msBetween(opened, noteSending);
    const double before = rms(wav, 0, noteOnMs - 10);
    const double after = rms(wav, noteOnMs + 20, noteOnMs + 400);
    EXPECT_LT(before, 4.0);   // FluidSynth dithers its 16-bit output by a bit
    EXPECT_GT(after, 300.0);
    // The note sounds from the moment it was sent, however the render
    // thread was scheduled: within half a block of FluidSynth's, once the
    // piano's attack has reached the level. Frame 0 is stamped inside the
    // open, so never before the send's distance from the open's return.
    const double onset = onsetMs(wav, 100.0);
    const double frameMs = frameMsAt(wav.sampleRate);
    EXPECT_GE(onset, noteOnMs - synthBlockMs / 2);
    if (timeAsserted) {
        EXPECT_LE(onset, msBetween(opened, noteSent) + synthBlockMs / 2 + pianoAttackMs + frameMs + openTailMs);
    }
}

// The window closed while a piece plays: the program's end closes the
// device and fades the note out (10 ms, then 50 ms of silence), and the
// rendering is a complete file.
TEST(MidiSynthDeathTest, TheProgramsEndFinishesTheRendering)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = artifactPath("synth_exit.wav");
    std::remove(path.c_str());
    configureMidiOut({.setting = ("synth:" + path).c_str()});
    EXPECT_EXIT(
        {
            HMIDIOUT device = nullptr;
            if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) std::_Exit(3);
            midiOutShortMsg(device, 0x7F3C90);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    configureMidiOut({});
    Wav wav;
    ASSERT_TRUE(readWav(path, &wav));
    EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
    EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
    // As long as the child had it open (the 200 ms it slept, and what a
    // loaded machine adds to the sleep and to the process's end), then the
    // fade.
    const double lengthMs = 1000.0 * (wav.dataSize / 4) / wav.sampleRate;
    EXPECT_GE(lengthMs, 200.0 + 60.0 - frameMsAt(wav.sampleRate));
    if (timeAsserted) {
        EXPECT_LE(lengthMs, 200.0 + 60.0 + exitSlackMs);
    }
    EXPECT_GT(rms(wav, 20, 180), 300.0);
}

TEST_F(MidiSynth, MissingSoundFontFailsWithOneLine)
{
    const std::string render = "synth:" + artifactPath("synth_missing_font.wav");
    for (const char* setting : {"", "synth", render.c_str()}) {
        SCOPED_TRACE(setting);
        const std::string error = expectFailedOpen(setting, "/nonexistent");
        EXPECT_NE(error.find("/nonexistent"), std::string::npos) << error;
    }
}

// The line names where the SoundFont was chosen: the environment, or the
// option that overrode it.
TEST_F(MidiSynth, AMissingSoundFontsLineNamesWhereItWasChosen)
{
    struct Case {
        const char* origin;
        const char* expected;
    };
    for (const Case row : {Case{nullptr, "midiOutOpen: /nonexistent named by VELORIN_SOUNDFONT cannot be read\n"},
                           Case{"--soundfont", "midiOutOpen: /nonexistent named by --soundfont cannot be read\n"}}) {
        configureMidiOut({.setting = "synth", .soundFont = "/nonexistent", .soundFontOrigin = row.origin});
        int notAHandle = 0;
        HMIDIOUT device = reinterpret_cast<HMIDIOUT>(&notAHandle);
        testing::internal::CaptureStderr();
        EXPECT_NE(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.expected);
    }
}

TEST_F(MidiSynth, AFileThatIsNoSoundFontFailsWithOneLine)
{
    const std::string junk = artifactPath("not-a-soundfont.sf2");
    std::ofstream(junk) << "this is no SoundFont\n";
    const std::string error = expectFailedOpen(("synth:" + artifactPath("synth_junk_font.wav")).c_str(), junk.c_str());
    EXPECT_NE(error.find("not a SoundFont"), std::string::npos) << error;
    EXPECT_EQ(openMidiDeviceCount(), 0);
}

TEST_F(MidiSynth, UnwritableRenderingFailsAtOpen)
{
    const std::string error = expectFailedOpen(("synth:" + artifactPath("no-such-directory/x.wav")).c_str());
    EXPECT_NE(error.find("no-such-directory"), std::string::npos) << error;
}

// Whether this machine has a sound card or not, the default output opens
// at once (its stream opens on a thread of its own), and then either plays
// or is told as failed in one line, promptly.
TEST_F(MidiSynth, DefaultOutputPlaysOrFailsPromptly)
{
    configureMidiOut({});
    clearMidiOutFailure();
    const std::int64_t earlierThread = synthAudioThreadId();
    HMIDIOUT device = nullptr;
    testing::internal::CaptureStderr();
    const Clock::time_point started = Clock::now();
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::array<char, 512> failure{};
    bool played = false;
    while (!played && msBetween(started, Clock::now()) < 3000.0) {
        if (midiOutFailure(failure.data(), static_cast<std::int32_t>(failure.size())) > 0) break;
        played = synthAudioThreadId() != earlierThread;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(midiOutShortMsg(device, 0x7F3C90), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    const std::string error = testing::internal::GetCapturedStderr();
    if (played) {
        EXPECT_EQ(error, "");
        return;
    }
    EXPECT_EQ(std::string(failure.data()).rfind("midiOutOpen: no audio driver opened", 0), 0u) << failure.data();
    EXPECT_EQ(error, std::string(failure.data()) + "\n");
}

} // namespace
