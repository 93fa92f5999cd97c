// An output lost in the middle of a piece, through the real window, timer,
// JACK server (the test's own, started and stopped by pid) and synthesiser:
// the receiving client killed, the JACK server or the PulseAudio server
// under the synthesiser killed. The status bar says what was lost in plain words, with the line
// of standard error as its tooltip; standard error has that line and
// nothing of the libraries' own; and the playback ends as Stop ends it,
// sending nothing more.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/midi/midi_out.h"
#include "sequencer/sequencer_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/program_run.h"
#include "tests/support/shell_window.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/test_servers.h"
#include "tests/support/wav_analysis.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t fastestTempo = 200;   // a piece of some 20 s
constexpr int intoThePieceMs = 1600;         // the first instants have gone out

// Only JACK can carry the synthesiser's sound here: PulseAudio has no
// server to find and ALSA no configuration, on any machine. Set before
// anything opens.
const bool onlyJack = [] {
    const std::string noConfig = artifactPath("no_alsa.conf");
    std::ofstream(noConfig).close();
    setenv("ALSA_CONFIG_PATH", noConfig.c_str(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/velorin-no-pulse", 1);
    return true;
}();

QLabel* statusLabel()
{
    QWidget* bar = frameWidget(mainWindow())->findChild<QStatusBar*>();
    return bar != nullptr ? bar->findChild<QLabel*>() : nullptr;
}

std::string statusText() { return statusLabel()->text().toStdString(); }
std::string statusTip() { return statusLabel()->toolTip().toStdString(); }

// The program's own loop runs meanwhile: a failure told on another thread
// reaches the bar through the window's message queue. A tick posted every
// few milliseconds has the loop look again.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    constexpr UINT tickMessage = WM_USER + 998;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [] { PostMessageA(mainWindow(), tickMessage, 0, 0); });
    tick.start();
    MSG message{};
    while (!done() && clock.elapsed() <= timeoutMs && GetMessageA(&message, nullptr, 0, 0))
        DispatchMessageA(&message);
    return done();
}

std::string jackPorts()
{
    return runCommand("jack_lsp", {}).out;
}

pid_t spawn(std::vector<std::string> words, const std::string& outPath)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files{};
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return spawned == 0 ? pid : 0;
}

std::string contentsOf(const std::string& path)
{
    std::ostringstream read;
    read << std::ifstream(path).rdbuf();
    return read.str();
}

class LostOutputs : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(onlyJack);
        // A client is killed: as a desktop's JACK runs, not waiting for it.
        setenv("VELORIN_JACK_ASYNC", "1", 1);
        const bool started = startTestServer(jack, "jack.sh");
        unsetenv("VELORIN_JACK_ASYNC");
        if (!started) return;
        setenv("JACK_DEFAULT_SERVER", jack.env["JACK_DEFAULT_SERVER"].c_str(), 1);
        mainWindow();
        settings.tempo = fastestTempo;
        chooseMenuItem(commandCompose);
    }
    void TearDown() override
    {
        if (menuItemEnabled(commandStop)) chooseMenuItem(commandStop);
        pumpUntil([] { return playbackChainLive() == 0; }, 5000);
        configureMidiOut({});
        unsetenv("JACK_DEFAULT_SERVER");
    }

    // Plays, and once the piece is under way, has lose() take its output.
    // Returns when the bar has told it (at most 10 s); the moment it was
    // told is kept, and what standard error got from the loss on.
    void playThenLose(const std::function<void()>& lose)
    {
        chooseMenuItem(commandPlay);
        ASSERT_TRUE(menuItemEnabled(commandStop)) << "not playing: " << statusTip();
        pumpEvents(intoThePieceMs);
        ASSERT_EQ(playbackChainLive(), 1);
        testing::internal::CaptureStderr();
        lose();
        const bool told = pumpUntil([] { return !statusText().empty(); }, 10000);
        toldAt = Clock::now();
        ended = pumpUntil([] { return playbackChainLive() == 0; }, 5000);
        err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(told) << err;
    }

    // The playback ended as Stop ends it: the commands back at once, and
    // the chain's next event, the only one after the loss was told, sent
    // nothing and ended it.
    void expectStoppedAtOnce()
    {
        EXPECT_TRUE(ended);
        EXPECT_FALSE(menuItemEnabled(commandStop));
        EXPECT_TRUE(menuItemEnabled(commandPlay));
        const std::int64_t toldNs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(toldAt.time_since_epoch()).count();
        int firedAfter = 0;
        for (std::int32_t i = 0; i < chainTimingCount(); i++)
            firedAfter += chainTimingAt(i).firedNs > toldNs ? 1 : 0;
        EXPECT_LE(firedAfter, 1);
        EXPECT_GT(chainTimingCount(), 3);   // it had played a while
    }

    TestServer jack;
    Clock::time_point toldAt;
    bool ended = false;
    std::string err;
};

