// The scores velorin-score writes, opened by the programs people read scores
// in: MuseScore imports each one and plays the same notes as the tool's own
// MIDI file; LilyPond engraves each one. One piece for every key, mode and
// style, converted in batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "tests/support/artifact_path.h"
#include "tests/support/program_run.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/smf_reader.h"
#include "tools/velorin-score/choices.h"

namespace {

struct Piece {
    std::string name;   // the file name without its extension
    std::vector<std::string> arguments;
};

// The fifteen tonics in both modes (Db, Gb and Cb minor composed as C#, F#
// and B minor) with each of the three styles.
std::vector<Piece> everyKeyModeAndStyle()
{
    std::vector<Piece> pieces;
    long long seconds = 1766601234;
    for (const NamedValue& tonic : tonicChoices)
        for (const NamedValue& mode : modeChoices)
            for (const NamedValue& style : styleChoices) {
                const std::string name = std::string(tonic.name) + "-" + mode.name + "-" + style.name;
                pieces.push_back({name, {"--time", std::to_string(seconds++), "--tonic", tonic.name, "--mode",
                                         mode.name, "--style", style.name}});
            }
    return pieces;
}

// A program the readers need: missing, the test skips, or fails under CI.
bool haveProgram(const char* program)
{
    const ProgramRun run = runCommand("sh", {"-c", "command -v \"$1\"", "sh", program});
    return run.status == 0;
}

#define REQUIRE_PROGRAM(program)                                                      \
    do {                                                                              \
        if (!haveProgram(program)) return skipOrFailNotInstalled(program);            \
    } while (0)

std::string freshDirectory(const char* name)
{
    const std::string directory = artifactPath(name);
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    return directory;
}

void writePieces(const std::string& directory, const char* format, const std::vector<Piece>& pieces)
{
    for (const Piece& piece : pieces) {
        std::vector<std::string> arguments = piece.arguments;
        arguments.insert(arguments.end(), {"--format", format, "--output", directory + "/" + piece.name + "." + format});
        const ProgramRun run = runCommand(buildPath("tools/velorin-score"), arguments);
        EXPECT_EQ(run.status, 0) << piece.name << ": " << run.err;
    }
}

// A note a MIDI file plays: (start, duration, pitch), in ticks of 384 to the
// quarter note, each note-on paired with the next note-off of its track,
// channel and key. grid: MuseScore ends each note a tick of its own early
// (a gate under 100%), so its times are taken to the nearest 32nd note.
using Sound = std::tuple<std::int64_t, std::int64_t, int>;

std::int64_t onGrid(std::int64_t tick, std::int64_t grid) { return (tick + grid / 2) / grid * grid; }

std::multiset<Sound> soundsOf(const std::string& path, std::int64_t grid = 1)
{
    SmfFile file{};
    std::string error;
    std::multiset<Sound> sounds;
    EXPECT_EQ(readSmfFile(path.c_str(), &file, &error), 1) << path << ": " << error;
    std::map<std::tuple<int, int, int>, std::vector<std::int64_t>> open;
    for (const SmfMessage& message : file.messages) {
        const int kind = message.status & 0xF0;
        if (kind != 0x80 && kind != 0x90) continue;
        const std::int64_t tick = onGrid(message.tick * 384 / file.division, grid);
        const auto key = std::make_tuple(message.track, message.status & 0x0F, message.data1);
        if (kind == 0x90 && message.data2 > 0) {
            open[key].push_back(tick);
        } else if (!open[key].empty()) {
            sounds.insert({open[key].front(), tick - open[key].front(), message.data1});
            open[key].erase(open[key].begin());
        }
    }
    return sounds;
}

// MuseScore 3 checks a score against the MusicXML 3.1 schema, which has no
// Roman numeral (numeral, new in 4.0), and says so before it imports the
// score anyway. Everything else must import without a word: the same score
// with its numerals taken out is checked too.
const std::string schemaComplaint = "is not a valid MusicXML file";

std::string withoutNumerals(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream out;
    std::string line;
    while (std::getline(in, line))
        if (line.find("<numeral>") == std::string::npos) out << line << '\n';
    return out.str();
}

TEST(ScoreReaders, MuseScoreImportsEveryScoreAndPlaysTheToolsNotes)
{
    REQUIRE_PROGRAM("mscore3");
    const std::vector<Piece> pieces = everyKeyModeAndStyle();
    const std::string scores = freshDirectory("readers-musescore");
    writePieces(scores, "musicxml", pieces);
    writePieces(scores, "mid", pieces);
    std::ofstream job(scores + "/job.json");
    job << "[";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string base = scores + "/" + pieces[i].name;
        std::ofstream(base + "-3.1.musicxml") << withoutNumerals(base + ".musicxml");
        job << (i > 0 ? ",\n" : "") << "{\"in\":\"" << base << ".musicxml\",\"out\":[\"" << base
            << ".pdf\",\"" << base << "-musescore.mid\"]},\n{\"in\":\"" << base << "-3.1.musicxml\",\"out\":\""
            << base << "-3.1.pdf\"}";
    }
    job << "]\n";
    job.close();
    // MuseScore is a Qt 5 program: offscreen, it needs no display.
    const ProgramRun run = runCommand("mscore3", {"-j", scores + "/job.json"},
                                      {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + scores}, 600000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string current;
    for (const std::string& line : linesOf(run.err + run.out)) {
        if (line.rfind("convert <", 0) == 0) current = line;
        const bool said = line.find("rror") != std::string::npos || line.find(schemaComplaint) != std::string::npos;
        const bool numeralsOnly = line.find(schemaComplaint) != std::string::npos &&
                                  current.find("-3.1.musicxml") == std::string::npos;
        EXPECT_FALSE(said && !numeralsOnly) << current << ": " << line;
    }
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const std::string base = scores + "/" + piece.name;
        EXPECT_GT(std::filesystem::file_size(base + ".pdf"), 1000u);
        EXPECT_GT(std::filesystem::file_size(base + "-3.1.pdf"), 1000u);
        const std::multiset<Sound> tool = soundsOf(base + ".mid");
        EXPECT_GT(tool.size(), 64u);
        EXPECT_EQ(soundsOf(base + "-musescore.mid", 48), tool);
    }
}

