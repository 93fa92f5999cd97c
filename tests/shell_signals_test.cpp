// The whole program ended by SIGINT, SIGTERM or SIGHUP in the middle of a
// piece, as Ctrl+C, kill or a closed terminal end it: the window closes as
// its close box would, every output is closed (the notes sounding ended,
// the files finished) and the process then ends by the same signal. A
// second signal while that close runs (a logout's SIGTERM and SIGHUP, two
// Ctrl+C) changes nothing. Each case runs the program in a child process of
// its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/midi/midi_testing.h"
#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/file_contents.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/program_in_process.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/smf_reader.h"
#include "tests/support/test_servers.h"
#include "tests/support/timing.h"
#include "tests/support/wav_analysis.h"

namespace {

constexpr int signalAfterMs = 1600;   // the first events go out a second after Play

// How the program is ended: one signal, or two, the second sent by another
// thread (as by another process) so long after the first, or by the window
// as it begins to close, so that it comes while the close runs however
// quick that is.
struct Ending {
    const char* name;
    int first;
    int second;    // 0: none
    int apartUs;   // or whenTheCloseBegins
};

constexpr int whenTheCloseBegins = -1;

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class SignalOnClose : public QObject {
public:
    SignalOnClose(int signalNumber, QObject* parent) : QObject(parent), number(signalNumber) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && number != 0) kill(getpid(), std::exchange(number, 0));
        return QObject::eventFilter(watched, event);
    }

private:
    int number;
};

void sleepMicroseconds(int us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

void sendEnding(const Ending& ending)
{
    kill(getpid(), ending.first);
    if (ending.second == 0 || ending.apartUs == whenTheCloseBegins) return;
    if (ending.apartUs == 0) {
        kill(getpid(), ending.second);
        return;
    }
    std::thread([ending] {
        sleepMicroseconds(ending.apartUs);
        kill(getpid(), ending.second);
    }).detach();
}

// As the program's main does: the signals watched, then WinMain. Compose and
// Play once the start-up has finished, the playback list written out for
// the parent, and the signals sent to the process itself mid-piece.
[[noreturn]] void runProgramUntil(const Ending& ending, const std::string& listPath, bool inADialog = false)
{
    if (!startQtApplication() || endOnSignals(keepTakesAtOnce) == FALSE) std::exit(3);
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ending, listPath, inADialog] {
        if (settings.tempo == 0) return;
        poll->stop();
        HWND window = programWindow();
        if (window == nullptr) std::exit(4);
        if (ending.apartUs == whenTheCloseBegins)
            qtWidgetOf(window)->installEventFilter(new SignalOnClose(ending.second, qApp));
        SendMessageA(window, WM_COMMAND, commandCompose, 0);
        SendMessageA(window, WM_COMMAND, commandPlay, 0);
        writeWords(listPath, playbackListWords());
        QTimer::singleShot(signalAfterMs, [ending] { sendEnding(ending); });
        // The Tempo dialog's own loop runs when the signal comes.
        if (inADialog) SendMessageA(window, WM_COMMAND, commandTempo, 0);
    });
    poll->start();
    failUnlessEndedWithin(20000);
    exitWithWinMain();
}

// The keys still sounding after the messages, by channel and key.
std::set<std::pair<int, int>> soundingAfter(const std::vector<std::array<std::uint8_t, 3>>& messages)
{
    std::set<std::pair<int, int>> sounding;
    for (const auto& m : messages) {
        const int kind = m[0] & 0xF0;
        if (kind == 0x90 && m[2] > 0) sounding.insert({m[0] & 0x0F, m[1]});
        if (kind == 0x80 || (kind == 0x90 && m[2] == 0)) sounding.erase({m[0] & 0x0F, m[1]});
    }
    return sounding;
}

// A logout sends SIGHUP and SIGTERM together; a user's second Ctrl+C comes
// while the close runs.
//   name                        first    second   apart (µs)
constexpr std::array<Ending, 8> endings{{
    {"SIGINT", SIGINT, 0, 0},
    {"SIGTERM", SIGTERM, 0, 0},
    {"SIGHUP", SIGHUP, 0, 0},
    {"SIGHUPThenSIGTERMAtOnce", SIGHUP, SIGTERM, 0},
    {"SIGHUPThenSIGTERM1ms", SIGHUP, SIGTERM, 1000},
    {"SIGHUPThenSIGTERM5ms", SIGHUP, SIGTERM, 5000},
    {"TwoSIGINTs100msApart", SIGINT, SIGINT, 100000},
    {"SIGHUPThenSIGTERMAsTheCloseBegins", SIGHUP, SIGTERM, whenTheCloseBegins},
}};

