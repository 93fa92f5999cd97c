// Whole files as strings, for tests that set up a file and read back what
// the program left in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string contentsOf(const std::string& path);
// Replaces the file's contents with bytes, creating it when missing.
void writeFile(const std::string& path, const std::string& bytes);
// Words, one per line: how a child process hands its playback list to the
// test that checks what it played.
void writeWords(const std::string& path, const std::vector<std::uint32_t>& words);
std::vector<std::uint32_t> readWords(const std::string& path);
