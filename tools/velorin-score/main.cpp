// velorin-score: composes as the Compose command does and prints each piece
// as one line of JSON: the plan, the measures, the chords, the four tracks,
// event lists 0 to 4 and the playback list that Play would build.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "compose/compose.h"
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

struct OptionName {
    const char* name;
};
constexpr std::array<OptionName, 7> optionNames = {{
    {"--time"}, {"--count"}, {"--tonic"}, {"--mode"}, {"--style"}, {"--melody"}, {"--accompaniment"},
}};

struct Options {
    long long time;
    bool timeGiven;
    long long count;
    const Choice* tonic;
    std::int32_t mode;
    std::int32_t style;
    const char* melody;
    const char* accompaniment;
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

Options parseOptions(int argc, char** argv)
{
    Options options{0, false, 1, &tonics[0], 0, 1, "flute", "acousticgrandpiano"};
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
            options.tonic = lookUp(tonics, option, value);
        } else if (std::strcmp(option, "--mode") == 0) {
            options.mode = lookUp(modes, option, value)->value;
        } else if (std::strcmp(option, "--style") == 0) {
            options.style = lookUp(styles, option, value)->value;
        } else if (std::strcmp(option, "--melody") == 0) {
            options.melody = lookUp(melodyVoices, option, value)->instrument;
        } else if (std::strcmp(option, "--accompaniment") == 0) {
            options.accompaniment = lookUp(accompanimentVoices, option, value)->instrument;
        }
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
