// A Play whose output fails says so in the status bar, in one line naming
// the output and the cause, as well as on standard error; the line stays
// until the next Play, and the failed Play destroys no file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/midi/midi_out.h"
#include "sequencer/sequencer_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/shell_window.h"
#include "tests/support/skip_reasons.h"

namespace {

namespace fs = std::filesystem;

std::string statusText()
{
    QWidget* bar = frameWidget(mainWindow())->findChild<QStatusBar*>();
    if (bar == nullptr) return "(no status bar)";
    auto* label = bar->findChild<QLabel*>();
    return label != nullptr ? label->text().toStdString() : "(no label)";
}

std::string contentsOf(const std::string& path)
{
    std::ostringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    return read.str();
}

void waitUntilIdle()
{
    for (int i = 0; i < 1000 && playbackChainLive() != 0; i++) pumpEvents(10);
    pumpEvents();
}

class OutputFailures : public testing::Test {
protected:
    void SetUp() override
    {
        mainWindow();
        chooseMenuItem(commandCompose);
    }
    void TearDown() override
    {
        if (menuItemEnabled(commandStop)) chooseMenuItem(commandStop);
        waitUntilIdle();
        configureMidiOut({});
    }

    // Play with the output named (and the SoundFont soundFont names); the
    // line the status bar then shows, and what standard error got meanwhile.
    std::string playWith(const std::string& output, std::string* stderrText = nullptr)
    {
        configureMidiOut({.setting = output.c_str(), .soundFont = soundFont.empty() ? nullptr : soundFont.c_str()});
        testing::internal::CaptureStderr();
        chooseMenuItem(commandPlay);
        pumpEvents(20);
        const std::string err = testing::internal::GetCapturedStderr();
        if (stderrText != nullptr) *stderrText = err;
        return statusText();
    }

    std::string soundFont;   // "" for the system's
};

TEST_F(OutputFailures, AnOutputThatCannotOpenIsToldInTheStatusBarUntilTheNextPlay)
{
    const std::string missing = artifactPath("no_such_directory") + "/song.mid";
    fs::remove_all(artifactPath("no_such_directory"));
    struct Case {
        std::string output;
        std::string line;
    };
    const Case cases[] = {
        {"record:" + missing, "midiOutOpen: cannot write the recording " + missing + ": No such file or directory"},
        {"record:/dev/full", "midiOutOpen: cannot write the recording /dev/full: No space left on device"},
        {"midi-through", "midiOutOpen: unknown VELORIN_MIDI_OUT \"midi-through\" (synth, synth:FILE.wav, "
                         "port:NAME or record:FILE.mid)"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.output);
        std::string err;
        EXPECT_EQ(playWith(row.output, &err), row.line);
        EXPECT_EQ(err, row.line + "\n");
        EXPECT_TRUE(menuItemEnabled(commandPlay));   // Play can be chosen again at once
        EXPECT_FALSE(menuItemEnabled(commandStop));
        pumpEvents(50);
        EXPECT_EQ(statusText(), row.line);   // it stays
    }
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));   // still a device, nothing renamed over it

    EXPECT_EQ(playWith("record:" + recordInto("after_failures.mid")), "");   // the next Play clears it
    EXPECT_TRUE(menuItemEnabled(commandStop));
}

// A SoundFont cut short is found out only when it loads: by then nothing
// may have touched the file the rendering would have replaced.
TEST_F(OutputFailures, ADamagedSoundFontIsToldAndTheEarlierRenderingStays)
{
    const char* source = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (access(source, R_OK) != 0) return skipOrFailNotInstalled(std::string(source) + " (timgm6mb-soundfont)");
    const std::string damaged = artifactPath("damaged.sf2");
    {
        std::ifstream in(source, std::ios::binary);
        std::string head(400000, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(damaged, std::ios::binary) << head;
    }
    soundFont = damaged;
    const std::string song = artifactPath("earlier_song.wav");
    std::ofstream(song, std::ios::binary) << "the earlier rendering";
    std::string err;
    const std::string line = playWith("synth:" + song, &err);
    EXPECT_EQ(line.rfind("midiOutOpen: cannot load the SoundFont " + damaged, 0), 0u) << line;
    EXPECT_EQ(err, line + "\n");   // one line, nothing of the libraries' own
    EXPECT_EQ(contentsOf(song), "the earlier rendering");
    for (const auto& entry : fs::directory_iterator(fs::path(song).parent_path()))
        EXPECT_EQ(entry.path().string().find(song + "."), std::string::npos) << entry.path();
}

// A small file system of the test's own, filled up: one spare page is kept
// in a file of its own, to be given back.
class FullDisk : public OutputFailures {
protected:
    void SetUp() override
    {
        OutputFailures::SetUp();
        directory = artifactPath("status_full_disk");
        fs::create_directories(directory);
        if (mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return skipCannotRunHere(std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "); needs root");
        mounted = true;
        song = directory + "/song.mid";
        std::ofstream(song) << "the earlier recording";
        std::ofstream(directory + "/spare") << std::string(4096, 'x');
        std::ofstream filler(directory + "/filler");
        const std::string page(4096, 'x');
        while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {}
    }
    void TearDown() override
    {
        OutputFailures::TearDown();
        if (mounted) umount2(directory.c_str(), MNT_DETACH);
    }
    std::string directory;
    std::string song;
    bool mounted = false;
};

TEST_F(FullDisk, APlayIsToldAndTheEarlierRecordingStays)
{
    EXPECT_EQ(playWith("record:" + song),
              "midiOutOpen: cannot write the recording " + song + ": No space left on device");
    EXPECT_FALSE(menuItemEnabled(commandStop));
    EXPECT_EQ(contentsOf(song), "the earlier recording");
    for (const auto& entry : fs::directory_iterator(directory))
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
}

// A recording's writer fails on its own thread: the line reaches the status
// bar through the window's message queue, while the device goes on taking
// messages.
TEST_F(FullDisk, AWriteFailureOnTheWritersThreadReachesTheStatusBar)
{
    fs::remove(directory + "/spare");   // room for the header, not for the notes
    clearOutputFailure();
    configureMidiOut({.setting = ("record:" + song).c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    for (int i = 0; i < 3000; i++) midiOutShortMsg(device, static_cast<DWORD>(0x90 | ((i % 100) << 8) | (64 << 16)));
    const std::string expected = "midiOutShortMsg: cannot write the recording " + song +
                                 ": No space left on device; the recording stopped";
    // The program's own loop, until the line is shown; a guard message ends
    // it after ten seconds.
    bool guardSeen = false;
    QTimer::singleShot(10000, [] { PostMessageA(mainWindow(), WM_USER + 999, 0, 0); });
    MSG message{};
    testing::internal::CaptureStderr();
    while (statusText() != expected && !guardSeen && GetMessageA(&message, nullptr, 0, 0)) {
        DispatchMessageA(&message);
        guardSeen = message.message == WM_USER + 999;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statusText(), expected);
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_EQ(midiOutShortMsg(device, 0x403C90), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(contentsOf(song), "the earlier recording");
}

}  // namespace