// A death test's child runs the test's body again up to its death test, so
// each ending is a test of its own.
class ProgramSignals : public testing::TestWithParam<Ending> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { configureMidiOut({}); }
    std::string fileFor(const char* extension) const
    {
        return artifactPath((std::string("signal_") + GetParam().name + extension).c_str());
    }
};

INSTANTIATE_TEST_SUITE_P(EachEnding, ProgramSignals, testing::ValuesIn(endings),
                         [](const testing::TestParamInfo<Ending>& which) { return std::string(which.param.name); });

TEST_P(ProgramSignals, ARecordingHoldsEveryMessageSentAndEndsEveryNote)
{
    const Ending ending = GetParam();
    {
        const std::string path = recordInto((std::string("signal_") + ending.name + ".mid").c_str());
        writeFile(path, "the earlier recording");
        const std::string listPath = fileFor(".list");
        EXPECT_EXIT(runProgramUntil(ending, listPath), testing::KilledBySignal(ending.first), "");
        const Recording recording = readRecording(path);
        const std::vector<std::uint32_t> list = readWords(listPath);
        ASSERT_FALSE(recording.sent.empty());
        ASSERT_LT(recording.sent.size(), list.size());   // mid-piece
        std::vector<std::array<std::uint8_t, 3>> messages;
        for (std::size_t i = 0; i < recording.sent.size(); i++) EXPECT_EQ(wordOf(recording.sent[i]), list[i]) << i;
        for (const SmfMessage& m : recording.file.messages) messages.push_back({m.status, m.data1, m.data2});
        EXPECT_TRUE(soundingAfter(messages).empty());
        EXPECT_FALSE(recording.closing.empty());   // some note was sounding
    }
}

TEST_P(ProgramSignals, ARenderingIsAWholeWaveFile)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    const Ending ending = GetParam();
    {
        const std::string path = fileFor(".wav");
        writeFile(path, "the earlier rendering");
        configureMidiOut({.setting = ("synth:" + path).c_str()});
        const std::string listPath = fileFor(".wavlist");
        EXPECT_EXIT(runProgramUntil(ending, listPath), testing::KilledBySignal(ending.first), "");
        const std::string bytes = contentsOf(path);
        ASSERT_GT(bytes.size(), 44u);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(36, 4), "data");
        EXPECT_EQ(littleEndianWord(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(littleEndianWord(bytes, 40), bytes.size() - 44);
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(readWav(path, audio, error)) << error;
        // As long as the device was open: from Play to the signal, and a little.
        const double seconds = static_cast<double>(audio.samples.size()) / audio.sampleRate;
        if (timeAsserted) {
            EXPECT_GT(seconds, signalAfterMs / 1000.0 - 0.3);
            EXPECT_LT(seconds, signalAfterMs / 1000.0 + 2.0);
        }
        EXPECT_FALSE(findOnsets(audio, 5.0, 4.0, 40.0).empty());   // the first notes sound in it
    }
}

// The JACK server and the port are the parent's: the death test's child,
// which runs this body again, finds both in the environment and only runs
// the program.
TEST_P(ProgramSignals, AnExternalSynthesiserIsLeftWithNoNoteSounding)
{
    const Ending ending = GetParam();
    const bool child = std::getenv("VELORIN_SIGNAL_TEST_PORT") != nullptr;
    const std::string portName = child ? std::getenv("VELORIN_SIGNAL_TEST_PORT")
                                       : "velorin-test-signal-" + std::to_string(getpid());
    TestServer jack;
    TestMidiInput* input = nullptr;
    if (!child) {
        if (!startTestServer(jack, "jack.sh")) return;
        useTestServer(jack);
        std::array<char, 200> why{};
        input = openTestJackInput(portName.c_str(), why.data(), static_cast<std::int32_t>(why.size()));
        ASSERT_NE(input, nullptr) << "no JACK MIDI port on the test's own server: " << why.data();
        setenv("VELORIN_SIGNAL_TEST_PORT", portName.c_str(), 1);
    }
    configureMidiOut({.setting = ("port:" + portName).c_str()});
    EXPECT_EXIT(runProgramUntil(ending, fileFor(".portlist")), testing::KilledBySignal(ending.first), "");
    unsetenv("VELORIN_SIGNAL_TEST_PORT");
    std::vector<std::array<std::uint8_t, 3>> received;
    std::array<BYTE, 3> bytes{};
    while (receiveTestMidi(input, bytes.data(), 500) > 0) received.push_back({bytes[0], bytes[1], bytes[2]});
    closeTestJackInput(input);
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(soundingAfter(received).empty()) << soundingAfter(received).size() << " notes left sounding";
    EXPECT_NE((received.back()[0] & 0xF0), 0x90);   // the last ones are the close's note-offs
}

