// The Settings record, its option tables and its defaults.
#include <gtest/gtest.h>

#include <set>

#include "sequencer/sequencer.h"
#include "shell/shell_testing.h"

namespace {

// Checks that the global settings and the option tables agree. A setting is stored twice, as an
// index into its table and as the value found there, and a Pair ties the two to that table so one
// loop can compare them all. The remaining tests pin the tables themselves: their order, their
// values and the dialog control ids. The settings are shared by the whole program, so a test that
// reads them calls initSettings first.
struct Pair {
    const char* name;
    const std::int32_t* index;
    const std::int32_t* value;
    std::span<const Option> options;
};

// The rows hold addresses of the global's fields, not copies, so they show whatever initSettings
// wrote last. A new setting needs a row here and a larger array size, or its index and value go
// unchecked.
const std::array<Pair, 6> pairs = {{
    {"tempo", &settings.tempoIndex, &settings.tempo, tempoOptions},
    {"tonic", &settings.tonicIndex, &settings.tonicPosition, tonicOptions},
    {"mode", &settings.modeIndex, &settings.mode, modeOptions},
    {"style", &settings.styleIndex, &settings.style, styleOptions},
    {"melody", &settings.melodyIndex, &settings.melodyProgram, melodyOptions},
    {"accompaniment", &settings.accompanimentIndex, &settings.accompanimentProgram,
     accompanimentOptions},
}};

TEST(Settings, DefaultsAfterStart)
{
    // The record is emptied first, so values left by an earlier test cannot pass for defaults.
    settings = Settings{};
    initSettings();
    // Index and value are two views of one row: tempo row 5 is 100, and melody row 2 is the flute,
    // program 73.
    EXPECT_EQ(settings.tempoIndex, 5);
    EXPECT_EQ(settings.tempo, 100);
    EXPECT_EQ(settings.tonicIndex, 0);
    EXPECT_EQ(settings.tonicPosition, 0);
    EXPECT_EQ(settings.modeIndex, 0);
    EXPECT_EQ(settings.mode, 0);
    EXPECT_EQ(settings.styleIndex, 1);
    EXPECT_EQ(settings.style, 1);
    EXPECT_EQ(settings.melodyIndex, 2);
    EXPECT_EQ(settings.melodyProgram, 73);
    EXPECT_EQ(settings.accompanimentIndex, 0);
    EXPECT_EQ(settings.accompanimentProgram, 0);
}

TEST(Settings, EveryValueIsTheValueOfTheOptionAtItsIndex)
{
    initSettings();
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.name);
        // Both bounds are asserted before the index is used, since a bad one would read outside
        // the table.
        ASSERT_GE(*pair.index, 0);
        ASSERT_LT(static_cast<std::size_t>(*pair.index), pair.options.size());
        EXPECT_EQ(*pair.value, pair.options[static_cast<std::size_t>(*pair.index)].value);
    }
}

TEST(Settings, InstrumentProgramsAreLookedUpByName)
{
    initSettings();
    struct Case {
        const Option& option;
        std::int32_t controlId;
        const char* instrument;
        std::int32_t program;
    } cases[] = {
        {melodyOptions[0], 1002, "acousticgrandpiano", 0},
        {melodyOptions[1], 1004, "nylonstringguitar", 24},
        {melodyOptions[2], 1003, "flute", 73},
        {melodyOptions[3], 1007, "clarinet", 71},
        {accompanimentOptions[0], 1005, "acousticgrandpiano", 0},
        {accompanimentOptions[1], 1006, "nylonstringguitar", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument);
        EXPECT_EQ(c.option.controlId, c.controlId);
        // The value is compared with the lookup and then with a written number, so a mistake
        // shared by table and lookup still shows.
        EXPECT_EQ(c.option.value, programForInstrument(c.instrument));
        EXPECT_EQ(c.option.value, c.program);
    }
}

// The Key dialog's third column runs 1035..1038 top to bottom while the
// table, ordered by tonic position, runs from F (1038) to Ab (1035).
TEST(Settings, TonicsAreOrderedByPositionNotByControl)
{
    // Positions count up from 0 to 7, then down from -1 to -7, so row 8 is -1 with control 1038
    // and row 11 is -4 with 1035.
    const std::array<std::int32_t, 15> positions = {0, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7};
    const std::array<std::int32_t, 15> controls = {1024, 1025, 1026, 1027, 1031, 1032, 1033, 1034,
                                                   1038, 1037, 1036, 1035, 1039, 1040, 1041};
    for (std::size_t i = 0; i < tonicOptions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tonicOptions[i].value, positions[i]);
        EXPECT_EQ(tonicOptions[i].controlId, controls[i]);
    }
}

TEST(Settings, TempoStyleAndModeTables)
{
    const std::array<std::int32_t, 10> tempi = {30, 40, 50, 60, 80, 100, 120, 150, 160, 200};
    for (std::size_t i = 0; i < tempoOptions.size(); ++i) {
        SCOPED_TRACE(i);
        // Tempo ids follow the row without gaps: row 5, tempo 100, is 1010, and row 9, tempo 200,
        // is 1014.
        EXPECT_EQ(tempoOptions[i].controlId, static_cast<std::int32_t>(1005 + i));
        EXPECT_EQ(tempoOptions[i].value, tempi[i]);
    }
    const std::array<std::int32_t, 3> styleControls = {1001, 1003, 1004};
    for (std::size_t i = 0; i < styleOptions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(styleOptions[i].controlId, styleControls[i]);
        // A style's value is its row number, while its control id is not: the ids skip 1002.
        EXPECT_EQ(styleOptions[i].value, static_cast<std::int32_t>(i));
    }
    EXPECT_EQ(modeOptions[0].controlId, 1028);
    EXPECT_EQ(modeOptions[0].value, 0);
    EXPECT_EQ(modeOptions[1].controlId, 1029);
    EXPECT_EQ(modeOptions[1].value, 1);
}

// Within one dialog a control id names one button: the Voices dialog uses
// 1005 only for the accompaniment's Piano, never again for the melody.
TEST(Settings, ControlIdsAreUniqueWithinEachDialog)
{
    initSettings();
    // The set drops repeated ids while the counter does not, so one duplicate makes the two
    // differ. Six voices with 1005 used twice would give 5 against 6.
    auto unique = [](std::initializer_list<std::span<const Option>> groups) {
        std::set<std::int32_t> seen;
        std::size_t count = 0;
        for (auto group : groups)
            for (const Option& option : group) {
                seen.insert(option.controlId);
                ++count;
            }
        return seen.size() == count;
    };
    // Tables shown in the same dialog are checked together: the mode ids 1028 and 1029 lie in the
    // gap between the tonics' 1027 and 1031. Ids may repeat across dialogs, as 1005 does for tempo
    // and voices.
    EXPECT_TRUE(unique({tonicOptions, modeOptions}));
    EXPECT_TRUE(unique({melodyOptions, accompanimentOptions}));
    EXPECT_TRUE(unique({tempoOptions}));
    EXPECT_TRUE(unique({styleOptions}));
}

}  // namespace
