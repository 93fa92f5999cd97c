#include "shell/settings.h"

#include "events/events.h"

Settings settings;

// Tempo dialog 107: radio buttons 1005..1014.
//   control  value (quarter notes per minute)
constexpr std::array<Option, 10> tempoOptions = {{
    {1005, 30},
    {1006, 40},
    {1007, 50},
    {1008, 60},
    {1009, 80},
    {1010, 100},
    {1011, 120},
    {1012, 150},
    {1013, 160},
    {1014, 200},
}};
static_assert(std::size(tempoOptions) == 10);

// Key dialog 136, in order of tonic position: sharps 0..7, then flats -1..-7.
// The third column of the dialog carries 1035..1038 from top to bottom
// (Ab, Eb, Bb, F), so here it runs backwards.
//   control  tonic position
constexpr std::array<Option, 15> tonicOptions = {{
    {1024, 0},   // C
    {1025, 1},   // G
    {1026, 2},   // D
    {1027, 3},   // A
    {1031, 4},   // E
    {1032, 5},   // B
    {1033, 6},   // F#
    {1034, 7},   // C#
    {1038, -1},  // F
    {1037, -2},  // Bb
    {1036, -3},  // Eb
    {1035, -4},  // Ab
    {1039, -5},  // Db
    {1040, -6},  // Gb
    {1041, -7},  // Cb
}};
static_assert(std::size(tonicOptions) == 15);

//   control  mode
constexpr std::array<Option, 2> modeOptions = {{
    {1028, 0},  // Major
    {1029, 1},  // Minor
}};
static_assert(std::size(modeOptions) == 2);

// Style dialog 101. ORDER AccompanimentStyle: the values are its numbers.
//   control  style
constexpr std::array<Option, 3> styleOptions = {{
    {1001, 0},  // Simple
    {1003, 1},  // Root-Chord
    {1004, 2},  // Broken Chord
}};
static_assert(std::size(styleOptions) == 3);

namespace {

// An instrument option before its program number is known.
struct InstrumentOption {
    std::int32_t controlId;
    const char* instrumentName;  // a General MIDI name of instrumentNames
};

// Voices dialog 108, group "Melody". The ids are not in caption order.
//   control  instrument looked up
constexpr std::array<InstrumentOption, 4> melodyInstruments = {{
    {1002, "acousticgrandpiano"},  // Piano
    {1004, "nylonstringguitar"},   // Guitar
    {1003, "flute"},               // Flute
    {1007, "clarinet"},            // Clarinet
}};

// Voices dialog 108, group "Accompaniment".
constexpr std::array<InstrumentOption, 2> accompanimentInstruments = {{
    {1005, "acousticgrandpiano"},  // Piano
    {1006, "nylonstringguitar"},   // Guitar
}};

template <std::size_t N>
void lookUpPrograms(const std::array<InstrumentOption, N>& instruments, std::array<Option, N>& options)
{
    for (std::size_t i = 0; i < N; ++i)
        options[i] = {instruments[i].controlId, programForInstrument(instruments[i].instrumentName)};
}

}  // namespace

std::array<Option, 4> melodyOptions;
std::array<Option, 2> accompanimentOptions;
static_assert(std::size(melodyOptions) == std::size(melodyInstruments));
static_assert(std::size(accompanimentOptions) == std::size(accompanimentInstruments));

void initSettings()
{
    lookUpPrograms(melodyInstruments, melodyOptions);
    lookUpPrograms(accompanimentInstruments, accompanimentOptions);

    constexpr int defaultTempo = 5, defaultTonic = 0, defaultMode = 0, defaultStyle = 1;
    constexpr int defaultMelody = 2, defaultAccompaniment = 0;
    settings.tempoIndex = defaultTempo;
    settings.tempo = tempoOptions[defaultTempo].value;
    settings.tonicIndex = defaultTonic;
    settings.tonicPosition = tonicOptions[defaultTonic].value;
    settings.modeIndex = defaultMode;
    settings.mode = modeOptions[defaultMode].value;
    settings.styleIndex = defaultStyle;
    settings.style = styleOptions[defaultStyle].value;
    settings.melodyIndex = defaultMelody;
    settings.melodyProgram = melodyOptions[defaultMelody].value;
    settings.accompanimentIndex = defaultAccompaniment;
    settings.accompanimentProgram = accompanimentOptions[defaultAccompaniment].value;
}