TEST_F(LostOutputs, AReceivingClientKilledMidPieceIsToldAndThePlaybackEnds)
{
    if (IsSkipped() || HasFailure()) return;   // no JACK server of its own
    const std::string client = "mon-" + std::to_string(getpid());
    const std::string dumped = artifactPath("lost_port_dump.txt");
    // Its output unbuffered, so that what it got before it was killed is kept.
    const pid_t dump = spawn({"stdbuf", "-o0", "jack_midi_dump", "-a", client}, dumped);
    ASSERT_NE(dump, 0) << "cannot start jack_midi_dump (jackd2)";
    const bool listed = pumpUntil([&] { return jackPorts().find(client + ":input") != std::string::npos; }, 10000);
    if (!listed) kill(dump, SIGKILL);
    ASSERT_TRUE(listed) << jackPorts();
    configureMidiOut({.setting = ("port:" + client).c_str()});

    playThenLose([dump] {
        kill(dump, SIGKILL);
        waitpid(dump, nullptr, 0);
    });
    EXPECT_EQ(statusText(), "The MIDI port '" + client + ":input' is gone: playback stopped");
    const std::string line = statusTip();
    EXPECT_EQ(line.rfind("midiOutShortMsg: the MIDI port " + client + ":input went away", 0), 0u) << line;
    EXPECT_EQ(err, line + "\n");
    expectStoppedAtOnce();
    EXPECT_NE(contentsOf(dumped).find("note on"), std::string::npos) << "nothing reached the port before";
}

TEST_F(LostOutputs, TheSynthesisersJackServerKilledMidPieceIsToldAndThePlaybackEnds)
{
    if (IsSkipped() || HasFailure()) return;   // no JACK server of its own
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    configureMidiOut({.setting = "synth"});
    playThenLose([this] {
        // The synthesiser plays into the test's server.
        ASSERT_NE(jackPorts().find("Velorin:"), std::string::npos) << jackPorts();
        kill(serverPid(jack), SIGTERM);
    });
    EXPECT_EQ(statusText(), "The sound output (jack) was lost: playback stopped");
    const std::string line = statusTip();
    EXPECT_EQ(line.rfind("midiOutShortMsg: the sound output (jack) was lost (FluidSynth: Help! Lost the connection to "
                         "the JACK server",
                         0),
              0u)
        << line;
    EXPECT_EQ(err, line + "\n");   // FluidSynth's and JACK's own lines folded into it
    expectStoppedAtOnce();
}

// The stream fails in the middle of the piece: the sound server under it
// (the test's own PulseAudio, which the synthesiser finds first) is gone.
TEST_F(LostOutputs, TheSynthesisersSoundServerKilledMidPieceIsToldAndThePlaybackEnds)
{
    if (IsSkipped() || HasFailure()) return;
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    TestServer pulse;
    if (!startTestServer(pulse, "pulse.sh")) return;
    setenv("PULSE_SERVER", pulse.env["PULSE_SERVER"].c_str(), 1);
    configureMidiOut({.setting = "synth"});
    playThenLose([&pulse] {
        // The synthesiser plays into the test's server, not into JACK.
        ASSERT_EQ(jackPorts().find("Velorin:"), std::string::npos) << jackPorts();
        kill(serverPid(pulse), SIGKILL);
    });
    setenv("PULSE_SERVER", "unix:/nonexistent/velorin-no-pulse", 1);
    EXPECT_EQ(statusText(), "The sound output (pulseaudio) was lost: playback stopped");
    const std::string line = statusTip();
    EXPECT_EQ(line.rfind("midiOutShortMsg: the sound output (pulseaudio) was lost (FluidSynth: ", 0), 0u) << line;
    EXPECT_EQ(err, line + "\n");
    expectStoppedAtOnce();
}

}  // namespace
