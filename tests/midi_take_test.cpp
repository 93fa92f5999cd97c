// A recording ("record:FILE.mid") is a whole file at every moment and never
// costs the user an earlier one: it grows beside the target under a partial
// name and replaces the target only when it is finished and holds notes; a
// failed open leaves everything as it was; a full disk is told; a device or
// FIFO is written directly and stays what it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/file_contents.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/smf_reader.h"
#include "tests/support/timing.h"
#include "tests/support/wav_analysis.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

DWORD pack(int status, int data1, int data2) { return static_cast<DWORD>(status | (data1 << 8) | (data2 << 16)); }

std::string recordTo(const std::string& path)
{
    configureMidiOut({.setting = ("record:" + path).c_str()});
    return path;
}

// The partial files in path's directory, of any process: Velorin's hidden
// ".velorin-<pid>-<n>.partial".
std::vector<std::string> partialsBeside(const std::string& path)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".velorin-", 0) == 0 && entry.path().extension() == ".partial")
            found.push_back(entry.path().string());
    }
    return found;
}

// A target in a directory of its own, where no other test's partial file
// grows; the directory is made empty.
std::string targetAlone(const char* name)
{
    const fs::path directory = artifactPath((std::string(name) + ".dir").c_str());
    fs::remove_all(directory);
    fs::create_directories(directory);
    return (directory / name).string();
}

std::string failureLine()
{
    std::array<char, 512> line{};
    midiOutFailure(line.data(), static_cast<std::int32_t>(line.size()));
    return line.data();
}

SmfFile readBack(const std::string& path)
{
    SmfFile file{};
    std::string error;
    EXPECT_EQ(readSmfFile(path.c_str(), &file, &error), 1) << path << ": " << error;
    return file;
}

