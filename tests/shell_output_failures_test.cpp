// A Play whose output fails says so in the status bar, in one line naming
// the output and the cause, as well as on standard error; the line stays
// until the next Play, and the failed Play destroys no file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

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
#include "platform/midi/midi_testing.h"
#include "sequencer/sequencer_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/shell_window.h"
#include "tests/support/skip_reasons.h"

namespace {

namespace fs = std::filesystem;

// Each test starts a Play, or hands over a failure line directly, and compares what the user is
// shown: the status bar's text, its tooltip and standard error. The first helpers read the label
// and run the event loop, and playWith joins them: it sets the output, chooses Play and returns
// the bar's text. The output setting and the window outlive a single test, so teardown stops the
// playback, waits for its chain to end and only then resets the setting. A second fixture adds a
// small full file system, for failures that need a disk without room.
QLabel* statusLabel()
{
    // The label is looked up afresh on each call, as the first one found below the status bar. A
    // second label placed in the bar could be picked up instead. Null comes back when either the
    // bar or the label is absent.
    QWidget* bar = frameWidget(mainWindow())->findChild<QStatusBar*>();
    return bar != nullptr ? bar->findChild<QLabel*>() : nullptr;
}

std::string statusText()
{
    // A missing label gives a text of its own rather than an empty string, so the checks that
    // expect "" after a successful Play fail when there is no bar.
    QLabel* label = statusLabel();
    return label != nullptr ? label->text().toStdString() : "(no status bar)";
}

// The whole line of standard error, where the pointer rests on the bar.
std::string statusTip()
{
    QLabel* label = statusLabel();
    return label != nullptr ? label->toolTip().toStdString() : "(no status bar)";
}

std::string contentsOf(const std::string& path)
{
    // A file that cannot be opened yields an empty string, just as an empty one does. Comparing
    // with the exact earlier text therefore catches a file that was deleted as well as one that
    // was truncated.
    std::ostringstream read;
    read << std::ifstream(path, std::ios::binary).rdbuf();
    return read.str();
}

void waitUntilIdle()
{
    // The events must be pumped while waiting, because the chain's end waits for this thread. The
    // loop gives up quietly after 1000 rounds, so returning does not prove that the chain has
    // ended.
    for (int i = 0; i < 1000 && playbackChainLive() != 0; i++) pumpEvents(10);
    pumpEvents();
}

class OutputFailures : public testing::Test {
protected:
    void SetUp() override
    {
        mainWindow();
        // Composing here gives every test a piece, so playWith can choose Play straight away.
        chooseMenuItem(commandCompose);
    }
    void TearDown() override
    {
        // After a failed Play the Stop item is disabled, so it is chosen only when a playback is
        // really under way.
        if (menuItemEnabled(commandStop)) chooseMenuItem(commandStop);
        waitUntilIdle();
        // The reset comes after the wait, so that the output is not changed under a chain that is
        // still live, and the next test does not inherit this one's output or SoundFont.
        configureMidiOut({});
    }

