// velorin-score: composes as the Compose command does and prints each piece
// as one line of JSON: the plan, the measures, the chords, the four tracks,
// event lists 0 to 4 and the playback list that Play would build.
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
#include "tools/velorin-score/score_json.h"

namespace {

struct Choice {
    const char* name;
    std::int32_t value;
};

// name, tonic position (the major key's signature)
constexpr std::array<Choice, 15> tonics = {{
    {"C", 0}, {"G", 1}, {"D", 2}, {"A", 3}, {"E", 4}, {"B", 5}, {"F#", 6}, {"C#", 7},
    {"F", -1}, {"Bb", -2}, {"Eb", -3}, {"Ab", -4}, {"Db", -5}, {"Gb", -6}, {"Cb", -7},
}};
static_assert(std::size(tonics) == 15);

constexpr std::array<Choice, 2> modes = {{{"major", 0}, {"minor", 1}}};
constexpr std::array<Choice, 3> styles = {{{"simple", 0}, {"root-chord", 1}, {"broken-chord", 2}}};

// option name, General MIDI instrument name looked up (the Voices dialog's)
struct Voice {
    const char* name;
    const char* instrument;
};
constexpr std::array<Voice, 4> melodyVoices = {{
    {"piano", "acousticgrandpiano"}, {"guitar", "nylonstringguitar"}, {"flute", "flute"}, {"clarinet", "clarinet"},
}};
constexpr std::array<Voice, 2> accompanimentVoices = {{{"piano", "acousticgrandpiano"}, {"guitar", "nylonstringguitar"}}};

struct Options {
    long long time;
    bool timeGiven;
    long long count;
    const Choice* tonic;
    std::int32_t mode;
    std::int32_t style;
    const char* melody;
    const char* accompaniment;
    bool help;
};

constexpr const char* usage =
    "usage: velorin-score [--time SECONDS] [--count N] [--tonic C|G|D|A|E|B|F#|C#|F|Bb|Eb|Ab|Db|Gb|Cb]\n"
    "                     [--mode major|minor] [--style simple|root-chord|broken-chord]\n"
    "                     [--melody piano|guitar|flute|clarinet] [--accompaniment piano|guitar]\n"
    "Composes N pieces seeded with SECONDS, SECONDS+1, ... (default: now, 1 piece; C major,\n"
    "root-chord, flute over piano) and prints each as one line of JSON.\n";

[[noreturn]] void fail(const char* problem, const char* option, const char* value)
{
    std::fprintf(stderr, "velorin-score: %s %s%s%s\n%s", problem, option, value != nullptr ? " " : "",
                 value != nullptr ? value : "", usage);
    std::exit(2);
}

template <typename Table>
const typename Table::value_type* findByName(const Table& table, const char* name)
{
    for (const auto& row : table) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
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

using Apply = void (*)(Options& options, const char* option, const char* value);

//   name             value  valueName   ORDER scoreOptions
constexpr std::array<LongOption, 8> scoreOptions{{
    {"help", 0, nullptr},
    {"time", 1, "SECONDS"},
    {"count", 1, "N"},
    {"tonic", 1, "TONIC"},
    {"mode", 1, "MODE"},
    {"style", 1, "STYLE"},
    {"melody", 1, "INSTRUMENT"},
    {"accompaniment", 1, "INSTRUMENT"},
}};

// ORDER scoreOptions
constexpr std::array<Apply, 8> applyOption{{
    [](Options& o, const char*, const char*) { o.help = true; },
    [](Options& o, const char* option, const char* value) {
        o.time = wholeNumber(option, value, 0);
        o.timeGiven = true;
    },
    [](Options& o, const char* option, const char* value) { o.count = wholeNumber(option, value, 1); },
    [](Options& o, const char* option, const char* value) { o.tonic = lookUp(tonics, option, value); },
    [](Options& o, const char* option, const char* value) { o.mode = lookUp(modes, option, value)->value; },
    [](Options& o, const char* option, const char* value) { o.style = lookUp(styles, option, value)->value; },
    [](Options& o, const char* option, const char* value) {
        o.melody = lookUp(melodyVoices, option, value)->instrument;
    },
    [](Options& o, const char* option, const char* value) {
        o.accompaniment = lookUp(accompanimentVoices, option, value)->instrument;
    },
}};
static_assert(applyOption.size() == scoreOptions.size());

Options parseOptions(int argc, char** argv)
{
    Options options{0, false, 1, &tonics[0], 0, 1, "flute", "acousticgrandpiano", false};
    CommandLine commandLine;
    if (readCommandLine(argc, argv, scoreOptions, PassedOnOptions{"", {}}, commandLine) == 0) {
        std::fprintf(stderr, "velorin-score: %s\n%s", commandLine.problemText.c_str(), usage);
        std::exit(2);
    }
    for (const FoundOption& found : commandLine.found) {
        const std::string option = std::string("--") + scoreOptions[static_cast<std::size_t>(found.row)].name;
        applyOption[static_cast<std::size_t>(found.row)](options, option.c_str(), found.value);
    }
    if (options.help) {
        std::fputs(usage, stdout);
        std::exit(0);
    }
    if (!options.timeGiven) options.time = static_cast<long long>(std::time(nullptr));
    return options;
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
        const std::string line = scoreAsJson(seconds, options.tonic->name);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
