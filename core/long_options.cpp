// The command line through getopt_long, for both programs. getopt_long
// alone would take Qt's "-platform" for the short options -p -l -a ...,
// so the passed-on words are set aside first, as getopt_long would meet
// them: a word that is the value of the option before it is a value, not
// an option.
#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/core.h"

namespace {

// The codes getopt_long returns for the table's rows lie above every
// character, so that they never meet a short option's code.
constexpr int firstRowCode = 256;

// "--name=VALUE" up to the '='.
std::string nameAsWritten(const char* word)
{
    const char* equals = std::strchr(word, '=');
    return equals != nullptr ? std::string(word, static_cast<std::size_t>(equals - word)) : std::string(word);
}

// The rows a long option's name (without its dashes) stands for: the row of
// that exact name, else every row the name abbreviates.
std::vector<std::int32_t> rowsNamedBy(const std::string& name, std::span<const LongOption> options)
{
    std::vector<std::int32_t> rows;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (name == options[i].name) return {static_cast<std::int32_t>(i)};
        if (!name.empty() && std::strncmp(options[i].name, name.c_str(), name.size()) == 0)
            rows.push_back(static_cast<std::int32_t>(i));
    }
    return rows;
}

// True when the word is a long option that takes its value from the next
// word: named (or abbreviated, unambiguously) by one row that takes a value,
// and without "=VALUE".
bool valueFollows(const char* word, std::span<const LongOption> options)
{
    if (std::strncmp(word, "--", 2) != 0 || word[2] == '\0' || std::strchr(word, '=') != nullptr) return false;
    const std::vector<std::int32_t> rows = rowsNamedBy(word + 2, options);
    return rows.size() == 1 && options[static_cast<std::size_t>(rows[0])].takesValue != 0;
}

const PassedOnOption* passedOnOption(const char* word, const PassedOnOptions& passedOn)
{
    for (const PassedOnOption& option : passedOn.options)
        if (std::strcmp(word, option.name) == 0) return &option;
    return nullptr;
}

std::int32_t fail(CommandLine& commandLine, OptionProblem problem, std::string text)
{
    commandLine.problem = problem;
    commandLine.problemText = std::move(text);
    return 0;
}

// An echoed word between quotes, its control characters written as escapes
// ("\\n", "\\033"), so that a word holding a newline or a terminal's escape
// sequence cannot break or repaint the one-line diagnostic.
std::string quoted(const std::string& text) { return "'" + escapedControls(text) + "'"; }

// A value that is itself an option ("-platform --help"): the option lacks
// its value. A lone "-" or a number ("-1") may still be a value.
bool looksLikeOption(const char* word) { return word[0] == '-' && (word[1] == '-' || std::isalpha(static_cast<unsigned char>(word[1])) != 0); }

// What getopt_long's refusal of the word at wordIndex means.
std::int32_t failAt(CommandLine& commandLine, int code, const char* word, std::span<const LongOption> options)
{
    if (code == ':' && optopt >= firstRowCode) {
        const LongOption& option = options[static_cast<std::size_t>(optopt - firstRowCode)];
        std::string text = "option " + quoted(std::string("--") + option.name) + " needs a value";
        if (option.valueName != nullptr)
            text += std::string(" (--") + option.name + "=" + option.valueName + ")";
        return fail(commandLine, OptionProblem::NeedsValue, text);
    }
    if (optopt >= firstRowCode) {
        const LongOption& option = options[static_cast<std::size_t>(optopt - firstRowCode)];
        return fail(commandLine, OptionProblem::TakesNoValue,
                    "option " + quoted(std::string("--") + option.name) + " takes no value");
    }
    // There are no short options: a single dash is unknown as it was written.
    if (optopt != 0) return fail(commandLine, OptionProblem::Unknown, "unknown option " + quoted(word));
    const std::string name = nameAsWritten(word);
    const std::vector<std::int32_t> rows = rowsNamedBy(name.substr(2), options);
    if (rows.size() < 2) return fail(commandLine, OptionProblem::Unknown, "unknown option " + quoted(name));
    std::string candidates;
    for (const std::int32_t row : rows)
        candidates += (candidates.empty() ? "--" : ", --") + std::string(options[static_cast<std::size_t>(row)].name);
    return fail(commandLine, OptionProblem::Ambiguous, "option " + quoted(name) + " is ambiguous (" + candidates + ")");
}

}  // namespace

std::string escapedControls(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') escaped += "\\n";
        else if (byte == '\t') escaped += "\\t";
        else if (byte == '\r') escaped += "\\r";
        else if (byte < 0x20 || byte == 0x7f) {
            char octal[6];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            escaped += octal;
        } else escaped += c;
    }
    return escaped;
}

std::int32_t readCommandLine(int argc, char** argv, std::span<const LongOption> options,
                             const PassedOnOptions& passedOn, CommandLine& commandLine)
{
    commandLine = CommandLine{{}, {}, OptionProblem::None, {}};
    std::vector<char*> words{argc > 0 ? argv[0] : nullptr};
    const char* passedOnLacking = nullptr;   // the last word, lacking its value
    for (int i = 1; i < argc; ++i) {
        char* word = argv[i];
        if (std::strcmp(word, "--") == 0) {
            words.insert(words.end(), argv + i, argv + argc);
            break;
        }
        if (valueFollows(word, options) && i + 1 < argc) {
            words.push_back(word);
            words.push_back(argv[++i]);
            continue;
        }
        const PassedOnOption* option = passedOnOption(word, passedOn);
        if (option == nullptr) {
            words.push_back(word);
            continue;
        }
        commandLine.passedOn.push_back(word);
        if (option->takesValue == 0) continue;
        if (i + 1 >= argc || looksLikeOption(argv[i + 1])) {
            passedOnLacking = word;
            break;
        }
        commandLine.passedOn.push_back(argv[++i]);
    }

    std::vector<option> table;
    for (std::size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].name, options[i].takesValue != 0 ? required_argument : no_argument, nullptr,
                         firstRowCode + static_cast<int>(i)});
    table.push_back({nullptr, 0, nullptr, 0});
    const int count = static_cast<int>(words.size());
    words.push_back(nullptr);

    // "+": stop at the first argument instead of moving the arguments
    // behind the options; ":": a missing value is told apart from an
    // unknown option. optind 0 starts getopt_long afresh.
    opterr = 0;
    optind = 0;
    for (;;) {
        const int wordIndex = std::max(optind, 1);
        const int code = getopt_long(count, words.data(), "+:", table.data(), nullptr);
        if (code == -1) break;
        if (code >= firstRowCode) {
            commandLine.found.push_back({code - firstRowCode, optarg});
            continue;
        }
        return failAt(commandLine, code, words[static_cast<std::size_t>(wordIndex)], options);
    }
    if (optind < count)
        return fail(commandLine, OptionProblem::Unexpected,
                    "unexpected argument " + quoted(words[static_cast<std::size_t>(optind)]));
    if (passedOnLacking != nullptr)
        return fail(commandLine, OptionProblem::PassedOnNeedsValue,
                    std::string(passedOn.reader) + " option " + quoted(passedOnLacking) + " needs a value");
    return 1;
}
