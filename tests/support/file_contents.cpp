/*
 * Reads and writes whole files through standard streams, without reporting a failure to the
 * caller.
 */
#include "tests/support/file_contents.h"

#include <fstream>
#include <sstream>

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    // With an empty or unopened file nothing is inserted, and the result is an empty string.
    read << in.rdbuf();
    return read.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void writeWords(const std::string& path, const std::vector<std::uint32_t>& words)
{
    std::ofstream out(path, std::ios::trunc);
    for (const std::uint32_t word : words) out << word << "\n";
}

std::vector<std::uint32_t> readWords(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::uint32_t> words;
    // Stops at the end or at the first text that is not a number.
    for (std::uint32_t word = 0; in >> word;) words.push_back(word);
    return words;
}
