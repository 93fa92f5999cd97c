/*
 * Checks programForInstrument against the instrumentNames table: each of the 128 names must give
 * back its own index, and a few fixed pairs pin names to numbers, so that moving one of those
 * fails although the round trip would still hold. A failing lookup ends the process, so those
 * cases are death tests: a child process starts Qt, answers the message box and is judged by its
 * exit status and its stderr text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ui/ui_testing.h"
#include "sequencer/sequencer.h"
#include "tests/support/modal_answer.h"

namespace {

TEST(Instruments, EveryNameGivesItsPosition)
{
    for (int program = 0; program < 128; ++program) {
        SCOPED_TRACE(instrumentNames[program]);
        EXPECT_EQ(programForInstrument(instrumentNames[program]), program);
    }
}

TEST(Instruments, NamesAreDistinctLowercaseAndShort)
{
    for (int i = 0; i < 128; ++i) {
        SCOPED_TRACE(instrumentNames[i]);
        const std::size_t length = std::strlen(instrumentNames[i]);
        EXPECT_GE(length, 1u);
        EXPECT_LE(length, 19u);
        for (const char* c = instrumentNames[i]; *c != '\0'; ++c) {
            EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) << *c;
        }
        // Only earlier names are compared, which covers each pair once.
        for (int j = 0; j < i; ++j) EXPECT_STRNE(instrumentNames[i], instrumentNames[j]);
    }
}

TEST(Instruments, TheSettingsNamesAndTheOddSpellings)
{
    const struct {
        const char* name;
        int program;
    } cases[] = {
        {"acousticgrandpiano", 0}, {"nylonstringguitar", 24}, {"clarinet", 71}, {"flute", 73},
        {"gunshot", 127},          {"accordian", 21},         {"tangoaccordian", 23}, {"panflute", 75},
        {"reversecymbol", 119},    {"fifthsawwave", 86},      {"melodictom1", 117},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(programForInstrument(c.name), c.program);
    }
}

// In the child: Qt started and the box answered, as a user would, before the
// name is looked up; the report ends the process with status 0.
void lookUpAnsweringTheBox(const char* name)
{
    startQtApplication();
    pressOkOnNextMessageBox();
    programForInstrument(name);
    std::exit(1);  // a lookup that returned would fail the test
}

TEST(InstrumentsDeathTest, NameNotInTheTableIsFatal)
{
    // The threadsafe style runs the test binary afresh for the child instead of carrying on from a
    // bare fork, so Qt starts in a new process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Near misses: another spelling than the table's "accordian", a capital, the tail of
    // "acousticgrandpiano", a trailing space and an empty name. The match has to be exact.
    const char* names[] = {"accordion", "Flute", "piano", "flute ", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string message = std::string("error instrument name ") + name + "\n";
        EXPECT_EXIT(lookUpAnsweringTheBox(name), testing::ExitedWithCode(0), message);
    }
}

// The message buffer holds 128 characters: a longer name is cut, never
// written past the buffer.
TEST(InstrumentsDeathTest, OverlongNameIsCutToTheBuffer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string name(300, 'x');
    // The fixed text takes 22 characters and the terminator one, so 128 - 1 - 22 = 105 of the 300
    // x's remain. The newline expected right after them rules out a longer run.
    const std::string shown = "error instrument name " + std::string(127 - 22, 'x');
    EXPECT_EXIT(lookUpAnsweringTheBox(name.c_str()), testing::ExitedWithCode(0), shown + "\n");
}

TEST(InstrumentsDeathTest, NullNameIsReportedLikeAnEmptyOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lookUpAnsweringTheBox(nullptr), testing::ExitedWithCode(0), "error instrument name \n");
}

}  // namespace