    // Play with the output named (and the SoundFont soundFont names); the
    // line the status bar then shows, and what standard error got meanwhile.
    std::string playWith(const std::string& output, std::string* stderrText = nullptr)
    {
        configureMidiOut({.setting = output.c_str(), .soundFont = soundFont.empty() ? nullptr : soundFont.c_str()});
        // The capture starts just before Play and ends after the events are pumped, so it holds
        // what this one Play wrote. GoogleTest allows a single stderr capture at a time, so
        // playWith must not be called inside another.
        testing::internal::CaptureStderr();
        chooseMenuItem(commandPlay);
        // The bar is read only after the loop has run for a moment, which lets queued updates of
        // the label arrive.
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
    // A directory left by an earlier run would let the recording open, so it is removed to make
    // "No such file or directory" certain.
    fs::remove_all(artifactPath("no_such_directory"));
    struct Case {
        std::string output;
        std::string line;
        std::string plain;
    };
    // The rows fail in different ways: a path whose directory is missing, a device that opens but
    // refuses every write for lack of space, and a setting that matches no kind of output. The
    // plain text keeps only the last part of the path, so /dev/full becomes 'full'.
    const Case cases[] = {
        {"record:" + missing, "midiOutOpen: cannot write the recording " + missing + ": No such file or directory",
         "Cannot record into 'song.mid': No such file or directory"},
        {"record:/dev/full", "midiOutOpen: cannot write the recording /dev/full: No space left on device",
         "Cannot record into 'full': No space left on device"},
        {"midi-through",
         "midiOutOpen: unknown VELORIN_MIDI_OUT \"midi-through\" (synth, synth:FILE.wav, "
         "port:NAME or record:FILE.mid)",
         "'midi-through' is no output: velorin --list-outputs shows the outputs"},
    };
    // The rows run one after another with no reset between them, so each Play must also replace
    // the line left by the one before.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.output);
        std::string err;
        EXPECT_EQ(playWith(row.output, &err), row.plain);
        EXPECT_EQ(statusTip(), row.line);
        // Exact equality also rejects any extra line on standard error, such as a library's own
        // message.
        EXPECT_EQ(err, row.line + "\n");
        EXPECT_TRUE(menuItemEnabled(commandPlay));   // Play can be chosen again at once
        EXPECT_FALSE(menuItemEnabled(commandStop));
        pumpEvents(50);
        EXPECT_EQ(statusText(), row.plain);   // it stays
    }
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));   // still a device, nothing renamed over it

    // This Play succeeds and is left running; the fixture's teardown stops it.
    EXPECT_EQ(playWith("record:" + recordInto("after_failures.mid")), "");   // the next Play clears it
    EXPECT_EQ(statusTip(), "");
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
        // The copy holds the first 400000 bytes, so the file begins as a real SoundFont and breaks
        // off later. A file of plain rubbish could be refused sooner, by a different check.
        std::string head(400000, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(damaged, std::ios::binary) << head;
    }
    soundFont = damaged;
    const std::string song = artifactPath("earlier_song.wav");
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before Play is chosen.
    std::ofstream(song, std::ios::binary) << "the earlier rendering";
    std::string err;
    EXPECT_EQ(playWith("synth:" + song, &err), "The SoundFont 'damaged.sf2' cannot be loaded: choose another");
    const std::string line = statusTip();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. What follows the path is left open, since the loader's own reason may stand there.
    EXPECT_EQ(line.rfind("midiOutOpen: cannot load the SoundFont " + damaged, 0), 0u) << line;
    EXPECT_EQ(err, line + "\n");   // one line, nothing of the libraries' own
    EXPECT_EQ(contentsOf(song), "the earlier rendering");
    // A working file left beside the target would carry its name plus a suffix, as in
    // earlier_song.wav.partial. The added dot keeps the song itself from matching.
    for (const auto& entry : fs::directory_iterator(fs::path(song).parent_path()))
        EXPECT_EQ(entry.path().string().find(song + "."), std::string::npos) << entry.path();
}

