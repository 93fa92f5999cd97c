// velorin-score: composes as the Compose command of a freshly started window
// does, from the same seconds and Settings, and keeps each piece: as a
// Standard MIDI File, a MusicXML score, or one line of JSON (the plan, the
// measures, the chords, the tracks and the event lists, for developers).
#include <sys/stat.h>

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

struct OptionName {
    const char* name;
};
constexpr std::array<OptionName, 11> optionNames = {{
    {"--time"}, {"--count"}, {"--tonic"}, {"--mode"}, {"--style"}, {"--melody"}, {"--accompaniment"},
    {"--tempo"}, {"--format"}, {"--output"}, {"--soundfont"},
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
    const char* soundFont;
};

constexpr const char* usage =
    "usage: velorin-score [--time SECONDS] [--count N] [--tonic C|G|D|A|E|B|F#|C#|F|Bb|Eb|Ab|Db|Gb|Cb]\n"
    "                     [--mode major|minor] [--style simple|root-chord|broken-chord]\n"
    "                     [--melody piano|guitar|flute|clarinet] [--accompaniment piano|guitar]\n"
    "                     [--tempo 30|40|50|60|80|100|120|150|160|200] [--format json|mid|musicxml]\n"
    "                     [--output PATH|-]\n"
    "Composes N pieces seeded with SECONDS, SECONDS+1, ... (default: now, 1 piece; C major,\n"
    "root-chord, flute over piano, tempo 100) and keeps each: JSON lines on standard output,\n"
    "or files named SECONDS-KEY-MODE.EXT (in PATH, a directory when N is above 1).\n";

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
    if (*text == '\0' || *end != '\0' || errno != 0 || value < lowest) fail("bad value for", option, text);
    return value;
}

template <typename Table>
const typename Table::value_type* lookUp(const Table& table, const char* option, const char* value)
{
    const auto* row = findByName(table, value);
    if (row == nullptr) fail("unknown value for", option, value);
    return row;
}

Options parseOptions(int argc, char** argv)
{
    Options options{0,       false, 1, &tonicChoices[0], 0, 1, "flute", "acousticgrandpiano", defaultTempo,
                    &formats[0], nullptr, nullptr};
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0) {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (findByName(optionNames, option) == nullptr) fail("unknown option", option, nullptr);
        if (i + 1 >= argc) fail("missing value for", option, nullptr);
        const char* value = argv[++i];
        if (std::strcmp(option, "--time") == 0) {
            options.time = wholeNumber(option, value, 0);
            options.timeGiven = true;
        } else if (std::strcmp(option, "--count") == 0) {
            options.count = wholeNumber(option, value, 1);
        } else if (std::strcmp(option, "--tonic") == 0) {
            options.tonic = lookUp(tonicChoices, option, value);
        } else if (std::strcmp(option, "--mode") == 0) {
            options.mode = lookUp(modeChoices, option, value)->value;
        } else if (std::strcmp(option, "--style") == 0) {
            options.style = lookUp(styleChoices, option, value)->value;
        } else if (std::strcmp(option, "--melody") == 0) {
            options.melody = lookUp(melodyChoices, option, value)->instrument;
        } else if (std::strcmp(option, "--accompaniment") == 0) {
            options.accompaniment = lookUp(accompanimentChoices, option, value)->instrument;
        } else if (std::strcmp(option, "--tempo") == 0) {
            options.tempo = lookUp(tempoChoices, option, value)->value;
        } else if (std::strcmp(option, "--format") == 0) {
            options.format = lookUp(formats, option, value);
        } else if (std::strcmp(option, "--output") == 0) {
            options.output = value;
        } else if (std::strcmp(option, "--soundfont") == 0) {
            options.soundFont = value;
        }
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
        const PieceFile piece{seconds, options.tonic->name, options.tempo, options.soundFont};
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
