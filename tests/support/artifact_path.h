// Where a test writes the files it makes (recordings, renderings): the
// directory that ctest names in VELORIN_TEST_ARTIFACTS, else a directory of
// this process's own in gtest's temporary directory.
#pragma once

#include <string>

std::string artifactPath(const char* name);
