// The program's command line, read before any window exists so that its
// answers need no display. The MIDI choice is read here, from the
// environment and then the options that override it, and handed to the MIDI
// room before anything (the synthesiser loading in the background among
// them) may need it.
#include "platform/ui/command_line.h"

#include <QtGlobal>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/midi/midi_out.h"

namespace {

constexpr int exitUsage = 2;

// Whether an option takes a value. A Required one must find it, or reading stops with a
// diagnostic.
enum class Value { None, Required };

// What the command line asked for, filled by the apply functions of programOptions. The two
// pointers stay null when their option is not given, which is how checkValues and midiOutChoice
// tell "not given" from an empty value such as "--midi-out=". They point into argv and own
// nothing.
struct Request {
    bool help = false;
    bool version = false;
    bool listOutputs = false;
    const char* midiOut = nullptr;
    const char* soundFont = nullptr;
};

using Apply = void (*)(Request& request, const char* value);

struct Option {
    const char* name;
    Value value;
    // Null for options without a value; it is read only when a Required value is missing.
    const char* valueName;   // in diagnostics
    // A plain function pointer, so the table can be constexpr; its lambdas must therefore capture
    // nothing. The value passed is null for a Value::None option.
    Apply apply;
};

//   name              value            valueName   apply
constexpr std::array<Option, 5> programOptions{{
    {"--help", Value::None, nullptr, [](Request& r, const char*) { r.help = true; }},
    {"--version", Value::None, nullptr, [](Request& r, const char*) { r.version = true; }},
    {"--list-outputs", Value::None, nullptr, [](Request& r, const char*) { r.listOutputs = true; }},
    {"--midi-out", Value::Required, "SETTING", [](Request& r, const char* v) { r.midiOut = v; }},
    {"--soundfont", Value::Required, "FILE", [](Request& r, const char* v) { r.soundFont = v; }},
}};
static_assert(std::size(programOptions) == 5);

// Qt's own options, handed to QApplication as they are; Qt reads them with
// a single dash, the value in the next word.
struct QtOption {
    const char* name;
    Value value;
};

// Names are compared as whole words, so "-platform=xcb" is unknown, and so is "--platform", which
// is looked up among the program's own options instead.
constexpr std::array<QtOption, 21> qtOptions{{
    {"-platform", Value::Required},     {"-platformpluginpath", Value::Required},
    {"-platformtheme", Value::Required}, {"-plugin", Value::Required},
    {"-qmljsdebugger", Value::Required}, {"-qwindowgeometry", Value::Required},
    {"-qwindowicon", Value::Required},  {"-qwindowtitle", Value::Required},
    {"-session", Value::Required},      {"-style", Value::Required},
    {"-stylesheet", Value::Required},   {"-display", Value::Required},
    {"-geometry", Value::Required},     {"-name", Value::Required},
    {"-title", Value::Required},        {"-visual", Value::Required},
    {"-reverse", Value::None},          {"-widgetcount", Value::None},
    {"-sync", Value::None},             {"-nograb", Value::None},
    {"-dograb", Value::None},
}};
static_assert(std::size(qtOptions) == 21);

// Printed on stdout by --help. The option names, the variables and the exit statuses are repeated
// here by hand, so a change to programOptions, midiOutChoice or exitUsage needs one here too.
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

// One line on stderr, naming what is wrong; returns the exit status.
__attribute__((format(printf, 1, 2))) int usageError(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("velorin: ", stderr);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs(" (see velorin --help)\n", stderr);
    return exitUsage;
}

// Only the full name matches; an abbreviation such as "--vers" is unknown. The result points into
// the constant table, so it stays valid after name is gone.
const Option* programOption(const std::string& name)
{
    for (const Option& option : programOptions)
        if (name == option.name) return &option;
    return nullptr;
}

const QtOption* qtOption(const char* argument)
{
    for (const QtOption& option : qtOptions)
        if (std::strcmp(argument, option.name) == 0) return &option;
    return nullptr;
}

// Reads every argument; 0 when all are known and complete, else the exit
// status after its one-line diagnostic.
int readArguments(int argc, char** argv, Request& request, std::vector<char*>& qtArguments)
{
    bool options = true;   // until "--", which ends them as in every GNU program
    for (int i = 1; i < argc; i++) {
        char* argument = argv[i];
        if (options && std::strcmp(argument, "--") == 0) {
            options = false;
            continue;
        }
        // The program takes no operands, so after "--" the first further word is an error, even
        // one that names a valid option.
        if (!options) return usageError("unexpected argument '%s'", argument);
        if (std::strncmp(argument, "--", 2) == 0) {
            // Split at the first '=' only: "--midi-out=synth:a=b.wav" gives the name "--midi-out"
            // and the value "synth:a=b.wav".
            const char* equals = std::strchr(argument, '=');
            const std::string name = equals != nullptr ? std::string(argument, static_cast<std::size_t>(equals - argument))
                                                       : std::string(argument);
            const Option* option = programOption(name);
            if (option == nullptr) return usageError("unknown option '%s'", name.c_str());
            // Points into argv, unlike name, which is a copy that ends with this iteration; the
            // request may keep it. With nothing after the '=' it is an empty string, not null, so
            // "--help=" is refused below.
            const char* value = equals != nullptr ? equals + 1 : nullptr;
            if (option->value == Value::None && value != nullptr)
                return usageError("option '%s' takes no value", name.c_str());
            if (option->value == Value::Required && value == nullptr) {
                if (i + 1 >= argc)
                    return usageError("option '%s' needs a value (%s=%s)", name.c_str(), name.c_str(), option->valueName);
                // The next word is the value whatever it looks like: "--midi-out --help" sets the
                // value "--help" and shows no help. Advancing i keeps that word from being read
                // again as an option.
                value = argv[++i];
            }
            // An option given twice keeps its last value, as each call overwrites the field.
            option->apply(request, value);
            continue;
        }
        // A lone "-" is looked up here and reported as an unknown option; an empty word does not
        // start with a dash and is reported as unexpected.
        const QtOption* qt = argument[0] == '-' ? qtOption(argument) : nullptr;
        if (qt == nullptr) {
            if (argument[0] == '-') return usageError("unknown option '%s'", argument);
            return usageError("unexpected argument '%s'", argument);
        }
        // Added before its value is looked for, so after an error the vector may hold part of the
        // arguments.
        qtArguments.push_back(argument);
        if (qt->value == Value::Required) {
            if (i + 1 >= argc) return usageError("Qt option '%s' needs a value", argument);
            qtArguments.push_back(argv[++i]);
        }
    }
    return 0;
}

// Checks only values given as options, not those of the environment. It stops at the first
// unusable one; why must be set whenever a check returns 0, since the message prints it.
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
    // Either value is null when its variable is not set.
    MidiOutChoice choice{std::getenv("VELORIN_MIDI_OUT"), std::getenv("VELORIN_SOUNDFONT"), "VELORIN_MIDI_OUT",
                         "VELORIN_SOUNDFONT"};
    // Value and origin change together, or a message would blame the variable for what the option
    // said.
    if (request.midiOut != nullptr) choice.setting = request.midiOut, choice.settingOrigin = "--midi-out";
    if (request.soundFont != nullptr) choice.soundFont = request.soundFont, choice.soundFontOrigin = "--soundfont";
    return choice;
}

}  // namespace

// Returns goOn when the program should start, else the status to exit with. The whole line is read
// before anything is answered, so "--help --nonsense" is an error, and --help wins over --version
// in either order.
int handleCommandLine(int argc, char** argv, std::vector<char*>& qtArguments)
{
    Request request;
    if (const int status = readArguments(argc, argv, request, qtArguments); status != 0) return status;
    if (request.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (request.version) {
        std::printf("Velorin 1.00E\nQt %s\nFluidSynth %s\n", qVersion(), midiSynthVersion());
        return 0;
    }
    // Comes after help and version, so that those answer even beside an unusable --midi-out or
    // --soundfont.
    if (const int status = checkValues(request); status != 0) return status;
    configureMidiOut(midiOutChoice(request));
    // Listed only after the choice is configured, so an unusable option value ends with exitUsage
    // and no list.
    if (request.listOutputs) {
        listMidiOutputs(stdout);
        return 0;
    }
    return goOn;
}
