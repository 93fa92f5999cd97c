// The program's command line, read before any window exists so that its
// answers need no display. The MIDI choice is read here, from the
// environment and then the options that override it, and handed to the MIDI
// room before anything (the synthesiser loading in the background among
// them) may need it.
#include "shell/command_line.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "platform/midi/midi_out.h"
#include "platform/ui/user_interface.h"

namespace {

constexpr int exitUsage = 2;

struct Request {
    bool help = false;
    bool version = false;
    bool listOutputs = false;
    const char* midiOut = nullptr;
    const char* soundFont = nullptr;
};

//   name            value  valueName   ORDER programOptions
constexpr std::array<LongOption, 5> programOptions{{
    {"help", 0, nullptr},
    {"version", 0, nullptr},
    {"list-outputs", 0, nullptr},
    {"midi-out", 1, "SETTING"},
    {"soundfont", 1, "FILE"},
}};

using Apply = void (*)(Request& request, const char* value);

// ORDER programOptions
constexpr std::array<Apply, 5> applyOption{{
    [](Request& r, const char*) { r.help = true; },
    [](Request& r, const char*) { r.version = true; },
    [](Request& r, const char*) { r.listOutputs = true; },
    [](Request& r, const char* v) { r.midiOut = v; },
    [](Request& r, const char* v) { r.soundFont = v; },
}};
static_assert(applyOption.size() == programOptions.size());

// Qt's own options, handed to QApplication as they are; Qt reads them with
// a single dash, the value in the next word.
constexpr std::array<PassedOnOption, 21> qtOptions{{
    {"-platform", 1},       {"-platformpluginpath", 1}, {"-platformtheme", 1}, {"-plugin", 1},
    {"-qmljsdebugger", 1},  {"-qwindowgeometry", 1},    {"-qwindowicon", 1},   {"-qwindowtitle", 1},
    {"-session", 1},        {"-style", 1},              {"-stylesheet", 1},    {"-display", 1},
    {"-geometry", 1},       {"-name", 1},               {"-title", 1},         {"-visual", 1},
    {"-reverse", 0},        {"-widgetcount", 0},        {"-sync", 0},          {"-nograb", 0},
    {"-dograb", 0},
}};
static_assert(std::size(qtOptions) == 21);

constexpr const char* usage =
    "Usage: velorin [OPTION]... [QT-OPTION]...\n"
    "Compose a short tonal piece at random and play it through MIDI.\n"
    "\n"
    "      --midi-out=SETTING  play through SETTING instead of VELORIN_MIDI_OUT:\n"
    "                            synth           the embedded synthesiser (the default)\n"
    "                            synth:FILE.wav  the embedded synthesiser into a WAV file\n"
    "                            port:NAME       the first ALSA, then JACK, MIDI port\n"
    "                                            whose name contains NAME\n"
    "                            record:FILE.mid a Standard MIDI File of each performance\n"
    "      --soundfont=FILE    the embedded synthesiser's SoundFont, instead of\n"
    "                            VELORIN_SOUNDFONT\n"
    "      --list-outputs      list the MIDI ports, SoundFonts and audio drivers\n"
    "                            there are, and exit\n"
    "      --help              show this help and exit\n"
    "      --version           show the versions of Velorin, Qt and FluidSynth, and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME and -display DISPLAY, are passed to Qt.\n"
    "VELORIN_DATA_DIR names the directory of the program's resources.\n"
    "Exit status: 0 when the window was closed, 1 without a display, 2 for a bad option.\n"
    "See velorin(1) for more.\n";

// One line on stderr, naming what is wrong; returns the exit status. The
// words it echoes are the user's: their control characters are shown
// escaped, so that the line stays one line.
__attribute__((format(printf, 1, 2))) int usageError(const char* format, ...)
{
    std::array<char, 1024> line{};
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line.data(), line.size(), format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "velorin: %s (see velorin --help)\n", escapedControls(line.data()).c_str());
    return exitUsage;
}

// Qt ends the process when the platform it is asked for has no plugin, so
// -platform is checked here first, unless another plugin directory was
// named: Velorin cannot see into that one before Qt starts.
int checkQtPlatform(const std::vector<char*>& qtArguments)
{
    const char* platform = nullptr;
    for (std::size_t i = 0; i + 1 < qtArguments.size(); i++) {
        if (std::strcmp(qtArguments[i], "-platformpluginpath") == 0) return 0;
        if (std::strcmp(qtArguments[i], "-platform") == 0) platform = qtArguments[i + 1];
    }
    if (platform == nullptr || qtPlatformInstalled(platform) != 0) return 0;
    return usageError("Qt option '-platform %s' names no installed platform plugin", platform);
}

// Reads every word; 0 when all are known and complete, else the exit status
// after its one-line diagnostic.
int readArguments(int argc, char** argv, Request& request, std::vector<char*>& qtArguments)
{
    CommandLine commandLine;
    if (readCommandLine(argc, argv, programOptions, PassedOnOptions{"Qt", qtOptions}, commandLine) == 0)
        return usageError("%s", commandLine.problemText.c_str());
    for (const FoundOption& found : commandLine.found)
        applyOption[static_cast<std::size_t>(found.row)](request, found.value);
    qtArguments.insert(qtArguments.end(), commandLine.passedOn.begin(), commandLine.passedOn.end());
    return 0;
}

int checkValues(const Request& request)
{
    const char* why = nullptr;
    if (request.midiOut != nullptr && midiOutSettingUsable(request.midiOut, &why) == 0)
        return usageError("--midi-out=%s %s", request.midiOut, why);
    if (request.soundFont != nullptr && soundFontUsable(request.soundFont, &why) == 0)
        return usageError("--soundfont=%s %s", request.soundFont, why);
    return 0;
}

// The environment's settings, each replaced by its option where one was
// given; the messages about a value name where it came from.
MidiOutChoice midiOutChoice(const Request& request)
{
    MidiOutChoice choice{std::getenv("VELORIN_MIDI_OUT"), std::getenv("VELORIN_SOUNDFONT"), "VELORIN_MIDI_OUT",
                         "VELORIN_SOUNDFONT"};
    if (request.midiOut != nullptr) choice.setting = request.midiOut, choice.settingOrigin = "--midi-out";
    if (request.soundFont != nullptr) choice.soundFont = request.soundFont, choice.soundFontOrigin = "--soundfont";
    return choice;
}

}  // namespace

int handleCommandLine(int argc, char** argv, std::vector<char*>& qtArguments)
{
    Request request;
    if (const int status = readArguments(argc, argv, request, qtArguments); status != 0) return status;
    if (const int status = checkQtPlatform(qtArguments); status != 0) return status;
    if (request.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (request.version) {
        std::printf("Velorin " VELORIN_VERSION "\nQt %s\nFluidSynth %s\n", windowSystemVersion(), midiSynthVersion());
        return 0;
    }
    if (const int status = checkValues(request); status != 0) return status;
    configureMidiOut(midiOutChoice(request));
    if (request.listOutputs) {
        listMidiOutputs(stdout);
        return 0;
    }
    return goOn;
}