// Every kind of line the outputs write, as the status bar says it: in plain
// words with what to do, within the bar of a window of the default width,
// the whole line in the bar's tooltip; a lost output ends the playback.
TEST_F(OutputFailures, EachFailureIsSaidPlainlyWithinTheBarOfTheDefaultWindow)
{
    // In this table outputLost is 1 for the midiOutShortMsg lines, where a running playback loses
    // its output, and 0 for those from midiOutOpen and midiOutClose.
    struct Case {
        const char* line;
        const char* plain;
        std::int32_t outputLost;
    };
    // Paths shrink to the file name, and a long name is cut: 'a-rather-long-name-for-th...' keeps
    // 25 characters and adds three dots. Each of the three prefixes also has a row with no wording
    // of its own, which must fall back to a general sentence. A new kind of line needs a row here,
    // so that its wording and its width are both checked.
    const Case cases[] = {
        {"midiOutOpen: no MIDI output port whose name contains \"NoSuchSynth\" (ALSA: no matching port; JACK: no "
         "server)",
         "No MIDI port matches 'NoSuchSynth': velorin --list-outputs shows the ports", 0},
        {"midiOutOpen: unknown --midi-out \"midi-through\" (synth, synth:FILE.wav, port:NAME or record:FILE.mid)",
         "'midi-through' is no output: velorin --list-outputs shows the outputs", 0},
        {"midiOutOpen: synth: needs a file name to render into (synth:FILE.wav)",
         "synth: needs a file name, as in synth:song.wav", 0},
        {"midiOutOpen: record: needs a file name (record:FILE.mid)", "record: needs a file name, as in record:song.mid",
         0},
        {"midiOutOpen: cannot write the recording /home/ann/Music/takes/song.mid: Permission denied",
         "Cannot record into 'song.mid': Permission denied", 0},
        {"midiOutOpen: cannot write the rendering /home/ann/a-rather-long-name-for-the-rendering-of-today.wav: File "
         "name too long",
         "Cannot render into 'a-rather-long-name-for-th...': File name too long", 0},
        {"midiOutOpen: no audio driver opened (tried pulseaudio, alsa, jack, sdl2)",
         "No sound output opens: start the sound server, or choose a MIDI port", 0},
        {"midiOutOpen: no General MIDI SoundFont in /usr/share/sounds/sf2, /usr/share/soundfonts (install "
         "fluid-soundfont-gm, or name one in VELORIN_SOUNDFONT)",
         "No SoundFont installed: install fluid-soundfont-gm", 0},
        {"midiOutOpen: cannot load the SoundFont /tmp/damaged.sf2 (Not a SoundFont or the file has been damaged; "
         "GLib: unexpected end)",
         "The SoundFont 'damaged.sf2' cannot be loaded: choose another", 0},
        {"midiOutOpen: cannot load the SoundFont /tmp/damaged.sf2",
         "The SoundFont 'damaged.sf2' cannot be loaded: choose another", 0},
        {"midiOutOpen: cannot create the synthesiser (out of memory)",
         "The synthesiser cannot start: point here for the reason", 0},
        {"midiOutOpen: /home/ann/piano.sf2 named by --soundfont cannot be read",
         "The SoundFont 'piano.sf2' cannot be read: choose another", 0},
        {"midiOutOpen: 8 MIDI devices are open already", "The MIDI output cannot be opened: point here for the reason",
         0},
        {"midiOutShortMsg: cannot write the recording /media/usb/song.mid: No space left on device; the recording "
         "stopped",
         "Recording stopped: cannot write 'song.mid': No space left on device", 1},
        {"midiOutShortMsg: cannot write the rendering /media/usb/song.wav: Input/output error; the rendering stopped",
         "Rendering stopped: cannot write 'song.wav': Input/output error", 1},
        {"midiOutShortMsg: the MIDI port mon:input went away (its client ended or removed it); nothing more reaches "
         "it",
         "The MIDI port 'mon:input' is gone: playback stopped", 1},
        {"midiOutShortMsg: the JACK server went away (killed; JACK: JackSocketClientChannel read fail); nothing more "
         "reaches mon:input",
         "The JACK server stopped: playback stopped; start it, then Play", 1},
        {"midiOutShortMsg: cannot send to the MIDI port mon:input: JACK MIDI buffer full",
         "Cannot send to the MIDI port 'mon:input': playback stopped", 1},
        {"midiOutShortMsg: the sound output (jack) was lost (FluidSynth: Help! Lost the connection to the JACK "
         "server); nothing more is heard",
         "The sound output (jack) was lost: playback stopped", 1},
        {"midiOutShortMsg: a failure of a kind not foreseen", "The MIDI output failed: playback stopped", 1},
        {"midiOutClose: cannot write the recording /media/usb/song.mid: No space left on device",
         "The recording 'song.mid' is not kept: No space left on device", 0},
        {"midiOutClose: cannot write the rendering /media/usb/song.wav: Input/output error",
         "The rendering 'song.wav' is not kept: Input/output error", 0},
        {"midiOutClose: the recording /media/usb/song.mid lost 12 messages: they came faster than it could take them",
         "The recording 'song.mid' missed notes: the computer was too busy", 0},
        {"midiOutClose: something else", "The MIDI output failed: point here for the reason", 0},
    };
    QLabel* label = statusLabel();
    ASSERT_NE(label, nullptr);
    // The widths below mean something only for a window of this size, so the test stops here if it
    // differs.
    ASSERT_EQ(frameWidget(mainWindow())->width(), 640);   // the default width
    // The bar must be empty before it is measured, since a line left from earlier would change the
    // label's share of it.
    clearOutputFailure();
    pumpEvents(20);
    const int room = label->contentsRect().width();   // with no text the label takes the whole bar
    int widest = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.line);
        testing::internal::CaptureStderr();
        // The line is handed over directly, with no device opened, so failures of JACK, ALSA or a
        // removed disk can be checked on a machine that has none of them.
        tellMidiOutFailure(row.line);
        pumpEvents(20);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(row.line) + "\n");
        EXPECT_EQ(statusText(), row.plain);
        EXPECT_EQ(statusTip(), row.line);
        // The text is measured in the label's own font, so the result depends on the fonts of the
        // machine that runs the test.
        const int width = label->fontMetrics().horizontalAdvance(QString::fromUtf8(row.plain));
        EXPECT_LE(width, room) << "the bar has " << room << " pixels";
        widest = std::max(widest, width);
        MidiOutFailureText failure{};
        // The stored failure is read back as well, because the bar's text alone does not tell
        // whether the playback has to end.
        ASSERT_EQ(describeMidiOutFailure(&failure), 1);
        EXPECT_EQ(failure.outputLost, row.outputLost);
    }
    // The printed figures show how much room is left before a longer sentence would no longer fit.
    std::printf("the widest line takes %d of the bar's %d pixels (%s)\n", widest, room,
                label->font().toString().toStdString().c_str());
}