TEST(MidiTake, GrowsWholeBesideTheTargetAndReplacesItAtClose)
{
    const std::string path = recordTo(targetAlone("take_grows.mid"));
    writeFile(path, "the earlier recording");
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    for (int i = 0; i < 40; i++) {
        ASSERT_EQ(midiOutShortMsg(device, pack(0x90, 40 + i, 100)), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // While the device is open: the target is untouched, the partial file
    // already holds every note sent more than 250 ms ago.
    EXPECT_EQ(contentsOf(path), "the earlier recording");
    const std::vector<std::string> partials = partialsBeside(path);
    ASSERT_EQ(partials.size(), 1u);
    EXPECT_EQ(readBack(partials[0]).messages.size(), 40u);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);

    EXPECT_TRUE(partialsBeside(path).empty());
    const SmfFile file = readBack(path);
    ASSERT_EQ(file.messages.size(), 80u);   // the notes, then the close's note-offs
    EXPECT_EQ(file.messages[79].status, 0x80);
}

// A Play stopped before its first note sends at most program changes.
TEST(MidiTake, ATakeWithoutNotesLeavesTheEarlierRecording)
{
    struct Case {
        const char* name;
        std::vector<DWORD> sent;
    };
    const Case cases[] = {
        {"take_nothing.mid", {}},
        {"take_programs.mid", {pack(0xC0, 5, 0), pack(0xC1, 33, 0)}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string path = recordTo(targetAlone(row.name));
        writeFile(path, "the earlier recording");
        HMIDIOUT device = nullptr;
        ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        for (const DWORD word : row.sent) EXPECT_EQ(midiOutShortMsg(device, word), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
        EXPECT_EQ(contentsOf(path), "the earlier recording");
        EXPECT_TRUE(partialsBeside(path).empty());
    }
}

TEST(MidiTake, AFailedOpenCreatesNothing)
{
    const std::string directory = artifactPath("take_missing_directory");
    fs::remove_all(directory);
    recordTo(directory + "/song.mid");
    clearMidiOutFailure();
    HMIDIOUT device = nullptr;
    EXPECT_NE(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_EQ(failureLine(), "midiOutOpen: cannot write the recording " + directory +
                                 "/song.mid: No such file or directory");
}

// The partial file's name is short whatever the target's: the longest name
// the directory takes records and renders, and replaces the earlier file.
TEST(MidiTake, TheLongestNameTheDirectoryTakesIsWritten)
{
    struct Case {
        const char* scheme;
        const char* extension;
        const char* magic;
        bool synthesiser;
    };
    const Case cases[] = {
        {"record:", ".mid", "MThd", false},
        {"synth:", ".wav", "RIFF", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.scheme);
        if (row.synthesiser && !haveGeneralMidiSoundFont())
            return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
        const fs::path directory = fs::path(targetAlone("take_longest")).parent_path();
        const long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
        ASSERT_GE(longest, 255);
        const std::string name = std::string(static_cast<std::size_t>(longest) - std::strlen(row.extension), 'n') + row.extension;
        const std::string path = (directory / name).string();
        writeFile(path, "the earlier take");
        ASSERT_EQ(contentsOf(path), "the earlier take");
        configureMidiOut({.setting = (row.scheme + path).c_str()});
        clearMidiOutFailure();
        HMIDIOUT device = nullptr;
        ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR) << failureLine();
        ASSERT_EQ(midiOutShortMsg(device, pack(0x90, 60, 100)), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(partialsBeside(path).size(), 1u);
        ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
        ASSERT_EQ(waitForSynthReleases(10000), 1);
        EXPECT_EQ(failureLine(), "");
        EXPECT_EQ(contentsOf(path).substr(0, 4), row.magic);
        EXPECT_TRUE(partialsBeside(path).empty());
    }
}

// /dev/full takes no byte: the open fails at the header, says why, and the
// device is neither replaced nor renamed over.
TEST(MidiTake, ADeviceIsWrittenDirectlyAndStaysADevice)
{
    struct stat before {};
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) return skipCannotRunHere("no /dev/full device");
    recordTo("/dev/full");
    clearMidiOutFailure();
    HMIDIOUT device = nullptr;
    EXPECT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_ERROR);
    EXPECT_EQ(failureLine(), "midiOutOpen: cannot write the recording /dev/full: No space left on device");
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_TRUE(partialsBeside("/dev/full").empty());
}

// A FIFO is streamed into: the reader gets the header, every message and
// the end of the track, and the FIFO is still one afterwards.
TEST(MidiTake, AFifoIsStreamedInto)
{
    const std::string path = recordTo(artifactPath("take_fifo.mid"));
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = contentsOf(path); });
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    for (int i = 0; i < 5; i++) EXPECT_EQ(midiOutShortMsg(device, pack(0x90, 60 + i, 90)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    reader.join();
    ASSERT_GE(received.size(), 22u + 10 * 4 + 4);
    EXPECT_EQ(received.substr(0, 4), "MThd");
    EXPECT_EQ(received.substr(14, 4), "MTrk");
    EXPECT_EQ(received.substr(received.size() - 3), std::string("\xFF\x2F\x00", 3));
    EXPECT_NE(received.find(std::string("\x90\x3C\x5A", 3)), std::string::npos);
    EXPECT_NE(received.find(std::string("\x80\x40\x40", 3)), std::string::npos);   // the last note ended
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    fs::remove(path);
}

// A small file system of the test's own, filled up but for a little room.
class FullDisk : public testing::Test {
protected:
    void SetUp() override
    {
        directory = artifactPath("take_full_disk");
        fs::create_directories(directory);
        if (mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k") != 0)
            return skipCannotRunHere(std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "); needs root");
        mounted = true;
        writeFile(directory + "/song.mid", "the earlier recording");
        // Leaves a few KiB: room for a header, not for a piece.
        writeFile(directory + "/filler", std::string(112 * 1024, 'x'));
    }
    void TearDown() override
    {
        if (mounted) umount2(directory.c_str(), MNT_DETACH);
    }
    std::string directory;
    bool mounted = false;
};

TEST_F(FullDisk, AWriteErrorIsToldAndDestroysNothing)
{
    const std::string path = recordTo(directory + "/song.mid");
    clearMidiOutFailure();
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Far more than the room left, fast enough for the queue to keep up.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    for (int i = 0; failureLine().empty() && Clock::now() < until; i++) {
        for (int j = 0; j < 200; j++) EXPECT_EQ(midiOutShortMsg(device, pack(0x90, i % 100, 1 + j % 100)), MMSYSERR_NOERROR);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(failureLine(), "midiOutShortMsg: cannot write the recording " + path +
                                 ": No space left on device; the recording stopped");
    // The playback goes on: the device still takes messages.
    EXPECT_EQ(midiOutShortMsg(device, pack(0x90, 60, 100)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(contentsOf(path), "the earlier recording");
    EXPECT_TRUE(partialsBeside(path).empty());
}

// Killed outright, the program leaves a partial file that is a whole MIDI
// file holding every message sent up to 250 ms before the kill.
std::int64_t steadyNs(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The child sends a note every 2 ms, notes the moment and kills itself.
TEST(MidiTakeDeathTest, AKilledProgramLeavesAWholePartialFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = recordTo(targetAlone("take_killed.mid"));
    const std::string killedAtPath = artifactPath("take_killed.at");
    fs::remove(path);
    for (const std::string& old : partialsBeside(path)) fs::remove(old);
    EXPECT_EXIT(
        {
            HMIDIOUT device = nullptr;
            if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) std::_Exit(3);
            const Clock::time_point until = Clock::now() + std::chrono::milliseconds(900);
            for (int i = 0; Clock::now() < until; i++) {
                midiOutShortMsg(device, pack(0x90, i % 128, 100));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            writeFile(killedAtPath, std::to_string(steadyNs(Clock::now())));
            kill(getpid(), SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_FALSE(fs::exists(path));
    const std::vector<std::string> partials = partialsBeside(path);
    ASSERT_EQ(partials.size(), 1u);
    const SmfFile file = readBack(partials[0]);
    ASSERT_GT(file.openedSteadyNs, 0);
    ASSERT_FALSE(file.messages.empty());
    const double killedMs = static_cast<double>(std::stoll(contentsOf(killedAtPath)) - file.openedSteadyNs) / 1e6;
    std::printf("killed %.1f ms after the last message the partial file holds\n", killedMs - file.messages.back().ms);
    if (timeAsserted) {
        EXPECT_GE(file.messages.back().ms, killedMs - 250.0);
    }
    for (std::size_t i = 0; i < file.messages.size(); i++) EXPECT_EQ(file.messages[i].data1, i % 128);
    fs::remove(partials[0]);
}

// ---- the synthesiser's rendering ("synth:FILE.wav") is a take too ----

// A whole WAV file: its header's sizes cover no more than the file holds,
// and at most lagMs of audio less (the header follows the data in blocks).
void expectWholeWav(const std::string& path, double lagMs)
{
    const std::string bytes = contentsOf(path);
    ASSERT_GE(bytes.size(), 44u) << path;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    const std::uint32_t dataBytes = littleEndianWord(bytes, 40);
    const std::uint32_t bytesPerSecond = littleEndianWord(bytes, 28);
    EXPECT_EQ(littleEndianWord(bytes, 4), 36 + dataBytes);
    EXPECT_EQ(dataBytes % 4, 0u);
    EXPECT_LE(dataBytes, bytes.size() - 44);
    // Closed, the header covers everything; before, it follows the data by
    // a writer thread's pace, which a loaded machine may stretch.
    if (lagMs == 0.0 || timeAsserted) {
        EXPECT_GE(static_cast<double>(dataBytes), static_cast<double>(bytes.size() - 44) - lagMs / 1000.0 * bytesPerSecond);
    }
}

class SynthTake : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    }
    std::string renderTo(const std::string& path)
    {
        configureMidiOut({.setting = ("synth:" + path).c_str()});
        return path;
    }
};

TEST_F(SynthTake, GrowsWholeBesideTheTargetAndReplacesItAtClose)
{
    const std::string path = renderTo(targetAlone("take_render.wav"));
    writeFile(path, "the earlier rendering");
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutShortMsg(device, pack(0x90, 60, 100)), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(contentsOf(path), "the earlier rendering");
    const std::vector<std::string> partials = partialsBeside(path);
    ASSERT_EQ(partials.size(), 1u);
    expectWholeWav(partials[0], 250.0);
    EXPECT_GT(contentsOf(partials[0]).size(), 44u + 44100 * 4 / 4);   // a quarter of a second at least
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    // The release rings on after the close; the file takes its place once
    // it has ended.
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    EXPECT_TRUE(partialsBeside(path).empty());
    expectWholeWav(path, 0.0);
}

TEST_F(SynthTake, ARenderingWithoutNotesLeavesTheEarlierOne)
{
    const std::string path = renderTo(targetAlone("take_render_programs.wav"));
    writeFile(path, "the earlier rendering");
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(device, pack(0xC0, 5, 0)), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waitForSynthReleases(10000), 1);
    EXPECT_EQ(contentsOf(path), "the earlier rendering");
    EXPECT_TRUE(partialsBeside(path).empty());
}

TEST_F(SynthTake, DevFullFailsAtOpenAndStaysADevice)
{
    struct stat before {};
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) return skipCannotRunHere("no /dev/full device");
    renderTo("/dev/full");
    clearMidiOutFailure();
    HMIDIOUT device = nullptr;
    EXPECT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_ERROR);
    EXPECT_EQ(failureLine(), "midiOutOpen: cannot write the rendering /dev/full: No space left on device");
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_F(SynthTake, AKilledProgramLeavesAWholePartialWaveFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = renderTo(targetAlone("take_render_killed.wav"));
    fs::remove(path);
    for (const std::string& old : partialsBeside(path)) fs::remove(old);
    EXPECT_EXIT(
        {
            HMIDIOUT device = nullptr;
            if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) std::_Exit(3);
            midiOutShortMsg(device, pack(0x90, 60, 100));
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            kill(getpid(), SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");
    EXPECT_FALSE(fs::exists(path));
    const std::vector<std::string> partials = partialsBeside(path);
    ASSERT_EQ(partials.size(), 1u);
    expectWholeWav(partials[0], 250.0);
    const std::string bytes = contentsOf(partials[0]);
    const double headerSeconds = littleEndianWord(bytes, 40) / static_cast<double>(littleEndianWord(bytes, 28));
    std::printf("the partial rendering's header covers %.1f ms of the 800 ms before the kill\n", 1000 * headerSeconds);
    if (timeAsserted) {
        EXPECT_GE(headerSeconds, 0.8 - 0.25 - 0.02);   // all but the last 250 ms (and the render's own lag)
    }
    fs::remove(partials[0]);
}

}  // namespace
