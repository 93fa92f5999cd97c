// Whole files as strings, for tests that set up a file and read back what
// the program left in it.
#pragma once

#include <string>

// The file's bytes; empty when it cannot be read.
std::string contentsOf(const std::string& path);
// Replaces the file's contents with bytes, creating it when missing.
void writeFile(const std::string& path, const std::string& bytes);
