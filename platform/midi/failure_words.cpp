// Every line the layer writes about a failure begins with a few fixed words
// of its own ("midiOutOpen: no MIDI output port whose name contains ...");
// the table below reads them back, first row that fits, and says the same
// in a user's words with what to do. A pattern is literal text where "*"
// stands for any text, "{s}" for a name shown as it is, "{f}" for a file
// shown by its last part and "{d}" for a cause shown as it is; each of
// them runs to the first place where the pattern's next literal text
// follows (to the line's end at the pattern's end). The last rows catch
// what no row before names, by the operation alone.
#include "platform/midi/failure_words.h"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

struct FailureWording {
    const char* pattern;
    const char* plain;
    bool outputLost;   // nothing sent reaches anything any more: the playback ends
};

//   pattern of the line                                              plain words                                                lost
constexpr std::array<FailureWording, 24> failureWordings{{
    {"midiOutOpen: no MIDI output port whose name contains \"{s}\" (*", "No MIDI port matches '{s}': velorin --list-outputs shows the ports", false},
    {"midiOutOpen: unknown * \"{s}\" (*", "'{s}' is no output: velorin --list-outputs shows the outputs", false},
    {"midiOutOpen: synth: needs a file name*", "synth: needs a file name, as in synth:song.wav", false},
    {"midiOutOpen: record: needs a file name*", "record: needs a file name, as in record:song.mid", false},
    {"midiOutOpen: cannot write the recording {f}: {d}", "Cannot record into '{f}': {d}", false},
    {"midiOutOpen: cannot write the rendering {f}: {d}", "Cannot render into '{f}': {d}", false},
    {"midiOutOpen: no audio driver opened*", "No sound output opens: start the sound server, or choose a MIDI port", false},
    {"midiOutOpen: no General MIDI SoundFont in *", "No SoundFont installed: install fluid-soundfont-gm", false},
    {"midiOutOpen: cannot load the SoundFont {f} (*", "The SoundFont '{f}' cannot be loaded: choose another", false},
    {"midiOutOpen: cannot load the SoundFont {f}", "The SoundFont '{f}' cannot be loaded: choose another", false},
    {"midiOutOpen: cannot create the synthesiser*", "The synthesiser cannot start: point here for the reason", false},
    {"midiOutOpen: {f} named by * {d}", "The SoundFont '{f}' {d}: choose another", false},
    {"midiOutShortMsg: cannot write the recording {f}: {d}; *", "Recording stopped: cannot write '{f}': {d}", true},
    {"midiOutShortMsg: cannot write the rendering {f}: {d}; *", "Rendering stopped: cannot write '{f}': {d}", true},
    {"midiOutShortMsg: the MIDI port {s} went away*", "The MIDI port '{s}' is gone: playback stopped", true},
    {"midiOutShortMsg: the JACK server went away*", "The JACK server stopped: playback stopped; start it, then Play", true},
    {"midiOutShortMsg: cannot send to the MIDI port {s}: *", "Cannot send to the MIDI port '{s}': playback stopped", true},
    {"midiOutShortMsg: the sound output ({s}) was lost*", "The sound output ({s}) was lost: playback stopped", true},
    {"midiOutClose: cannot write the recording {f}: {d}", "The recording '{f}' is not kept: {d}", false},
    {"midiOutClose: cannot write the rendering {f}: {d}", "The rendering '{f}' is not kept: {d}", false},
    {"midiOutClose: the recording {f} lost *", "The recording '{f}' missed notes: the computer was too busy", false},
    {"midiOutOpen: *", "The MIDI output cannot be opened: point here for the reason", false},
    {"midiOutShortMsg: *", "The MIDI output failed: playback stopped", true},
    {"*", "The MIDI output failed: point here for the reason", false},
}};
static_assert(std::size(failureWordings) == 24);

// How much of a name or a cause the line may hold: the plain words above
// leave room for this much in a window of the default width.
constexpr std::size_t shownNameLength = 28;
constexpr std::size_t shownCauseLength = 40;

struct Capture {
    char kind = 0;   // 's', 'f' or 'd'; 0 for "*"
    std::string_view text;
};

struct Match {
    std::array<Capture, 3> captures;
    std::size_t count = 0;
};

// The literal text of the pattern from here to its next "*" or "{".
std::string_view literalAt(std::string_view pattern)
{
    return pattern.substr(0, pattern.find_first_of("*{"));
}

bool matches(std::string_view pattern, std::string_view line, Match* match)
{
    while (!pattern.empty()) {
        const bool any = pattern[0] == '*';
        const bool named = pattern.size() >= 3 && pattern[0] == '{' && pattern[2] == '}';
        if (!any && !named) {
            const std::string_view literal = literalAt(pattern);
            const std::size_t length = literal.empty() ? 1 : literal.size();
            if (line.substr(0, length) != pattern.substr(0, length)) return false;
            pattern.remove_prefix(length);
            line.remove_prefix(length);
            continue;
        }
        const char kind = any ? 0 : pattern[1];
        pattern.remove_prefix(any ? 1 : 3);
        const std::string_view next = literalAt(pattern);
        const std::size_t end = next.empty() ? line.size() : line.find(next);
        if (end == std::string_view::npos) return false;
        if (named && match->count < match->captures.size()) match->captures[match->count++] = {kind, line.substr(0, end)};
        line.remove_prefix(end);
    }
    return line.empty();
}

std::string shown(const Capture& capture)
{
    std::string_view text = capture.text;
    if (capture.kind == 'f') {
        const std::size_t slash = text.find_last_of('/');
        if (slash != std::string_view::npos && slash + 1 < text.size()) text.remove_prefix(slash + 1);
    }
    const std::size_t room = capture.kind == 'd' ? shownCauseLength : shownNameLength;
    if (text.size() <= room) return std::string(text);
    return std::string(text.substr(0, room - 3)) + "...";
}

std::string filledIn(std::string_view plain, const Match& match)
{
    std::string result;
    while (!plain.empty()) {
        const std::size_t open = plain.find('{');
        result += plain.substr(0, open);
        if (open == std::string_view::npos) break;
        const char kind = open + 2 < plain.size() ? plain[open + 1] : 0;
        for (std::size_t i = 0; i < match.count; i++)
            if (match.captures[i].kind == kind) result += shown(match.captures[i]);
        plain.remove_prefix(open + 3);
    }
    return result;
}

}  // namespace

void plainFailureWords(const char* line, char* plain, std::size_t size, std::int32_t* outputLost)
{
    for (const FailureWording& row : failureWordings) {
        Match match;
        if (!matches(row.pattern, line, &match)) continue;
        const std::string words = filledIn(row.plain, match);
        std::snprintf(plain, size, "%s", words.c_str());
        *outputLost = row.outputLost ? 1 : 0;
        return;
    }
    std::snprintf(plain, size, "%s", line);
    *outputLost = 0;
}
