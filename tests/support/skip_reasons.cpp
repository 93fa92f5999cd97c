/*
 * Records a skip or a failure on the current test, with the CI variable deciding which one a
 * missing installation gives.
 */
#include "tests/support/skip_reasons.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

bool underCi()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

void skipCannotRunHere(const std::string& reason)
{
    GTEST_SKIP() << "cannot run on this machine: " << reason;
}

void skipOrFailNotInstalled(const std::string& what)
{
    // GTEST_FAIL returns from the function, so the skip below is reached only outside CI.
    if (underCi()) GTEST_FAIL() << "not installed, under CI: " << what << " (tools/install-deps.sh --test installs it)";
    GTEST_SKIP() << "not installed: " << what;
}
