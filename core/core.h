// What the composition engine, the event lists and the playback share: the
// score model, the pseudo-random source behind every musical choice, and the
// door of the error report that the whole program uses for its internal
// inconsistencies; and the command-line reader of both programs. Nothing
// here needs more than the C++ standard library (and getopt_long of the C
// library).
//
// The score: the one Composition that holds the piece being built and then
// played, and the store of sixteen Measures in which the melody is first
// built measure by measure. Both are single globals, zero at program start,
// never cleared: each compose overwrites what it uses.
// Units: 384 ticks to the quarter note, 1536 to a 4/4 measure; pitches are
// MIDI note numbers, 0 a rest.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr int ticksPerBeat = 384;   // a quarter note
constexpr int ticksPerEighth = ticksPerBeat / 2;
constexpr int ticksPerHalf = 2 * ticksPerBeat;
constexpr int ticksPerMeasure = 4 * ticksPerBeat;
constexpr int measuresPerPiece = 16;
constexpr int trackCount = 4;
constexpr int trackCapacity = 640;

struct ScoreNote {
    std::uint8_t pitch;        // 0 is a rest
    std::int32_t duration;     // ticks
    std::uint8_t velocity;
    std::int32_t cadenceFlag;  // 1 in a final-cadence measure
};

struct Track {
    std::int32_t noteCount;
    std::array<ScoreNote, trackCapacity> notes;
};

// Recorded per measure position. Kept a plain 32-bit value: a position may
// hold any number, and harmonisation rejects what is not one of these.
using MeasureKind = std::int32_t;
constexpr MeasureKind Free = 0;
constexpr MeasureKind Opening = 1;
constexpr MeasureKind HalfCadence = 2;
constexpr MeasureKind FinalCadence = 3;

struct MeasureNote {
    std::int32_t pitch;
    std::int32_t duration;
};

struct Measure {
    std::int32_t noteCount;
    std::array<MeasureNote, 8> notes;
    std::array<std::int32_t, 4> beatPitches;
    std::array<std::int32_t, 4> chordDegrees;
};

using ChordGrid = std::array<std::array<std::int32_t, 8>, measuresPerPiece>;

struct Composition {
    std::int32_t measureCount;
    std::array<std::int32_t, measuresPerPiece> measureOrder;
    std::array<MeasureKind, measuresPerPiece> measureKinds;
    std::int32_t previousPitch;
    std::array<Track, trackCount> tracks;
    ChordGrid chordGrid;
    std::int32_t keyPosition;
    std::int32_t mode;
    std::int32_t style;
    std::int32_t melodyProgram;
    std::int32_t accompanimentProgram;
};

extern Composition composition;
extern std::array<Measure, measuresPerPiece> measureStore;

// Copies noteCount, the notes in use, the beat pitches and the chord degrees;
// the destination's pairs beyond the new noteCount stay as they were.
void copyMeasure(const Measure& source, Measure& destination);

// The stored Measure that measureOrder names for a position. An order entry
// outside the store (never written by compose) reads the position's own
// Measure rather than memory beyond the store.
const Measure& soundingMeasure(const Composition& piece, std::int32_t position);

// ---- the random source and the services ----

// Called by compose at its start: seeds the generator (values 0..32767)
// from the calendar time in whole seconds, or from the seconds that
// fixSeedSeconds set.
void seedGenerator();

// Tests and the score tool fix the seconds the seed is taken from; the
// program never calls these.
void fixSeedSeconds(long long seconds);
void useClockForSeed();

// A uniform draw in 0..n-1 from one generator value (0..32767); n of 0 or
// less is fatal ("Error: 4000").
std::int32_t randomBelow(std::int32_t n);

// One of the values before the closing -1, each equally likely; at most 19.
std::int32_t pickOne(std::int32_t first, ...);

// Hands the message to the installed reporter: in the program, the shell's
// error box captioned "Velorin", after which a fatal report (fatal not 0)
// ends the process at once with exit status 0. With no reporter installed
// (the tools, the engine's tests) the message is one line on stderr, and a
// fatal report ends the process at once with exit status 1. A fatal report
// never returns: should the reporter return, the process ends as without one.
void reportError(const char* message, std::int32_t fatal);

// The program's report, installed by its start before anything can fail;
// null goes back to the line on stderr. A reporter must show the message
// and, when fatal is not 0, end the process without returning.
using ErrorReporter = void (*)(const char* message, std::int32_t fatal);
void setErrorReporter(ErrorReporter reporter);

// Where a message with a number is formatted before it is reported.
extern std::array<char, 128> messageBuffer;

// ---- the command line ----
// The programs' options (velorin's and velorin-score's), read as GNU
// programs read theirs, by getopt_long: "--name=VALUE" and "--name VALUE",
// any unambiguous abbreviation of a name, and "--" ending the options.

struct LongOption {
    const char* name;         // without the dashes: "midi-out"
    std::int32_t takesValue;  // 1: a value is required; 0: none may be given
    const char* valueName;    // in the message for a missing value ("SETTING"); null: none
};

// Words handed on as they are to another reader of the command line (Qt's
// own options): a single dash and the whole name, exactly, with the value,
// for one that takes it, in the next word. Set aside before the options are
// read, wherever they stand before "--".
struct PassedOnOption {
    const char* name;         // with its dash: "-platform"
    std::int32_t takesValue;
};
struct PassedOnOptions {
    const char* reader;       // who reads them, for the messages: "Qt"
    std::span<const PassedOnOption> options;
};

enum class OptionProblem : std::int32_t {
    None,
    Unknown,             // an option no row names
    Ambiguous,           // an abbreviation of more than one row's name
    NeedsValue,          // the last word, an option that takes a value
    TakesNoValue,        // "--name=VALUE" for an option that takes none
    Unexpected,          // an argument where only options are read
    PassedOnNeedsValue,  // a passed-on option that takes a value, last or before an option
};

struct FoundOption {
    std::int32_t row;     // in the table of options given
    const char* value;    // null for an option that takes none
};

struct CommandLine {
    std::vector<FoundOption> found;   // in command-line order
    std::vector<char*> passedOn;      // the passed-on words and their values, in order
    OptionProblem problem;
    std::string problemText;          // "unknown option '--frob'": for a one-line diagnostic
};

// Reads argv[1] to argv[argc - 1]. Returns 1 when every word was read;
// else 0, with the first problem in command-line order and its text in
// commandLine. The words themselves are neither copied nor changed: found
// and passedOn point into argv. getopt_long keeps its state in globals, so
// only one thread at a time may read a command line (main's, at the start).
std::int32_t readCommandLine(int argc, char** argv, std::span<const LongOption> options,
                             const PassedOnOptions& passedOn, CommandLine& commandLine);

// text with its control characters written as C escapes ("\n", "\t",
// "\033"), for echoing a word from the command line in a one-line message.
std::string escapedControls(const std::string& text);

