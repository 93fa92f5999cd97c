// readCommandLine, the getopt_long reader both programs share, over a table
// of command lines: what it finds, what it hands on, what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/core.h"

namespace {

// Builds an argument vector from plain strings, runs readCommandLine on it and flattens the
// outcome into one Read, so that a case is a comparison of short strings. An expected string such
// as "3=flute" names an option by its row in this table, counted from 0, and so depends on the
// order here. Three names begin with m, so that --m fits several while --mi, --mo and --me fit one
// each. The first test covers accepted command lines, the second refused ones with their problem
// and text.
constexpr std::array<LongOption, 4> options{{
    {"help", 0, nullptr},
    {"midi-out", 1, "SETTING"},
    {"mode", 1, nullptr},
    {"melody", 1, nullptr},
}};
// The number says whether the option takes the next word along: -platform offscreen puts two words
// in passedOn, -reverse only one.
constexpr std::array<PassedOnOption, 2> qtOptions{{{"-platform", 1}, {"-reverse", 0}}};

struct Read {
    std::int32_t ok;
    std::string found;      // "row=value ..." ("row" alone: no value)
    std::string passedOn;   // the words, one space between
    OptionProblem problem;
    std::string text;
};

// Copies the results into strings, since words and argv, which the parsed pointers may refer to,
// end with this call.
Read read(const std::vector<std::string>& given)
{
    // Sized once and filled before any pointer is taken: growing the vector later could move the
    // strings and leave argv dangling.
    std::vector<std::string> words(given.size() + 1);
    words[0] = "program";
    std::copy(given.begin(), given.end(), words.begin() + 1);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // The count passed on is words.size(), which leaves out this closing null, as with the argv of
    // main.
    argv.push_back(nullptr);
    CommandLine commandLine;
    // Initialisers in braces run from left to right, so readCommandLine has filled commandLine
    // before its problem and text are copied.
    Read result{readCommandLine(static_cast<int>(words.size()), argv.data(), options, {"Qt", qtOptions}, commandLine),
                "", "", commandLine.problem, commandLine.problemText};
    for (const FoundOption& found : commandLine.found) {
        if (!result.found.empty()) result.found += " ";
        result.found += std::to_string(found.row);
        // A null value and an empty one stay apart: --help gives "0", --mi= gives "1=".
        if (found.value != nullptr) result.found += "=" + std::string(found.value);
    }
    for (const char* word : commandLine.passedOn) result.passedOn += (result.passedOn.empty() ? "" : " ") + std::string(word);
    return result;
}

TEST(ReadCommandLine, FindsTheOptionsInEveryGnuFormAndSetsQtsAside)
{
    // -reverse is passed on when it stands alone, but after --mi it is the value of row 1 and
    // passedOn stays empty. For -platform, the words - and -1 count as values.
    const struct {
        std::vector<std::string> words;
        std::string found;
        std::string passedOn;
    } cases[] = {
        {{}, "", ""},
        {{"--help"}, "0", ""},
        {{"--he"}, "0", ""},
        {{"--midi-out=port:x"}, "1=port:x", ""},
        {{"--midi-out", "port:x"}, "1=port:x", ""},
        {{"--mi", "port:x"}, "1=port:x", ""},
        {{"--me", "flute"}, "3=flute", ""},
        {{"--mi="}, "1=", ""},
        {{"--mod", "minor", "--mel=flute"}, "2=minor 3=flute", ""},
        {{"-platform", "offscreen", "--help", "-reverse"}, "0", "-platform offscreen -reverse"},
        // a value that looks like an option is the value, as getopt_long reads it
        {{"--midi-out", "-platform", "-reverse"}, "1=-platform", "-reverse"},
        {{"--mi", "-reverse"}, "1=-reverse", ""},
        {{"--midi-out", "--help"}, "1=--help", ""},
        {{"--help", "--"}, "0", ""},
        {{"-platform", "-"}, "", "-platform -"},
        {{"-platform", "-1"}, "", "-platform -1"},
    };
    for (const auto& c : cases) {
        // front() on an empty vector is undefined, and the first case has no words.
        SCOPED_TRACE(c.words.empty() ? std::string("(none)") : c.words.front());
        const Read result = read(c.words);
        EXPECT_EQ(result.ok, 1) << result.text;
        EXPECT_EQ(result.problem, OptionProblem::None);
        EXPECT_EQ(result.found, c.found);
        EXPECT_EQ(result.passedOn, c.passedOn);
    }
}

TEST(ReadCommandLine, RefusesTheFirstProblemWithItsOneLine)
{
    // The earlier fault wins: --frob before a bare -platform is Unknown, while -platform -reverse
    // --frob stops at -platform. A unique abbreviation is reported under its full name, as --mo
    // gives '--mode'; an ambiguous one as typed, with its candidates in table order.
    const struct {
        std::vector<std::string> words;
        OptionProblem problem;
        std::string text;
    } cases[] = {
        {{"--frob"}, OptionProblem::Unknown, "unknown option '--frob'"},
        {{"--frob=1"}, OptionProblem::Unknown, "unknown option '--frob'"},
        {{"-q"}, OptionProblem::Unknown, "unknown option '-q'"},
        {{"-qx"}, OptionProblem::Unknown, "unknown option '-qx'"},
        {{"---help"}, OptionProblem::Unknown, "unknown option '---help'"},
        {{"--m", "x"}, OptionProblem::Ambiguous, "option '--m' is ambiguous (--midi-out, --mode, --melody)"},
        {{"--m=x"}, OptionProblem::Ambiguous, "option '--m' is ambiguous (--midi-out, --mode, --melody)"},
        {{"--midi-out"}, OptionProblem::NeedsValue, "option '--midi-out' needs a value (--midi-out=SETTING)"},
        {{"--mode"}, OptionProblem::NeedsValue, "option '--mode' needs a value"},
        {{"--mo"}, OptionProblem::NeedsValue, "option '--mode' needs a value"},
        {{"--help=1"}, OptionProblem::TakesNoValue, "option '--help' takes no value"},
        {{"--h=1"}, OptionProblem::TakesNoValue, "option '--help' takes no value"},
        {{"stray"}, OptionProblem::Unexpected, "unexpected argument 'stray'"},
        {{"-"}, OptionProblem::Unexpected, "unexpected argument '-'"},
        {{"--", "--help"}, OptionProblem::Unexpected, "unexpected argument '--help'"},
        {{"--", "-reverse"}, OptionProblem::Unexpected, "unexpected argument '-reverse'"},
        {{"stray", "--frob"}, OptionProblem::Unexpected, "unexpected argument 'stray'"},
        {{"--frob", "stray"}, OptionProblem::Unknown, "unknown option '--frob'"},
        {{"-platform"}, OptionProblem::PassedOnNeedsValue, "Qt option '-platform' needs a value"},
        {{"--frob", "-platform"}, OptionProblem::Unknown, "unknown option '--frob'"},
        // a passed-on option's value that is itself an option: Qt would abort on it
        {{"-platform", "--help"}, OptionProblem::PassedOnNeedsValue, "Qt option '-platform' needs a value"},
        {{"-platform", "-reverse"}, OptionProblem::PassedOnNeedsValue, "Qt option '-platform' needs a value"},
        {{"-platform", "-reverse", "--frob"}, OptionProblem::PassedOnNeedsValue, "Qt option '-platform' needs a value"},
        {{"--frob", "-platform", "-reverse"}, OptionProblem::Unknown, "unknown option '--frob'"},
        // an echoed word's control characters are escaped
        {{"--frob\n\033[2J"}, OptionProblem::Unknown, "unknown option '--frob\\n\\033[2J'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front());
        const Read result = read(c.words);
        EXPECT_EQ(result.ok, 0);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.text, c.text);
    }
}

}  // namespace