// LilyPond takes a second or two a score: every tonic in both modes, the
// styles taken in turn, so that each key, each mode and each style is
// engraved.
TEST(ScoreReaders, LilyPondEngravesEveryKeyModeAndStyle)
{
    REQUIRE_PROGRAM("musicxml2ly");
    REQUIRE_PROGRAM("lilypond");
    std::vector<Piece> pieces;
    const std::vector<Piece> all = everyKeyModeAndStyle();
    for (std::size_t i = 0; i < all.size(); i += 3) pieces.push_back(all[i + (i / 6) % 3]);
    const std::string scores = freshDirectory("readers-lilypond");
    writePieces(scores, "musicxml", pieces);
    // Run in the scores' directory: given -o and several files, LilyPond
    // names every output alike.
    std::vector<std::string> files = {"-c", "cd \"$1\" && shift && exec lilypond -dno-point-and-click -djob-count=8 \"$@\"",
                                      "sh", scores};
    for (const Piece& piece : pieces) {
        SCOPED_TRACE(piece.name);
        const std::string base = scores + "/" + piece.name;
        const ProgramRun converted = runCommand("musicxml2ly", {"-o", base + ".ly", base + ".musicxml"});
        EXPECT_EQ(converted.status, 0) << converted.err;
        for (const std::string& line : linesOf(converted.err))
            EXPECT_TRUE(line.find("rror") == std::string::npos && line.find("arning") == std::string::npos) << line;
        files.push_back(piece.name + ".ly");
    }
    const ProgramRun engraved = runCommand("sh", files, {}, 900000);
    ASSERT_FALSE(engraved.timedOut);
    EXPECT_EQ(engraved.status, 0) << engraved.err;
    for (const std::string& line : linesOf(engraved.err))
        EXPECT_TRUE(line.find("rror") == std::string::npos && line.find("arning") == std::string::npos) << line;
    for (const Piece& piece : pieces) EXPECT_TRUE(std::filesystem::exists(scores + "/" + piece.name + ".pdf")) << piece.name;
}

}  // namespace
