/*
 * Turns a file name into a path inside a directory for test output, creating that directory but
 * not the file.
 */
#include "tests/support/artifact_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

std::string artifactPath(const char* name)
{
    // Set but empty counts as unset.
    const char* directory = std::getenv("VELORIN_TEST_ARTIFACTS");
    // Outside ctest, test programs run side by side must not share files.
    std::filesystem::path base = directory != nullptr && directory[0] != '\0'
                                     ? std::filesystem::path(directory)
                                     : std::filesystem::path(testing::TempDir()) / ("velorin-" + std::to_string(getpid()));
    std::error_code ignored;
    // Failure does not throw here; the path is returned all the same.
    std::filesystem::create_directories(base, ignored);
    return (base / name).string();
}
