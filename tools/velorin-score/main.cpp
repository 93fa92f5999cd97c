// velorin-score: composes as the Compose command of a freshly started window
// does, from the same seconds and Settings, and keeps each piece: as a
// Standard MIDI File, a MusicXML score, or one line of JSON (the plan, the
// measures, the chords, the tracks and the event lists, for developers).

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "compose/compose.h"
#include "core/core.h"
#include "events/events.h"
#include "tools/velorin-score/choices.h"
#include "tools/velorin-score/whole_file.h"

namespace {

// parseOptions fills this and main reads it unchanged. Its pointers are borrowed, some from the
// choice tables, so nothing here is freed.
struct Options {
    long long time;
    // Tells --time 0, which is accepted, from no --time at all, where the clock is read.
    bool timeGiven;
    long long count;
    // Kept as a row since both halves are needed: the value gives the key signature, the name goes
    // to the format's writer.
    const NamedValue* tonic;
    std::int32_t mode;
    std::int32_t style;
    const char* melody;
    const char* accompaniment;
    std::int32_t tempo;
    const Format* format;
    const char* output;      // null: standard output for json, the current directory for files
    const char* soundFont;         // null: the synthesiser's rule
    const char* soundFontOrigin;   // how the user named it, for a message
    bool help;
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

// Ends the run with status 2, for a command line that cannot be used; main returns 1 when a piece
// cannot be made or kept.
[[noreturn]] void fail(const char* problem, const char* option, const char* value)
{
    std::fprintf(stderr, "velorin-score: %s %s%s%s (velorin-score --help lists the options)\n", problem, option,
                 value != nullptr ? " " : "", value != nullptr ? value : "");
    std::exit(2);
}

// Accepts text that strtoll reads to its end as a decimal number of at least lowest: "12" passes,
// while "12x" stops at the x and ends the run.
long long wholeNumber(const char* option, const char* text, long long lowest)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // Empty text needs its own test: strtoll then leaves end at the terminating zero, which looks
    // like a number read in full.
    if (*text == '\0' || *end != '\0' || errno != 0 || value < lowest) fail("bad value for", option, text);
    return value;
}

// Finds a row by an exact, case-sensitive match. An unknown name ends the run, so the result is
// never null and applyOption's entries can dereference it at once.
template <typename Table>
const typename Table::value_type* lookUp(const Table& table, const char* option, const char* value)
{
    const auto* row = findByName(table, value);
    if (row == nullptr) fail("unknown value for", option, value);
    return row;
}

using Apply = void (*)(Options& options, const char* option, const char* value);

//   name             value  valueName     ORDER scoreOptions
constexpr std::array<LongOption, 12> scoreOptions{{
    {"help", 0, nullptr},
    {"time", 1, "SECONDS"},
    {"count", 1, "N"},
    {"tonic", 1, "TONIC"},
    {"mode", 1, "MODE"},
    {"style", 1, "STYLE"},
    {"melody", 1, "INSTRUMENT"},
    {"accompaniment", 1, "INSTRUMENT"},
    {"tempo", 1, "TEMPO"},
    {"format", 1, "FORMAT"},
    {"output", 1, "PATH"},
    {"soundfont", 1, "FILE"},
}};

// ORDER scoreOptions
constexpr std::array<Apply, 12> applyOption{{
    [](Options& o, const char*, const char*) { o.help = true; },
    [](Options& o, const char* option, const char* value) {
        o.time = wholeNumber(option, value, 0);
        o.timeGiven = true;
    },
    [](Options& o, const char* option, const char* value) { o.count = wholeNumber(option, value, 1); },
    [](Options& o, const char* option, const char* value) { o.tonic = lookUp(tonicChoices, option, value); },
    [](Options& o, const char* option, const char* value) { o.mode = lookUp(modeChoices, option, value)->value; },
    [](Options& o, const char* option, const char* value) { o.style = lookUp(styleChoices, option, value)->value; },
    [](Options& o, const char* option, const char* value) {
        o.melody = lookUp(melodyChoices, option, value)->instrument;
    },
    [](Options& o, const char* option, const char* value) {
        o.accompaniment = lookUp(accompanimentChoices, option, value)->instrument;
    },
    [](Options& o, const char* option, const char* value) { o.tempo = lookUp(tempoChoices, option, value)->value; },
    [](Options& o, const char* option, const char* value) { o.format = lookUp(formats, option, value); },
    [](Options& o, const char*, const char* value) { o.output = value; },
    [](Options& o, const char*, const char* value) { o.soundFont = value; },
}};
// Compares the lengths alone: a new option needs the same index in both tables, as parseOptions
// uses one row number for both.
static_assert(applyOption.size() == scoreOptions.size());

// The order matters: defaults, the options found, help, the environment, the clock, and last the
// check that needs the final format, count and output.
Options parseOptions(int argc, char** argv)
{
    // In field order. The instruments are given as looked-up names, the form in which --melody and
    // --accompaniment store them.
    Options options{0,       false, 1, &tonicChoices[0], 0, 1, "flute", "acousticgrandpiano", defaultTempo,
                    &formats[0], nullptr, nullptr, "--soundfont", false};
    CommandLine commandLine;
    if (readCommandLine(argc, argv, scoreOptions, PassedOnOptions{"", {}}, commandLine) == 0) {
        std::fprintf(stderr, "velorin-score: %s (velorin-score --help lists the options)\n",
                     commandLine.problemText.c_str());
        std::exit(2);
    }
    // A later entry overwrites an earlier one for the same field. Values are checked here, so a
    // bad one ends the run even when --help is also given.
    for (const FoundOption& found : commandLine.found) {
        const std::string option = std::string("--") + scoreOptions[static_cast<std::size_t>(found.row)].name;
        applyOption[static_cast<std::size_t>(found.row)](options, option.c_str(), found.value);
    }
    if (options.help) {
        std::fputs(usage, stdout);
        std::exit(0);
    }
    // As for the window: the environment's SoundFont, unless the option names one.
    if (options.soundFont == nullptr && std::getenv("VELORIN_SOUNDFONT") != nullptr) {
        options.soundFont = std::getenv("VELORIN_SOUNDFONT");
        options.soundFontOrigin = "VELORIN_SOUNDFONT";
    }
    // The clock is read once, so the pieces of a run take consecutive seconds however long
    // composing takes.
    if (!options.timeGiven) options.time = static_cast<long long>(std::time(nullptr));
    // Left until the options are all applied, since --format and --count may follow --output.
    // Several pieces may share standard output only as JSON, the first format, whose lines can
    // follow one another.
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
    // One piece takes the path as it stands, and "-" does so for any count; otherwise output is a
    // directory. With count 3 and output "out", a piece goes to a name such as
    // "out/1766601234-E-minor.mid".
    if (options.output != nullptr && (options.count == 1 || std::strcmp(options.output, "-") == 0))
        return options.output;
    // The name includes the key, which is not passed here, so main calls this after compose.
    const std::string name = pieceFileName(seconds, *options.format);
    return options.output == nullptr ? name : std::string(options.output) + "/" + name;
}

}  // namespace

// Makes and keeps the pieces one at a time and stops at the first failure; pieces already written
// stay.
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
        // The seed must be set before compose, and the playback list built after it, from the new
        // piece.
        fixSeedSeconds(seconds);
        compose(keyPosition, options.mode, options.style, melodyProgram, accompanimentProgram);
        buildPlaybackList();
        std::string bytes;
        const PieceFile piece{seconds, options.tonic->name, options.tempo, options.soundFont, options.soundFontOrigin};
        std::array<char, fileReasonSize> why{};
        const std::string target = targetOf(options, seconds);
        // On success bytes holds the file's contents, on 0 the reason. A failure returns before
        // writeWholeFile, so the target is not touched.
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
