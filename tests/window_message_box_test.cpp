// MessageBoxA where no display can be opened: the text goes to standard
// error and the call returns at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>

#include "platform/ui/user_interface.h"

namespace {

TEST(MessageBoxWithoutDisplay, WritesToStandardErrorAndReturns)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";  // a fresh process, without a Qt application
    EXPECT_EXIT(
        {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            unsetenv("DISPLAY");
            const int result = MessageBoxA(nullptr, "ERROR: timer ID", "Velorin", MB_ICONERROR);
            std::fprintf(stderr, "returned %d\n", result);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "ERROR: timer ID\nreturned 1");
}

TEST(MessageBoxWithoutApplication, FromAnotherThreadStaysOnStandardError)
{
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(
        {
            int result = 0;
            std::thread timer([&] { result = MessageBoxA(nullptr, "ERROR: bad event type", "Velorin", MB_ICONERROR); });
            timer.join();
            std::fprintf(stderr, "returned %d, application %s\n", result,
                         QCoreApplication::instance() != nullptr ? "made" : "none");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "ERROR: bad event type\nreturned 1, application none");
}

}  // namespace
