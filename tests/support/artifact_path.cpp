#include "tests/support/artifact_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

std::string artifactPath(const char* name)
{
    // Outside ctest, test programs run side by side must not share files: the
    // first call names a directory of this process's own, and sets it in the
    // environment so that a death test's child, which runs the test again,
    // writes where the parent reads.
    const char* directory = std::getenv("VELORIN_TEST_ARTIFACTS");
    if (directory == nullptr || directory[0] == '\0') {
        const auto own = std::filesystem::path(testing::TempDir()) / ("velorin-" + std::to_string(getpid()));
        setenv("VELORIN_TEST_ARTIFACTS", own.c_str(), 1);
        directory = std::getenv("VELORIN_TEST_ARTIFACTS");
    }
    const std::filesystem::path base(directory);
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    return (base / name).string();
}
