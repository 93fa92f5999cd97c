// The program's command line as a user meets it: the built program run in a
// child process without a display, and the options' settings taken in this
// process and opened as the program opens them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/midi/midi_out.h"
#include "platform/midi/midi_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/artifact_path.h"
#include "tests/support/program_run.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/test_servers.h"

namespace {

// No display of any kind: what must work without one is run so.
const std::vector<std::string> noDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Where the program, had it gone on, would open its window and keep running
// until killed.
const std::vector<std::string> offscreenDisplay{"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen"};

constexpr const char* timGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutputWithoutADisplay)
{
    const ProgramRun run = runProgram({"--help"}, noDisplay);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(startsWith(run.out, "Usage: velorin ")) << run.out;
    for (const char* option : {"--help", "--version", "--list-outputs", "--midi-out=SETTING", "--soundfont=FILE",
                               "synth:FILE.wav", "port:NAME", "record:FILE.mid", "-platform", "-display"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

TEST(CommandLine, VersionNamesTheProgramAndTheQtAndFluidSynthItRunsWith)
{
    const ProgramRun run = runProgram({"--version"}, noDisplay);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> expected{"Velorin 1.00E", std::string("Qt ") + qVersion(),
                                            std::string("FluidSynth ") + midiSynthVersion()};
    EXPECT_EQ(linesOf(run.out), expected);
}

TEST(CommandLine, ABadOptionOrValueIsOneLineOnStandardErrorAndStatusTwoWithNoWindow)
{
    const std::string notASoundFont = std::filesystem::read_symlink("/proc/self/exe").string();
    const struct {
        std::vector<std::string> arguments;
        std::string named;   // what the line must name
    } cases[] = {
        {{"--frob"}, "'--frob'"},
        {{"--frob=1"}, "'--frob'"},
        {{"--help=yes"}, "'--help'"},
        {{"--list-outputs=all"}, "'--list-outputs'"},
        {{"--midi-out"}, "'--midi-out'"},
        {{"--soundfont"}, "'--soundfont'"},
        {{"--midi-out=bogus"}, "--midi-out=bogus"},
        {{"--midi-out", "portable"}, "--midi-out=portable"},
        {{"--midi-out=record"}, "--midi-out=record"},
        {{"--midi-out=record:"}, "--midi-out=record:"},
        {{"--midi-out=synth:"}, "--midi-out=synth:"},
        {{"--midi-out=synth:/no/such/directory/piece.wav"}, "/no/such/directory/piece.wav"},
        {{"--midi-out=record:/etc/hostname/piece.mid"}, "/etc/hostname/piece.mid"},
        {{"--soundfont=/no/such.sf2"}, "/no/such.sf2"},
        {{"--soundfont", notASoundFont}, notASoundFont},
        {{"-q"}, "'-q'"},
        {{"-platform"}, "'-platform'"},
        {{"stray"}, "'stray'"},
        {{"--version", "--frob"}, "'--frob'"},
        {{"--", "--help"}, "'--help'"},
        {{"--", "-reverse"}, "'-reverse'"},
        // abbreviations are named in full where the message is about the option
        {{"--midi"}, "'--midi-out' needs a value (--midi-out=SETTING)"},
        {{"--sound"}, "'--soundfont' needs a value (--soundfont=FILE)"},
        {{"--he=yes"}, "'--help' takes no value"},
        {{"--list", "stray"}, "'stray'"},
        {{"--mid=bogus"}, "--midi-out=bogus"},
        {{"--midi-out=record:", "--li"}, "--midi-out=record:"},
        {{"---help"}, "'---help'"},
        // what Qt would abort on is refused before Qt starts
        {{"-platform", "bogus"}, "'-platform bogus' names no installed platform plugin"},
        {{"-platform", "bogus;nonesuch:x=1"}, "'-platform bogus;nonesuch:x=1'"},
        {{"-platform", "--help"}, "'-platform' needs a value"},
        {{"-display", "-sync"}, "'-display' needs a value"},
        // an echoed word's control characters are shown escaped, on one line
        {{"--frob\n\033[2J"}, "'--frob\\n\\033[2J'"},
        {{"stray\tword\r"}, "'stray\\tword\\r'"},
        {{"--midi-out=bogus\n"}, "--midi-out=bogus\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const ProgramRun run = runProgram(c.arguments, offscreenDisplay, 10000);
        EXPECT_FALSE(run.timedOut) << "the program went on to its window";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = linesOf(run.err);
        ASSERT_EQ(lines.size(), 1u) << run.err;
        EXPECT_TRUE(startsWith(lines[0], "velorin: ")) << lines[0];
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    }
}

// Qt's own options reach Qt: the offscreen platform asked for on the command
// line opens the window where no display is, and the program then runs
// until it is ended.
// What every GNU program accepts: an unambiguous abbreviation, and a value
// after '=' or in the next word. Each form answers as the whole option does.
TEST(CommandLine, AbbreviationsAndBothValueFormsAnswerAsTheWholeOption)
{
    const std::string recording = artifactPath("command_line_forms.mid");
    const struct {
        std::vector<std::string> form;
        std::vector<std::string> whole;
    } cases[] = {
        {{"--he"}, {"--help"}},
        {{"--vers"}, {"--version"}},
        {{"--v"}, {"--version"}},
        {{"--list"}, {"--list-outputs"}},
        {{"--midi-out", "record:" + recording, "--list-outputs"}, {"--midi-out=record:" + recording, "--list-outputs"}},
        {{"--midi", "record:" + recording, "--li"}, {"--midi-out=record:" + recording, "--list-outputs"}},
        {{"--soundfont", timGm, "--list"}, {std::string("--soundfont=") + timGm, "--list-outputs"}},
        {{"--so=" + std::string(timGm), "--list"}, {std::string("--soundfont=") + timGm, "--list-outputs"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.front() + (c.form.size() > 1 ? " " + c.form[1] : ""));
        const ProgramRun form = runProgram(c.form, noDisplay);
        const ProgramRun whole = runProgram(c.whole, noDisplay);
        EXPECT_EQ(form.status, 0);
        EXPECT_EQ(form.err, "");
        EXPECT_EQ(whole.status, 0);
        EXPECT_FALSE(form.out.empty());
        // Listing the outputs twice may find a port come or go between the
        // runs; the choices the program itself offers are the same.
        auto stable = [](const std::string& out) {
            std::vector<std::string> kept;
            for (const std::string& line : linesOf(out))
                if (!startsWith(line, "port:") && !startsWith(line, "# JACK") && !startsWith(line, "# ALSA"))
                    kept.push_back(line);
            return kept;
        };
        EXPECT_EQ(stable(form.out), stable(whole.out));
    }
}

TEST(CommandLine, QtsOwnOptionsStillWork)
{
    const ProgramRun withPlatform = runProgram({"-platform", "offscreen"}, noDisplay, 3000);
    EXPECT_TRUE(withPlatform.timedOut) << "status " << withPlatform.status << ": " << withPlatform.err;
    EXPECT_EQ(withPlatform.err.find("no graphical display"), std::string::npos) << withPlatform.err;

    const ProgramRun withoutDisplay = runProgram({}, noDisplay, 10000);
    EXPECT_EQ(withoutDisplay.status, 1);
    EXPECT_NE(withoutDisplay.err.find("no graphical display could be opened"), std::string::npos);
    const ProgramRun badDisplay = runProgram({"-display", ":999"}, noDisplay, 10000);
    EXPECT_EQ(badDisplay.status, 1);
    EXPECT_NE(badDisplay.err.find("no graphical display could be opened (cannot connect to :999)"),
              std::string::npos) << badDisplay.err;
}

// A platform the environment names with no plugin installed would make Qt
// abort with its own several lines: the program says so in one line and
// ends with 1, as without a display. One installed platform in the list
// is enough.
TEST(CommandLine, APlatformTheEnvironmentNamesWithoutAPluginIsSaid)
{
    struct Row {
        std::string platforms;
        bool refused;
    };
    const Row rows[] = {
        {"bogus", true},
        {"bogus;nonesuch:x=1", true},
        {"bogus;offscreen", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.platforms);
        const ProgramRun run = runProgram({}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=" + row.platforms}, 3000);
        if (!row.refused) {
            EXPECT_TRUE(run.timedOut) << "status " << run.status << ": " << run.err;   // the window runs
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "velorin: no graphical display could be opened (QT_QPA_PLATFORM=" + row.platforms +
                               " names no installed Qt platform plugin); Velorin needs a desktop session.\n");
    }
}

// Where Qt would try Wayland (WAYLAND_DISPLAY set, or Wayland named) and no
// compositor answers, the program says so as it does for X11, and ends.
TEST(CommandLine, AMissingWaylandCompositorIsSaid)
{
    std::string runtime = testing::TempDir();
    if (runtime.size() > 1 && runtime.back() == '/') runtime.pop_back();
    struct Row {
        std::vector<std::string> environment;
        std::string said;
    };
    const Row rows[] = {
        {{"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY=velorin-none", "XDG_RUNTIME_DIR=" + runtime},
         "(cannot connect to the Wayland compositor at " + runtime + "/velorin-none; DISPLAY is not set)"},
        {{"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + runtime},
         "(cannot connect to the Wayland compositor at " + runtime + "/wayland-0)"},
        {{"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"},
         "(XDG_RUNTIME_DIR is not set, where the Wayland compositor would be)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.said);
        const ProgramRun run = runProgram({}, row.environment, 10000);
        EXPECT_EQ(run.status, 1) << run.err;  // not Qt's abort
        EXPECT_NE(run.err.find("velorin: no graphical display could be opened " + row.said), std::string::npos)
            << run.err;
    }
}

std::vector<std::string> listOutputs(const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments{"--list-outputs"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const ProgramRun run = runProgram(arguments, noDisplay);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    return linesOf(run.out);
}

TEST(CommandLine, ListOutputsGivesOneReadyChoicePerLineAndTheAudioDriversInOrder)
{
    const std::vector<std::string> lines = listOutputs();
    std::vector<std::string> drivers;
    int defaults = 0;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(startsWith(line, "port:") || startsWith(line, "--soundfont=/") || startsWith(line, "# "));
        if (line.find("(default)") != std::string::npos) defaults++;
        if (startsWith(line, "# audio driver ")) drivers.push_back(line.substr(15, line.find(':') - 15));
    }
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(drivers, (std::vector<std::string>{"pulseaudio", "alsa", "jack", "sdl2"}));
    const bool hasSequencer = access("/dev/snd/seq", R_OK | W_OK) == 0;
    if (!hasSequencer) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "# ALSA sequencer: not available (no sequencer device)"),
                  lines.end());
    }
}

TEST(CommandLine, ListOutputsMarksTheSoundFontTheSynthesiserWouldLoad)
{
    if (access(timGm, R_OK) != 0) return skipOrFailNotInstalled(std::string(timGm) + " (timgm6mb-soundfont)");
    const std::string marked = std::string("--soundfont=") + timGm + " (default)";
    const std::vector<std::string> chosen = listOutputs({std::string("--soundfont=") + timGm});
    EXPECT_NE(std::find(chosen.begin(), chosen.end(), marked), chosen.end());
    // The system's own choice comes first in its order of preference, which
    // prefers the default-GM alternative or FluidR3 to TimGM6mb.
    const std::vector<std::string> system = listOutputs();
    EXPECT_EQ(std::find(system.begin(), system.end(), marked), system.end());
    EXPECT_NE(std::find(system.begin(), system.end(), std::string("--soundfont=") + timGm), system.end());
}

// A listed JACK port, pasted as it is, opens that port and reaches it;
// without a server the listing says so.
TEST(CommandLine, AListedJackPortOpensAsItIsListed)
{
    TestServer jack;
    if (!startTestServer(jack, "jack.sh")) return;
    useTestServer(jack);
    const std::string server = jack.env["JACK_DEFAULT_SERVER"];
    setenv("JACK_DEFAULT_SERVER", (server + "-none").c_str(), 1);
    const std::vector<std::string> withoutServer = listOutputs();
    EXPECT_NE(std::find(withoutServer.begin(), withoutServer.end(), "# JACK: no server is running"), withoutServer.end());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    const std::string name = "velorin-list-" + std::to_string(getpid());
    std::array<char, 200> why{};
    TestMidiInput* input = openTestJackInput(name.c_str(), why.data(), static_cast<std::int32_t>(why.size()));
    ASSERT_NE(input, nullptr) << "no JACK MIDI port on the test's own server: " << why.data();
    const std::vector<std::string> lines = listOutputs();
    const auto listed = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return startsWith(line, "port:") && line.find(name) != std::string::npos;
    });
    ASSERT_NE(listed, lines.end());
    configureMidiOut({.setting = listed->c_str()});
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(device, 0x403C90), MMSYSERR_NOERROR);
    std::array<BYTE, 3> bytes{};
    EXPECT_EQ(receiveTestMidi(input, bytes.data(), 2000), 3);
    EXPECT_EQ(bytes, (std::array<BYTE, 3>{0x90, 0x3C, 0x40}));
    midiOutClose(device);
    configureMidiOut({});
    closeTestJackInput(input);
}

int handle(std::vector<std::string> arguments, std::vector<char*>& qtArguments)
{
    static std::vector<std::string> kept;   // Qt's arguments must outlive the call
    arguments.insert(arguments.begin(), "velorin");
    kept = arguments;
    std::vector<char*> argv;
    for (std::string& argument : kept) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return handleCommandLine(static_cast<int>(kept.size()), argv.data(), qtArguments);
}

TEST(CommandLine, ADoubleDashAloneEndsTheOptionsAndStartsTheProgram)
{
    std::vector<char*> qtArguments;
    EXPECT_EQ(handle({"--"}, qtArguments), goOn);
    EXPECT_TRUE(qtArguments.empty());
    EXPECT_EQ(handle({}, qtArguments), goOn);
    EXPECT_TRUE(qtArguments.empty());
}

// The choice handed to the MIDI room is the same for every form of the
// options, and Qt's own options around them still reach Qt.
TEST(CommandLine, EveryFormOfTheOptionsGivesTheSameChoice)
{
    if (access(timGm, R_OK) != 0) return skipOrFailNotInstalled(std::string(timGm) + " (timgm6mb-soundfont)");
    const std::string recording = "record:" + artifactPath("command_line_forms.mid");
    const std::vector<std::vector<std::string>> forms{
        {"--midi-out=" + recording, std::string("--soundfont=") + timGm},
        {"--midi-out", recording, "--soundfont", timGm},
        {"--midi", recording, std::string("--sou=") + timGm},
        {"-platform", "offscreen", "--m=" + recording, "-reverse", "--s", timGm, "--"},
    };
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.front());
        configureMidiOut({});
        std::vector<char*> qtArguments;
        ASSERT_EQ(handle(form, qtArguments), goOn);
        EXPECT_EQ(configuredMidiOutSetting(), recording);
        EXPECT_EQ(configuredSoundFont(), timGm);
        const std::vector<std::string> qt(qtArguments.begin(), qtArguments.end());
        const std::vector<std::string> expectedQt =
            form.front() == "-platform" ? std::vector<std::string>{"-platform", "offscreen", "-reverse"}
                                        : std::vector<std::string>{};
        EXPECT_EQ(qt, expectedQt);
    }
    configureMidiOut({});
}

