// velorin-score: composes as the Compose command of a freshly started window
// does, from the same seconds and Settings, and keeps each piece: as a
// Standard MIDI File, a MusicXML score, or one line of JSON (the plan, the
// measures, the chords, the tracks and the event lists, for developers).
#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "compose/compose.h"
#include "events/events.h"
#include "tools/velorin-score/choices.h"
#include "tools/velorin-score/whole_file.h"

namespace {

// getopt_long's table: each option takes a value; the value is the row's
// index in the table, which parseOptions dispatches on.
enum OptionIndex { TimeOption, CountOption, TonicOption, ModeOption, StyleOption, MelodyOption,
                   AccompanimentOption, TempoOption, FormatOption, OutputOption, SoundFontOption, HelpOption };
constexpr std::array<option, 13> longOptions = {{
    {"time", required_argument, nullptr, TimeOption},
    {"count", required_argument, nullptr, CountOption},
    {"tonic", required_argument, nullptr, TonicOption},
    {"mode", required_argument, nullptr, ModeOption},
    {"style", required_argument, nullptr, StyleOption},
    {"melody", required_argument, nullptr, MelodyOption},
    {"accompaniment", required_argument, nullptr, AccompanimentOption},
    {"tempo", required_argument, nullptr, TempoOption},
    {"format", required_argument, nullptr, FormatOption},
    {"output", required_argument, nullptr, OutputOption},
    {"soundfont", required_argument, nullptr, SoundFontOption},
    {"help", no_argument, nullptr, HelpOption},
    {nullptr, 0, nullptr, 0},
}};

struct Options {
    long long time;
    bool timeGiven;
    long long count;
    const NamedValue* tonic;
    std::int32_t mode;
    std::int32_t style;
    const char* melody;
    const char* accompaniment;
    std::int32_t tempo;
    const Format* format;
    const char* output;      // null: standard output for json, the current directory for files
    const char* soundFont;   // null: the synthesiser's rule
    const char* soundFontOrigin;
};

constexpr const char* usage =
    "usage: velorin-score [--time SECONDS] [--count N] [--tonic C|G|D|A|E|B|F#|C#|F|Bb|Eb|Ab|Db|Gb|Cb]\n"
    "                     [--mode major|minor] [--style simple|root-chord|broken-chord]\n"
    "                     [--melody piano|guitar|flute|clarinet] [--accompaniment piano|guitar]\n"
    "                     [--tempo 30|40|50|60|80|100|120|150|160|200]\n"
    "                     [--format json|mid|musicxml|wav] [--output PATH|-] [--soundfont FILE]\n"
    "Composes N pieces seeded with SECONDS, SECONDS+1, ... as a freshly started window's\n"
    "Compose does (default: now, 1 piece; C major, root-chord, flute over piano, tempo 100)\n"
    "and keeps each: JSON lines on standard output, or files named SECONDS-KEY-MODE.EXT\n"
    "(in PATH, a directory when N is above 1). See velorin-score(1).\n";

[[noreturn]] void fail(const char* problem, const char* option, const char* value)
{
    std::fprintf(stderr, "velorin-score: %s %s%s%s (velorin-score --help lists the options)\n", problem, option,
                 value != nullptr ? " " : "", value != nullptr ? value : "");
    std::exit(2);
}

long long wholeNumber(const char* option, const char* text, long long lowest)
{
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < lowest) fail("bad value for", (std::string("--") + option).c_str(), text);
    return value;
}

template <typename Table>
const typename Table::value_type* lookUp(const Table& table, const char* option, const char* value)
{
    const auto* row = findByName(table, value);
    if (row == nullptr) fail("unknown value for", (std::string("--") + option).c_str(), value);
    return row;
}

