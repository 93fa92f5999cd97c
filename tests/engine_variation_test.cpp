// The melodic variation operators and the three variation tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "compose/compose_testing.h"
#include "tests/support/fatal_report.h"
#include "tests/support/scripted_draws.h"

namespace {

// Gives tests a pair that compares by value, so whole note lists can be checked in one
// expectation.
struct Note {
    std::int32_t pitch;
    std::int32_t duration;
    bool operator==(const Note&) const = default;
};

// The beat pitches are passed separately, because once a measure has been split or merged they no
// longer follow from its notes. The list may hold at most eight notes, the slots of a measure.
Measure measureOf(std::vector<Note> notes, std::array<std::int32_t, 4> beatPitches)
{
    Measure measure{};
    measure.noteCount = static_cast<std::int32_t>(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) measure.notes[i] = MeasureNote{notes[i].pitch, notes[i].duration};
    measure.beatPitches = beatPitches;
    // A fixed pattern with differing neighbours, so that an operator that disturbed the degrees
    // would be noticed.
    measure.chordDegrees = {1, 4, 5, 1};
    return measure;
}

Measure quarters(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
    return measureOf({{a, 384}, {b, 384}, {c, 384}, {d, 384}}, {a, b, c, d});
}

// Stops at the count, so pairs left behind in later slots do not affect a comparison.
std::vector<Note> notesOf(const Measure& measure)
{
    std::vector<Note> notes;
    for (std::int32_t i = 0; i < measure.noteCount; ++i) notes.push_back({measure.notes[i].pitch, measure.notes[i].duration});
    return notes;
}

using Operator = void (*)(Measure&, std::int32_t);

TEST(Split, NoteOneOfFourQuartersByEachOperator)
{
    struct Case {
        const char* name;
        Operator op;
        // All three operators start from 64: repeating keeps it, one scale step leads to 65 and
        // two lead to 67.
        std::int32_t secondEighth;
    } cases[] = {{"splitRepeat", splitRepeat, 64}, {"splitStepUp", splitStepUp, 65}, {"splitSkipUp", splitSkipUp, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure measure = quarters(62, 64, 65, 67);
        c.op(measure, 1);
        EXPECT_EQ(notesOf(measure),
                  (std::vector<Note>{{62, 384}, {64, 192}, {c.secondEighth, 192}, {65, 384}, {67, 384}}));
        // Splitting adds a note but no beat, so the four beat pitches and chord degrees must come
        // through unchanged.
        EXPECT_EQ(measure.beatPitches, (std::array<std::int32_t, 4>{62, 64, 65, 67}));
        EXPECT_EQ(measure.chordDegrees, (std::array<std::int32_t, 4>{1, 4, 5, 1}));
        EXPECT_EQ(measureLength(measure), 1536);
    }
}

TEST(Split, SecondEighthAtTheEdgesOfTheScale)
{
    struct Case {
        const char* name;
        Operator op;
        std::int32_t pitch;
        std::int32_t secondEighth;
    } cases[] = {
        {"step 60", splitStepUp, 60, 60}, {"step 62", splitStepUp, 62, 64}, {"step 77", splitStepUp, 77, 79},
        {"step 79", splitStepUp, 79, 79}, {"skip 60", splitSkipUp, 60, 60}, {"skip 62", splitSkipUp, 62, 65},
        {"skip 74", splitSkipUp, 74, 77}, {"skip 76", splitSkipUp, 76, 79}, {"skip 77", splitSkipUp, 77, 77},
        {"skip 79", splitSkipUp, 79, 79}, {"step 61", splitStepUp, 61, 61}, {"repeat 79", splitRepeat, 79, 79},
        // A rest has no step: all three make two eighth rests, so that
        // nothing but rests and scale pitches reach the minor mapping.
        {"step rest", splitStepUp, 0, 0}, {"skip rest", splitSkipUp, 0, 0}, {"repeat rest", splitRepeat, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The note after the split one is 62, never a rest, so no row is turned away for its
        // neighbour. With 60 at the bottom, or fewer scale pitches above than the operator needs,
        // the pitch is repeated: a skip from 76 reaches 79, one from 77 stays.
        Measure measure = quarters(c.pitch, 62, 64, 65);
        c.op(measure, 0);
        EXPECT_EQ(notesOf(measure), (std::vector<Note>{{c.pitch, 192}, {c.secondEighth, 192}, {62, 384}, {64, 384}, {65, 384}}));
    }
}

TEST(Split, RefusedPreconditionsChangeNothing)
{
    // The rows cover the reasons for leaving a measure alone. Eight notes fill 1536 ticks only as
    // eighths in this model, so the full measure has no quarter to split either.
    struct Case {
        const char* name;
        Measure measure;
        std::int32_t k;
    } cases[] = {
        {"next note a rest", quarters(62, 64, 65, 0), 2},
        {"an eighth", measureOf({{62, 192}, {64, 192}, {64, 384}, {65, 768}}, {62, 64, 65, 65}), 0},
        {"a half note", measureOf({{62, 768}, {65, 384}, {67, 384}}, {62, 62, 65, 67}), 0},
        {"k beyond the notes", measureOf({{62, 768}, {65, 384}, {67, 384}}, {62, 62, 65, 67}), 3},
        {"k negative", quarters(62, 64, 65, 67), -1},
        {"eight notes already",
         measureOf({{62, 192}, {62, 192}, {64, 192}, {64, 192}, {65, 192}, {65, 192}, {67, 192}, {67, 192}},
                   {62, 64, 65, 67}),
         0},
    };
    for (const Case& c : cases) {
        for (Operator op : {splitRepeat, splitStepUp, splitSkipUp}) {
            SCOPED_TRACE(c.name);
            // The operator works on a copy, so c.measure stays available as the expected value for
            // all three operators.
            Measure measure = c.measure;
            op(measure, c.k);
            EXPECT_EQ(notesOf(measure), notesOf(c.measure));
            EXPECT_EQ(measure.beatPitches, c.measure.beatPitches);
        }
    }
}

TEST(Split, TheLastNoteIsNotHeldBackByAnythingAfterIt)
{
    // The slot after the last note is zeroed and would look like a rest if it were read. The split
    // must go ahead all the same, so the count has to be tested before the neighbour.
    Measure measure = quarters(62, 64, 65, 67);
    splitStepUp(measure, 3);
    EXPECT_EQ(notesOf(measure), (std::vector<Note>{{62, 384}, {64, 384}, {65, 384}, {67, 192}, {69, 192}}));
}

TEST(Split, AfterARepeatSplitOfNoteOneNoteTwoIsTheSecondEighth)
{
    Measure measure = quarters(62, 64, 65, 67);
    splitRepeat(measure, 1);
    // The list is now 62, 64, 64, 65, 67, with eighths at 1 and 2. Index 2 no longer means the
    // third quarter, so both calls below meet an eighth and do nothing. A second variation draw
    // can be lost in this way.
    const std::vector<Note> once = notesOf(measure);
    splitStepUp(measure, 2);
    mergeToHalf(measure, 2);
    EXPECT_EQ(notesOf(measure), once);
}

TEST(Split, AMeasureThatDoesNotLastAMeasureIsFatal)
{
    // Three quarters: the sum after the split is still 1152.
    EXPECT_FATAL_REPORT(
        {
            Measure measure = measureOf({{62, 384}, {64, 384}, {65, 384}}, {62, 64, 65, 65});
            splitRepeat(measure, 0);
        },
        "Error: 3005");
    EXPECT_FATAL_REPORT(
        {
            Measure measure = measureOf({{62, 384}, {64, 384}, {65, 384}}, {62, 64, 65, 65});
            splitStepUp(measure, 0);
        },
        "Error: 3006");
    // The step and skip operators share error 3006, while the repeat has 3005. Note 1 is a quarter
    // followed by a sounding note, so the split is carried out and the length check is reached.
    EXPECT_FATAL_REPORT(
        {
            Measure measure = measureOf({{62, 384}, {64, 384}, {65, 384}}, {62, 64, 65, 65});
            splitSkipUp(measure, 1);
        },
        "Error: 3006");
}

TEST(Merge, TwoQuartersBecomeAHalfNoteOnTheBeatOfTheFirst)
{
    struct Case {
        Measure measure;
        std::int32_t k;
        std::vector<Note> notes;
        // The beat covered by the second quarter takes the pitch of the beat before it. In the
        // rest rows this is still 64, so a beat pitch does not turn to 0 when its note is silent.
        std::array<std::int32_t, 4> beatPitches;
    } cases[] = {
        {quarters(62, 64, 65, 67), 1, {{62, 384}, {64, 768}, {67, 384}}, {62, 64, 64, 67}},
        {quarters(62, 64, 65, 67), 2, {{62, 384}, {64, 384}, {65, 768}}, {62, 64, 65, 65}},
        {quarters(62, 64, 65, 67), 0, {{62, 768}, {65, 384}, {67, 384}}, {62, 62, 65, 67}},
        // a rest lengthened into a half rest on beats 1 and 2
        {measureOf({{62, 384}, {0, 384}, {65, 384}, {67, 384}}, {62, 64, 65, 67}), 1, {{62, 384}, {0, 768}, {67, 384}},
         {62, 64, 64, 67}},
        // a rest absorbed by the note before it
        {measureOf({{62, 384}, {64, 384}, {0, 384}, {67, 384}}, {62, 64, 65, 67}), 1, {{62, 384}, {64, 768}, {67, 384}},
         {62, 64, 64, 67}},
        // after a split: the quarters keep their beats
        {measureOf({{62, 192}, {64, 192}, {64, 384}, {65, 384}, {67, 384}}, {62, 64, 65, 67}), 2,
         {{62, 192}, {64, 192}, {64, 768}, {67, 384}}, {62, 64, 64, 67}},
    };
    // These cases have no names, so the trace shows their position in the table.
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        Measure measure = c.measure;
        mergeToHalf(measure, c.k);
        EXPECT_EQ(notesOf(measure), c.notes);
        EXPECT_EQ(measure.beatPitches, c.beatPitches);
    }
}

TEST(Merge, RefusedPreconditionsChangeNothing)
{
    // Each measure lasts 1536 ticks, so the length check cannot fire and what is tested is the
    // refusal alone. A merge needs two neighbouring quarters: a half note, an eighth or the end of
    // the measure in either place stops it.
    struct Case {
        const char* name;
        Measure measure;
        std::int32_t k;
    } cases[] = {
        {"no note 3", measureOf({{62, 384}, {64, 768}, {67, 384}}, {62, 64, 64, 67}), 2},
        {"note k a half note", measureOf({{62, 384}, {64, 768}, {67, 384}}, {62, 64, 64, 67}), 1},
        {"note k+1 a half note", measureOf({{62, 384}, {64, 768}, {67, 384}}, {62, 64, 64, 67}), 0},
        {"an eighth", measureOf({{62, 192}, {64, 192}, {64, 384}, {65, 384}, {67, 384}}, {62, 64, 65, 67}), 1},
        {"the last note", quarters(62, 64, 65, 67), 3},
        {"k negative", quarters(62, 64, 65, 67), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure measure = c.measure;
        mergeToHalf(measure, c.k);
        EXPECT_EQ(notesOf(measure), notesOf(c.measure));
        EXPECT_EQ(measure.beatPitches, c.measure.beatPitches);
    }
}

TEST(Merge, AMeasureOfTheWrongLengthIsFatalWithItsSum)
{
    // Two quarters stand ready to be merged, but three of them last 3 x 384 = 1152 ticks, and that
    // sum is part of the message.
    EXPECT_FATAL_REPORT(
        {
            Measure measure = measureOf({{62, 384}, {64, 384}, {65, 384}}, {62, 64, 65, 65});
            mergeToHalf(measure, 0);
        },
        "Error 3002 1152\n");
}

TEST(Merge, AQuarterOffTheBeatIsFatal)
{
    // An eighth pushes the quarters off the beats; note 1 ends at 576.
    EXPECT_FATAL_REPORT(
        {
            Measure measure = measureOf({{62, 192}, {64, 384}, {65, 384}, {67, 384}, {69, 192}}, {62, 64, 65, 67});
            mergeToHalf(measure, 1);
        },
        "Error: 3003");
}

TEST(MakeRest, SilencesAQuarterWhoseNeighbourBeforeIsAQuarter)
{
    struct Case {
        const char* name;
        Measure measure;
        std::int32_t k;
        // Index of the note whose pitch becomes 0; its duration stays, so the measure keeps its
        // length.
        std::int32_t silenced;  // -1: nothing changes
    } cases[] = {
        {"first of four", quarters(62, 64, 65, 67), 0, 0},
        {"last of four", quarters(62, 64, 65, 67), 3, 3},
        {"an eighth", measureOf({{62, 384}, {64, 384}, {65, 192}, {65, 192}, {67, 384}}, {62, 64, 65, 67}), 3, -1},
        {"after an eighth", measureOf({{62, 384}, {64, 384}, {65, 192}, {65, 192}, {67, 384}}, {62, 64, 65, 67}), 4, -1},
        {"a half note", measureOf({{62, 384}, {64, 768}, {67, 384}}, {62, 64, 64, 67}), 1, -1},
        {"after a half note", measureOf({{62, 384}, {64, 768}, {67, 384}}, {62, 64, 64, 67}), 2, -1},
        {"k beyond", quarters(62, 64, 65, 67), 4, -1},
        {"k negative", quarters(62, 64, 65, 67), -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measure measure = c.measure;
        makeRest(measure, c.k);
        // The expected list is the input with at most one pitch changed, which also proves that
        // the other notes and all durations are kept.
        std::vector<Note> expected = notesOf(c.measure);
        if (c.silenced >= 0) expected[c.silenced].pitch = 0;
        EXPECT_EQ(notesOf(measure), expected);
        // A rest silences the melody only; the pitch that the beat's chord is taken from remains.
        EXPECT_EQ(measure.beatPitches, c.measure.beatPitches);
    }
}

TEST(VariationTables, HoldTheirRowsInOrder)
{
    struct Row {
        Operator op;
        std::int32_t k;
    };
    // range is what the draw is made from and limit is the number of rows. Draws from limit
    // upwards change nothing: 13 of 20 for the opening, 10 of 15 for rests and 10 of 20 for the
    // main table.
    struct Case {
        const char* name;
        const VariationTable& table;
        std::int32_t range;
        std::vector<Row> rows;
    } cases[] = {
        {"OpeningVariations", OpeningVariations, 20,
         {{splitRepeat, 1}, {splitRepeat, 2}, {splitStepUp, 1}, {splitStepUp, 2}, {splitStepUp, 0}, {splitSkipUp, 1},
          {splitSkipUp, 2}}},
        {"RestVariations", RestVariations, 15, {{makeRest, 0}, {makeRest, 1}, {makeRest, 2}, {makeRest, 3}, {makeRest, 3}}},
        {"MainVariations", MainVariations, 20,
         {{splitRepeat, 1}, {splitRepeat, 2}, {splitStepUp, 1}, {splitStepUp, 2}, {splitStepUp, 0}, {splitStepUp, 1},
          {splitSkipUp, 1}, {splitSkipUp, 2}, {mergeToHalf, 1}, {mergeToHalf, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table.range, c.range);
        // An assertion, because the loop below indexes the table by the expected rows.
        ASSERT_EQ(c.table.limit, static_cast<std::int32_t>(c.rows.size()));
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            // Row order matters, since the drawn number is the row index. The operators are
            // compared as function pointers.
            EXPECT_EQ(c.table.rows[i].variationOperator, c.rows[i].op);
            EXPECT_EQ(c.table.rows[i].argument, c.rows[i].k);
        }
    }
}

TEST(VariationTables, EachDrawAppliesItsRowOrNothing)
{
    struct Case {
        const char* name;
        const VariationTable& table;
    } cases[] = {{"Opening", OpeningVariations}, {"Rest", RestVariations}, {"Main", MainVariations}};
    for (const Case& c : cases) {
        for (std::int32_t draw = 0; draw < c.table.range; ++draw) {
            SCOPED_TRACE(testing::Message() << c.name << " draw " << draw);
            Measure viaTable = quarters(62, 64, 65, 67);
            Measure direct = viaTable;
            {
                // The braces end the life of the script before the operator is applied by hand
                // below, so the two measures are treated independently.
                const ScriptedDraws draws{{draw, c.table.range}};
                applyVariationTable(c.table, viaTable);
            }
            // Runs the selected row without the table. Past the limit direct stays as it was, so
            // the comparison then demands an untouched measure.
            if (draw < c.table.limit) c.table.rows[draw].variationOperator(direct, c.table.rows[draw].argument);
            EXPECT_EQ(notesOf(viaTable), notesOf(direct));
            EXPECT_EQ(viaTable.beatPitches, direct.beatPitches);
            if (draw >= c.table.limit) {
                EXPECT_EQ(notesOf(viaTable), notesOf(quarters(62, 64, 65, 67)));
            }
        }
    }
}

TEST(VariationTables, RestDrawsThreeAndFourSilenceTheLastQuarter)
{
    // Rows 3 and 4 are both makeRest on note 3, which makes a closing rest twice as likely as one
    // at any other place.
    for (std::int32_t draw : {3, 4}) {
        SCOPED_TRACE(draw);
        Measure measure = quarters(62, 64, 65, 67);
        const ScriptedDraws draws{{draw, 15}};
        applyVariationTable(RestVariations, measure);
        EXPECT_EQ(notesOf(measure), (std::vector<Note>{{62, 384}, {64, 384}, {65, 384}, {0, 384}}));
    }
}

// Every sequence of draws a free measure can meet: a rest draw, then two
// main draws; and every opening draw. The measure always lasts 1536 ticks,
// holds 3 to 6 notes, every 384 and 768 starts on a beat, and every pitch is
// a rest or one of the twelve scale pitches.
TEST(VariationTables, EveryDrawSequenceKeepsAMeasureWhole)
{
    const auto check = [](const Measure& measure) {
        ASSERT_EQ(measureLength(measure), 1536);
        // Three is the least because one merge leaves no second pair of neighbouring quarters. Six
        // is the most because two main draws can each add one note.
        ASSERT_GE(measure.noteCount, 3);
        ASSERT_LE(measure.noteCount, 6);
        // Running onset of the current note in ticks. Eighths may start between beats, but longer
        // notes may not, or a later merge could not find its beat.
        std::int32_t start = 0;
        for (std::int32_t i = 0; i < measure.noteCount; ++i) {
            const MeasureNote note = measure.notes[i];
            ASSERT_TRUE(note.duration == 192 || note.duration == 384 || note.duration == 768);
            if (note.duration != 192) {
                ASSERT_EQ(start % 384, 0);
            }
            ASSERT_TRUE(note.pitch == 0 || (note.pitch >= 60 && note.pitch <= 79));
            start += note.duration;
        }
    };
    // Four pitches, 15 rest draws and 20 x 20 main draws give 24000 measures, few enough to try
    // them all.
    for (std::int32_t first : {62, 64, 65, 67})
        for (std::int32_t rest = 0; rest < 15; ++rest)
            for (std::int32_t a = 0; a < 20; ++a)
                for (std::int32_t b = 0; b < 20; ++b) {
                    SCOPED_TRACE(testing::Message() << first << " " << rest << " " << a << " " << b);
                    Measure measure = quarters(first, 67, 62, first);
                    // Draws are used up in the order written, so they must match the three table
                    // calls below in both order and range.
                    const ScriptedDraws draws{{rest, 15}, {a, 20}, {b, 20}};
                    applyVariationTable(RestVariations, measure);
                    applyVariationTable(MainVariations, measure);
                    applyVariationTable(MainVariations, measure);
                    check(measure);
                    // An assertion inside check returns from the lambda alone. Without this line
                    // one fault could be reported thousands of times.
                    if (testing::Test::HasFatalFailure()) return;
                }
    for (std::int32_t draw = 0; draw < 20; ++draw) {
        // High pitches put the top of the scale to the test: a step from 77 reaches 79, while a
        // skip from 77 and any move from 79 repeat the note.
        Measure measure = quarters(69, 77, 79, 60);
        const ScriptedDraws draws{{draw, 20}};
        applyVariationTable(OpeningVariations, measure);
        check(measure);
    }
}

}  // namespace
