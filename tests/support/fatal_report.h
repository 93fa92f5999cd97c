// For fatal paths tested in a child process. The child answers the error box
// with OK as a user would, after writing what the box showed to the error
// output; the parent checks that and the exit status 0.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "platform/ui/ui_testing.h"
#include "shell/shell.h"
#include "tests/support/modal_answer.h"

// The report goes to the program's error box, which the child answers.
inline void answerTheErrorBox()
{
    startQtApplication();
    setErrorReporter(reportInErrorBox);
    whenModalOpens([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr || box->button(QMessageBox::Ok) == nullptr) return;
        const bool onlyOk = box->standardButtons() == QMessageBox::StandardButtons(QMessageBox::Ok);
        std::fprintf(stderr, "[box \"%s\" \"%s\" %s%s]\n", box->windowTitle().toLocal8Bit().constData(),
                     box->text().toLocal8Bit().constData(), box->icon() == QMessageBox::Critical ? "error" : "other",
                     onlyOk ? " ok" : "");
        std::fflush(stderr);
        box->button(QMessageBox::Ok)->click();
    });
}

// The child's error box was captioned "Velorin", had the error icon and
// only OK, and held exactly this text.
inline testing::Matcher<const std::string&> showedErrorBox(const std::string& text)
{
    return testing::HasSubstr("[box \"Velorin\" \"" + text + "\" error ok]");
}

// A death test's child runs in a freshly started copy of the test program,
// so that a Qt application of the parent is never forked.
inline void runDeathTestsInAFreshProcess() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// The statement must show the error box with the matcher's output and end
// the process with exit status 0.
#define EXPECT_FATAL_REPORT_THAT(statement, matcher)                                              \
    do {                                                                                          \
        runDeathTestsInAFreshProcess();                                                           \
        EXPECT_EXIT(                                                                              \
            {                                                                                     \
                answerTheErrorBox();                                                              \
                statement;                                                                        \
            },                                                                                    \
            ::testing::ExitedWithCode(0), matcher);                                               \
    } while (0)

// The statement must show exactly this text in the error box and end the
// process with exit status 0.
#define EXPECT_FATAL_REPORT(statement, text) EXPECT_FATAL_REPORT_THAT(statement, showedErrorBox(text))
