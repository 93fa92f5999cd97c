#include "tests/support/artifact_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::string artifactPath(const char* name)
{
    const char* directory = std::getenv("VELORIN_TEST_ARTIFACTS");
    std::filesystem::path base = directory != nullptr && directory[0] != '\0'
                                     ? std::filesystem::path(directory)
                                     : std::filesystem::path(testing::TempDir());
    std::error_code ignored;
    std::filesystem::create_directories(base, ignored);
    return (base / name).string();
}
