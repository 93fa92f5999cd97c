// randomBelow, pickOne, reportError and the generator behind them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "compose/compose.h"
#include "core/core_testing.h"
#include "core/core.h"
#include "shell/shell.h"
#include "tests/support/fatal_report.h"
#include "tests/support/scripted_draws.h"

namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// randomBelow(n) for generator value r.
std::int32_t drawWith(std::int32_t r, std::int32_t n)
{
    // The script holds a pointer to the parameter r, so it is withdrawn before this function
    // returns and r goes out of scope.
    scriptGeneratorForTest(&r, 1);
    const std::int32_t result = randomBelow(n);
    scriptGeneratorForTest(nullptr, 0);
    return result;
}

TEST(RandomBelow, OneIsZeroForEveryGeneratorValue)
{
    for (std::int32_t r = 0; r < 32768; ++r) ASSERT_EQ(drawWith(r, 1), 0) << "r " << r;
}

TEST(RandomBelow, EveryValueTakesTheRunThatTheFormulaGivesIt)
{
    // The list covers both ends: 32768 makes the result equal r itself, and 65535 gives products
    // up to 2147385345, which still fit a signed 32-bit integer.
    for (std::int32_t n : {2, 3, 7, 20, 1000, 32768, 65535}) {
        SCOPED_TRACE(n);
        for (std::int32_t r = 0; r < 32768; ++r) {
            const std::int32_t k = drawWith(r, n);
            // k <= n * r / 32768 < k + 1, in exact arithmetic
            const std::int64_t scaled = static_cast<std::int64_t>(n) * r;
            // Together the two assertions pin k to the rounded-down quotient. For n = 20, r = 1638
            // scales to 32760 and must give 0, while r = 1639 scales to 32780 and must give 1.
            // Multiplying k instead of dividing keeps the test from repeating the rounding it
            // checks.
            ASSERT_LE(static_cast<std::int64_t>(k) * 32768, scaled) << "r " << r;
            ASSERT_LT(scaled, static_cast<std::int64_t>(k + 1) * 32768) << "r " << r;
        }
    }
}

TEST(RandomBelow, TwentySplitsTheValuesIntoRunsOfEqualShare)
{
    std::array<std::int32_t, 20> runLength{};
    std::int32_t previous = 0;
    for (std::int32_t r = 0; r < 32768; ++r) {
        const std::int32_t k = drawWith(r, 20);
        // As previous starts at 0, this also stops a negative result before it is used as an
        // index.
        ASSERT_GE(k, previous) << "results rise with r";
        previous = k;
        ++runLength[k];
    }
    EXPECT_EQ(drawWith(0, 20), 0);
    EXPECT_EQ(drawWith(32767, 20), 19);
    for (std::int32_t k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        // Integer division gives 1638 here. Twenty runs of 1638 cover 32760 values, and the 8 left
        // over lengthen eight of the runs to 1639.
        EXPECT_GE(runLength[k], 32768 / 20);
        EXPECT_LE(runLength[k], 32768 / 20 + 1);
    }
}

TEST(RandomBelow, EachCallTakesExactlyOneGeneratorValue)
{
    fixSeedSeconds(1234);
    seedGenerator();
    // Earlier tests in the same process may have drawn values, so the count is read first and only
    // differences are compared.
    const std::int64_t before = generatorValuesTaken();
    // Starting at 1 keeps the guard quiet, and it also shows that a call with one possible answer
    // still uses up a value.
    for (std::int32_t n = 1; n <= 50; ++n) randomBelow(n);
    EXPECT_EQ(generatorValuesTaken() - before, 50);
    // The final -1 ends the list and is not a choice.
    pickOne(1, 2, 3, -1);
    EXPECT_EQ(generatorValuesTaken() - before, 51);
    // The fixed second is state shared by the whole program; left in place, it would decide the
    // seeds of later tests.
    useClockForSeed();
}

// Whatever value is drawn, the product is 0, and 0 is not below 0, so no script is needed.
TEST(RandomBelow, ZeroIsFatal) { EXPECT_FATAL_REPORT(randomBelow(0), "Error: 4000"); }

TEST(RandomBelow, NegativeIsFatal)
{
    const std::int32_t r = 0;  // the value that would give 0 for any n
    // The inner parentheses make the comma expression a single macro argument. The script is set
    // inside it, just before the call that draws from it.
    EXPECT_FATAL_REPORT((scriptGeneratorForTest(&r, 1), randomBelow(-5)), "Error: 4000");
}