// A modal dialog open when the signal comes is closed first, as a user
// would close it, and the program then ends as it does without one.
TEST(ProgramSignalsInADialog, ADialogDoesNotKeepTheProgramFromEnding)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = recordInto("signal_dialog.mid");
    EXPECT_EXIT(runProgramUntil(endings[1], artifactPath("signal_dialog.list"), true),
                testing::KilledBySignal(SIGTERM), "");
    const Recording recording = readRecording(path);
    ASSERT_FALSE(recording.sent.empty());
    std::vector<std::array<std::uint8_t, 3>> messages;
    for (const SmfMessage& m : recording.file.messages) messages.push_back({m.status, m.data1, m.data2});
    EXPECT_TRUE(soundingAfter(messages).empty());
    configureMidiOut({});
}

// A signal that comes when the close has run for more than two seconds
// ends the process at once, by that signal: the take is kept as it stands
// when it holds a note, and removed when it holds none. The loop never runs
// here, so the close never ends; a second signal at once changes nothing,
// as during any close.
struct LateCase {
    const char* name;
    std::array<DWORD, 3> sent;
    bool kept;
};

void PrintTo(const LateCase& row, std::ostream* out) { *out << row.name; }

//   name           sent: program change, then notes or more program changes      kept
constexpr std::array<LateCase, 2> lateCases{{
    {"Notes", {0x05C0, 0x643C90, 0x644090}, true},
    {"ProgramChangesOnly", {0x05C0, 0x21C1, 0x07C0}, false},
}};

class ProgramSignalsLate : public testing::TestWithParam<LateCase> {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { configureMidiOut({}); }
};

INSTANTIATE_TEST_SUITE_P(EachTake, ProgramSignalsLate, testing::ValuesIn(lateCases),
                         [](const testing::TestParamInfo<LateCase>& which) { return std::string(which.param.name); });

TEST_P(ProgramSignalsLate, ASignalWhenTheCloseSeemsStuckEndsTheProcessAndKeepsATakeWithNotes)
{
    const LateCase row = GetParam();
    // A directory of its own: no other test's partial file grows there.
    const std::filesystem::path directory = artifactPath((std::string("signal_late_") + row.name).c_str());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const std::string path = (directory / "take.mid").string();
    writeFile(path, "the earlier recording");
    configureMidiOut({.setting = ("record:" + path).c_str()});
    EXPECT_EXIT(
        {
            if (!startQtApplication() || endOnSignals(keepTakesAtOnce) == FALSE) std::_Exit(3);
            HMIDIOUT device = nullptr;
            if (midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) std::_Exit(4);
            for (const DWORD word : row.sent) midiOutShortMsg(device, word);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));   // written out, blocks of 100 ms
            kill(getpid(), SIGINT);   // its close waits for a loop that never runs
            kill(getpid(), SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
            kill(getpid(), SIGTERM);
            std::_Exit(5);
        },
        testing::KilledBySignal(SIGTERM), "");
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        EXPECT_EQ(entry.path().string(), path) << "left behind";
    if (!row.kept) {
        EXPECT_EQ(contentsOf(path), "the earlier recording");
        return;
    }
    const Recording recording = readRecording(path);
    ASSERT_EQ(recording.sent.size(), row.sent.size());
    for (std::size_t i = 0; i < row.sent.size(); i++) EXPECT_EQ(wordOf(recording.sent[i]), row.sent[i]) << i;
}

}  // namespace