TEST(CommandLine, MidiOutAndSoundFontTakeThePlaceOfTheEnvironmentSettings)
{
    if (access(timGm, R_OK) != 0) return skipOrFailNotInstalled(std::string(timGm) + " (timgm6mb-soundfont)");
    const std::string recording = artifactPath("command_line_override.mid");
    std::filesystem::remove(recording);
    // What the environment says, the options override.
    setenv("VELORIN_MIDI_OUT", "port:no-such-port", 1);
    setenv("VELORIN_SOUNDFONT", "/no/such.sf2", 1);
    std::vector<char*> qtArguments;
    ASSERT_EQ(handle({"-platform", "offscreen", "--midi-out", "record:" + recording,
                      std::string("--soundfont=") + timGm, "-reverse"},
                     qtArguments),
              goOn);
    ASSERT_EQ(qtArguments.size(), 3u);
    EXPECT_STREQ(qtArguments[0], "-platform");
    EXPECT_STREQ(qtArguments[1], "offscreen");
    EXPECT_STREQ(qtArguments[2], "-reverse");
    EXPECT_EQ(configuredSoundFont(), timGm);
    EXPECT_EQ(configuredMidiOutSetting(), "record:" + recording);
    // The output opened is the one the option named, not the variable's.
    HMIDIOUT device = nullptr;
    ASSERT_EQ(midiOutOpen(&device, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(device, 0x403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(device), MMSYSERR_NOERROR);
    std::ifstream file(recording, std::ios::binary);
    std::array<char, 4> magic{};
    file.read(magic.data(), magic.size());
    EXPECT_EQ(std::string(magic.data(), magic.size()), "MThd");
    unsetenv("VELORIN_MIDI_OUT");
    unsetenv("VELORIN_SOUNDFONT");
    configureMidiOut({});
}

}  // namespace