TEST(RandomBelow, AProductBeyondThirtyTwoBitsFailsTheGuard)
{
    // 100000 x 30000 wraps to a negative 32-bit product.
    const std::int32_t r = 30000;
    // 3000000000 becomes -1294967296 after wrapping, and dividing by 32768 gives about -39519,
    // which lies outside the range asked for.
    EXPECT_FATAL_REPORT((scriptGeneratorForTest(&r, 1), randomBelow(100000)), "Error: 4000");
}

TEST(PickOne, ThreeValuesTakeThreeRisingRunsOfTheGeneratorValues)
{
    std::array<std::int32_t, 3> runLength{};
    std::int32_t previous = 60;
    for (std::int32_t r = 0; r < 32768; ++r) {
        // A new one-value script at each turn makes r the value that pickOne draws.
        scriptGeneratorForTest(&r, 1);
        const std::int32_t value = pickOne(60, 64, 67, -1);
        ASSERT_TRUE(value == 60 || value == 64 || value == 67) << value;
        ASSERT_GE(value, previous) << "the lowest run gives 60, the highest 67";
        previous = value;
        ++runLength[value == 60 ? 0 : value == 64 ? 1 : 2];
    }
    scriptGeneratorForTest(nullptr, 0);
    for (std::int32_t length : runLength) {
        // A third of 32768 is 10922.67, so two of the runs hold 10923 values and one holds 10922.
        EXPECT_GE(length, 10922);
        EXPECT_LE(length, 10923);
    }
}

TEST(PickOne, NineteenValuesAreAllReachable)
{
    std::array<bool, 19> seen{};
    for (std::int32_t k = 0; k < 19; ++k) {
        // The pair is the wanted result and the range it is drawn from. The object needs a name,
        // because an unnamed temporary would be destroyed at the end of this statement, before
        // pickOne draws.
        const ScriptedDraws draws{{k, 19}};
        const std::int32_t value =
            pickOne(100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, -1);
        // Both bounds are assertions that end the test, since value - 100 indexes the nineteen
        // flags below.
        ASSERT_GE(value, 100);
        ASSERT_LE(value, 118);
        EXPECT_EQ(value, 100 + k);
        seen[value - 100] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
}

// With nothing before the terminator there are no values to choose from, and the report reads the
// same as for randomBelow(0).
TEST(PickOne, AnEmptyListIsFatal) { EXPECT_FATAL_REPORT(pickOne(-1), "Error: 4000"); }

TEST(Generator, YieldsFifteenBitValuesThatSpreadOverTheRange)
{
    fixSeedSeconds(42);
    seedGenerator();
    std::array<std::int32_t, 16> buckets{};
    for (int i = 0; i < 32768; ++i) {
        const std::int32_t r = nextGeneratorValue();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        ++buckets[r / 2048];
    }
    // Each bucket spans 2048 values and expects 2048 hits with a standard deviation near 44, so
    // these limits lie about eight deviations away. The fixed seed makes the counts repeatable.
    for (std::int32_t count : buckets) {
        EXPECT_GT(count, 1700);
        EXPECT_LT(count, 2400);
    }
    useClockForSeed();
}

TEST(Generator, TheSameSecondGivesTheSameSequenceAndTheNextSecondAnother)
{
    std::array<std::int32_t, 64> first{};
    std::array<std::int32_t, 64> again{};
    std::array<std::int32_t, 64> next{};
    fixSeedSeconds(1700000000);
    seedGenerator();
    for (std::int32_t& r : first) r = nextGeneratorValue();
    // Seeding again without changing the second must restart the sequence, not continue it.
    seedGenerator();
    for (std::int32_t& r : again) r = nextGeneratorValue();
    fixSeedSeconds(1700000001);
    seedGenerator();
    for (std::int32_t& r : next) r = nextGeneratorValue();
    useClockForSeed();
    EXPECT_EQ(first, again);
    EXPECT_NE(first, next);
}

TEST(Generator, TheClockSeedsWithTheCurrentSecond)
{
    // Two seeds from the clock within the same second draw alike; retried
    // across a second boundary.
    for (int attempt = 0; attempt < 3; ++attempt) {
        useClockForSeed();
        // The second is read before the first seeding, so that a change at any later point shows
        // in the comparison below.
        const std::time_t start = std::time(nullptr);
        seedGenerator();
        const std::int32_t a = nextGeneratorValue();
        seedGenerator();
        const std::int32_t b = nextGeneratorValue();
        // Equal a and b prove only that the seed is steady within a second. Fixing the seed to
        // start and drawing c ties it to the value of the clock.
        fixSeedSeconds(static_cast<long long>(start));
        seedGenerator();
        const std::int32_t c = nextGeneratorValue();
        useClockForSeed();
        // If the second changed on the way, the three draws may come from different seeds, so the
        // attempt is dropped instead of judged.
        if (std::time(nullptr) != start) continue;
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, c);
        return;
    }
    FAIL() << "the clock kept changing second";
}