Options parseOptions(int argc, char** argv)
{
    Options options{0,       false, 1, &tonicChoices[0], 0, 1, "flute", "acousticgrandpiano", defaultTempo,
                    &formats[0], nullptr, nullptr, "--soundfont"};
    opterr = 0;   // the one line below says what is wrong
    for (;;) {
        const int previous = optind;
        const int found = getopt_long(argc, argv, ":", longOptions.data(), nullptr);
        if (found == -1) break;
        const char* given = argv[previous];
        if (found == '?') fail("unknown or ambiguous option", given, nullptr);
        if (found == ':') fail("missing value for", given, nullptr);
        const char* option = longOptions[static_cast<std::size_t>(found)].name;
        const char* value = optarg;
        switch (found) {
        case HelpOption:
            std::fputs(usage, stdout);
            std::exit(0);
        case TimeOption:
            options.time = wholeNumber(option, value, 0);
            options.timeGiven = true;
            break;
        case CountOption: options.count = wholeNumber(option, value, 1); break;
        case TonicOption: options.tonic = lookUp(tonicChoices, option, value); break;
        case ModeOption: options.mode = lookUp(modeChoices, option, value)->value; break;
        case StyleOption: options.style = lookUp(styleChoices, option, value)->value; break;
        case MelodyOption: options.melody = lookUp(melodyChoices, option, value)->instrument; break;
        case AccompanimentOption: options.accompaniment = lookUp(accompanimentChoices, option, value)->instrument; break;
        case TempoOption: options.tempo = lookUp(tempoChoices, option, value)->value; break;
        case FormatOption: options.format = lookUp(formats, option, value); break;
        case OutputOption: options.output = value; break;
        case SoundFontOption: options.soundFont = value; break;
        default: break;
        }
    }
    if (optind < argc) fail("unexpected argument", argv[optind], nullptr);
    // As for the window: the environment's SoundFont, unless the option names one.
    if (options.soundFont == nullptr && std::getenv("VELORIN_SOUNDFONT") != nullptr) {
        options.soundFont = std::getenv("VELORIN_SOUNDFONT");
        options.soundFontOrigin = "VELORIN_SOUNDFONT";
    }
    if (!options.timeGiven) options.time = static_cast<long long>(std::time(nullptr));
    if (options.output != nullptr && std::strcmp(options.output, "-") == 0 &&
        (!options.format->toStandardOutput || (options.count > 1 && options.format != &formats[0])))
        fail("cannot write to standard output:", "--format", options.format->name);
    return options;
}

// Where a piece goes: standard output for JSON without --output; else the
// file --output names for one piece, or a file named for the piece in the
// directory --output names (the current one without it).
std::string targetOf(const Options& options, long long seconds)
{
    const bool json = options.format == &formats[0];
    if (options.output == nullptr && json) return "-";
    if (options.output != nullptr && (options.count == 1 || std::strcmp(options.output, "-") == 0))
        return options.output;
    const std::string name = pieceFileName(seconds, *options.format);
    return options.output == nullptr ? name : std::string(options.output) + "/" + name;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    const std::int32_t melodyProgram = programForInstrument(options.melody);
    const std::int32_t accompanimentProgram = programForInstrument(options.accompaniment);
    const std::int32_t keyPosition = keySignatureFor(options.tonic->value, options.mode);
    // Nothing is cleared between the composes, as between two Compose
    // commands of one run.
    for (long long i = 0; i < options.count; ++i) {
        const long long seconds = options.time + i;
        fixSeedSeconds(seconds);
        compose(keyPosition, options.mode, options.style, melodyProgram, accompanimentProgram);
        buildPlaybackList();
        std::string bytes;
        const PieceFile piece{seconds, options.tonic->name, options.tempo, options.soundFont, options.soundFontOrigin};
        std::array<char, fileReasonSize> why{};
        const std::string target = targetOf(options, seconds);
        if (options.format->write(piece, bytes) == 0) {
            std::fprintf(stderr, "velorin-score: %s\n", bytes.c_str());
            return 1;
        }
        if (writeWholeFile(target.c_str(), bytes, &why) == 0) {
            std::fprintf(stderr, "velorin-score: %s\n", why.data());
            return 1;
        }
    }
    return 0;
}
