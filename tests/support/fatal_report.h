// For fatal paths tested in a child process: the error box is answered with
// OK as a user would, so the report goes on to end the process.
#pragma once

#include <gtest/gtest.h>

#include "platform/qt_application.h"
#include "tests/support/modal_answer.h"

inline void answerTheErrorBox()
{
    startQtApplication();
    pressOkOnNextMessageBox();
}

// A death test's child runs in a freshly started copy of the test program,
// so that a Qt application of the parent is never forked.
inline void runDeathTestsInAFreshProcess() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

// The statement must end the process with exit status 0 after showing the
// message (a matcher or a regular expression of the error output).
#define EXPECT_FATAL_REPORT(statement, message)                                                   \
    do {                                                                                          \
        runDeathTestsInAFreshProcess();                                                           \
        EXPECT_EXIT(                                                                              \
            {                                                                                     \
                answerTheErrorBox();                                                              \
                statement;                                                                        \
            },                                                                                    \
            ::testing::ExitedWithCode(0), message);                                               \
    } while (0)