TEST(ReportError, NotFatalShowsAnErrorBoxAndReturnsOnceItIsDismissed)
{
    ASSERT_TRUE(startQtApplication());
    setErrorReporter(reportInErrorBox);
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The callback must be in place before reportError, which does not return while the box is
    // open. It captures the locals by reference and copies the box's properties before the click
    // closes it.
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // This assertion leaves the lambda only, not the test.
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    reportError("Error: test 1", 0);
    EXPECT_EQ(caption.toStdString(), "Velorin");
    EXPECT_EQ(text.toStdString(), "Error: test 1");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(ReportError, FatalEndsWithStatusZeroKeepingWhatWasWritten)
{
    // The last fputs can run only if reportError returns, so its missing text proves that it did
    // not.
    EXPECT_FATAL_REPORT_THAT((std::fputs("written before\n", stderr), reportError("Error: test 2", 1),
                              std::fputs("never reached\n", stderr)),
                             AllOf(HasSubstr("written before\n"), showedErrorBox("Error: test 2"),
                                   Not(HasSubstr("never reached"))));
}

TEST(ReportError, FatalRunsNoExitHandlers)
{
    // A handler registered with atexit runs on std::exit and on return from main, so its silence
    // shows that the process ends by neither.
    EXPECT_FATAL_REPORT_THAT(
        (std::atexit([] { std::fputs("exit handler ran\n", stderr); }), reportError("Error: test 3", 1)),
        AllOf(showedErrorBox("Error: test 3"), Not(HasSubstr("exit handler ran"))));
}

TEST(ReportError, FormattedMessagesGoThroughTheSharedBuffer)
{
    EXPECT_EQ(messageBuffer.size(), 128U);
    EXPECT_FATAL_REPORT((std::snprintf(messageBuffer.data(), messageBuffer.size(), "Error 3002 %d\n", 1152),
                         reportError(messageBuffer.data(), 1)),
                        "Error 3002 1152\n");
}

// Without the program's box (the tools, an engine without a window system)
// a report is one line on stderr.
TEST(ReportError, WithoutAReporterNotFatalIsOneLineOnStandardErrorAndReturns)
{
    setErrorReporter(nullptr);
    // One message lacks a newline and the other brings its own; both must come out with exactly
    // one.
    for (const char* message : {"Error: test 4", "error instrument name x\n"}) {
        SCOPED_TRACE(message);
        testing::internal::CaptureStderr();
        reportError(message, 0);
        const std::string written = testing::internal::GetCapturedStderr();
        // For the first message find returns npos and substr keeps the whole text; the second is
        // cut at its newline before one is added back.
        EXPECT_EQ(written, std::string(message).substr(0, std::string(message).find('\n')) + "\n");
    }
}

TEST(ReportError, WithoutAReporterFatalEndsWithStatusOneKeepingWhatWasWritten)
{
    runDeathTestsInAFreshProcess();
    // The block runs in a child process, so the reporter and the exit handler set there do not
    // reach later tests.
    EXPECT_EXIT(
        {
            setErrorReporter(nullptr);
            std::atexit([] { std::fputs("exit handler ran\n", stderr); });
            std::fputs("written before\n", stderr);
            reportError("Error: test 5", 1);
            std::fputs("never reached\n", stderr);
        },
        testing::ExitedWithCode(1),
        AllOf(HasSubstr("written before\nError: test 5\n"), Not(HasSubstr("never reached")),
              Not(HasSubstr("exit handler ran"))));
}

// A reporter that returns from a fatal report does not make it return.
TEST(ReportError, AFatalReportNeverReturnsEvenWhenTheReporterDoes)
{
    runDeathTestsInAFreshProcess();
    // This reporter only prints and comes back, so ending the process is left to reportError, with
    // the same status 1 as when no reporter is set.
    EXPECT_EXIT(
        {
            setErrorReporter([](const char* message, std::int32_t) { std::fprintf(stderr, "[shown %s]\n", message); });
            reportError("Error: test 6", 1);
            std::fputs("never reached\n", stderr);
        },
        testing::ExitedWithCode(1), AllOf(HasSubstr("[shown Error: test 6]\n"), Not(HasSubstr("never reached"))));
}

}  // namespace