// A small file system of the test's own, filled up: one spare page is kept
// in a file of its own, to be given back.
class FullDisk : public OutputFailures {
protected:
    void SetUp() override
    {
        // The window and the piece are made ready first, while the disk work below may still end
        // in a skip.
        OutputFailures::SetUp();
        directory = artifactPath("status_full_disk");
        fs::create_directories(directory);
        if (mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
            return skipCannotRunHere(std::string("cannot mount a small tmpfs (") + std::strerror(errno) + "); needs root");
        // Set as soon as the mount succeeds, so teardown unmounts even when a later step fails,
        // and leaves the directory alone when the mount was refused.
        mounted = true;
        song = directory + "/song.mid";
        // The song and the spare page are written before the filler, which then takes all that
        // remains. With pages of 4096 bytes, 64k holds 16 of them, so at most 14 are left to fill.
        std::ofstream(song) << "the earlier recording";
        std::ofstream(directory + "/spare") << std::string(4096, 'x');
        std::ofstream filler(directory + "/filler");
        const std::string page(4096, 'x');
        // Flushing after each page makes a full disk show at once; otherwise the stream could hold
        // the data back and the failure would come later. The loop ends at the first write or
        // flush that fails.
        while (filler.write(page.data(), static_cast<std::streamsize>(page.size())) && filler.flush()) {}
    }
    void TearDown() override
    {
        // The playback has to end before its disk goes away, so the base teardown runs first. The
        // lazy unmount then detaches the directory even if a file on it is still open.
        OutputFailures::TearDown();
        if (mounted) umount2(directory.c_str(), MNT_DETACH);
    }
    std::string directory;
    std::string song;
    bool mounted = false;
};

// The spare page is still occupied here, so a new recording finds no room even for its beginning,
// and the failure comes from opening the output rather than from a later write.
TEST_F(FullDisk, APlayIsToldAndTheEarlierRecordingStays)
{
    EXPECT_EQ(playWith("record:" + song), "Cannot record into 'song.mid': No space left on device");
    EXPECT_EQ(statusTip(), "midiOutOpen: cannot write the recording " + song + ": No space left on device");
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
    // Removing the spare frees 4096 bytes. The 3000 notes need at least 9000, counting one byte of
    // time and two of data for each, so the open succeeds and the writing fails.
    fs::remove(directory + "/spare");   // room for the header, not for the notes
    clearOutputFailure();
    configureMidiOut({.setting = ("record:" + song).c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The status byte is lowest, then the note, then the velocity: i = 105 gives note 5 and the
    // message 0x400590. The remainder keeps notes within 0..99, below the MIDI limit of 127.
    for (int i = 0; i < 3000; i++) midiOutShortMsg(device, static_cast<DWORD>(0x90 | ((i % 100) << 8) | (64 << 16)));
    const std::string line = "midiOutShortMsg: cannot write the recording " + song +
                             ": No space left on device; the recording stopped";
    const std::string expected = "Recording stopped: cannot write 'song.mid': No space left on device";
    // The program's own loop, until the line is shown; a guard message ends
    // it after ten seconds.
    bool guardSeen = false;
    // GetMessageA blocks while the queue is empty, so without this message a line that never came
    // would hang the test instead of failing it.
    QTimer::singleShot(10000, [] { PostMessageA(mainWindow(), WM_USER + 999, 0, 0); });
    MSG message{};
    testing::internal::CaptureStderr();
    // The text is compared before each wait, so the loop does not block for another message once
    // the line is shown.
    while (statusText() != expected && !guardSeen && GetMessageA(&message, nullptr, 0, 0)) {
        DispatchMessageA(&message);
        guardSeen = message.message == WM_USER + 999;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statusText(), expected);
    EXPECT_EQ(statusTip(), line);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    // The writer has already failed, yet the device accepts a further note (60, velocity 64) and
    // closes without an error: the failure is told through the status line, not through these
    // return values.
    EXPECT_EQ(midiOutShortMsg(device, 0x403C90), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(contentsOf(song), "the earlier recording");
}

}  // namespace
