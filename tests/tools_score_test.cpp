// Runs the built score tool as a user would, from <build>/tools, and reads
// what it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <array>
#include <string>
#include <vector>

namespace {

// The outcome of one run. The status is the exit code, or -1 when popen failed or the shell did
// not exit normally, so a check for 0 or 2 fails in both of those cases too.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// The link /proc/self/exe leads to the running test program, so the result does not depend on the
// working directory: the first parent_path gives <build>/tests, the second <build>.
std::filesystem::path toolPath()
{
    // This program lives in <build>/tests.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "velorin-score";
}

// Runs the tool through the shell and collects both of its streams. The pipe of popen carries
// standard output only, so standard error goes to a temporary file that is read back afterwards.
// The paths are quoted, but the arguments are not: the shell splits them, so "--count 3" reaches
// the tool as two words.
ToolRun runTool(const std::string& arguments)
{
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on a chain of
    // string operator+ here.
    std::string name = "velorin-score-";
    // The process number keeps test programs running at the same time from writing to one
    // another's file. Within one process the runs follow each other, and each removes its file at
    // the end.
    name += std::to_string(getpid());
    name += ".err";
    const std::filesystem::path err = std::filesystem::temp_directory_path() / name;
    std::string command = "'";
    command += toolPath().string();
    command += "' ";
    command += arguments;
    command += " 2>'";
    command += err.string();
    command += "'";
    // Set to failure beforehand, so that the early return below cannot pass for a successful run.
    ToolRun run{-1, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // This waits for the command to end and gives a wait status, not an exit code, hence the
    // macros. The error file is read only after it, when the tool has finished writing.
    const int wait = pclose(pipe);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    std::ifstream errors(err);
    std::stringstream text;
    text << errors.rdbuf();
    run.err = text.str();
    std::filesystem::remove(err);
    return run;
}

// Parses the output as one JSON object per line. Skipping empty parts drops the piece after the
// last newline. A line that is not an object fails the test but still adds an empty object, so the
// size of the result remains the number of lines printed.
std::vector<QJsonObject> parseLines(const std::string& out)
{
    std::vector<QJsonObject> objects;
    const QStringList lines = QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_TRUE(document.isObject());
        objects.push_back(document.object());
    }
    return objects;
}

// The complete set of keys: a key the tool adds fails the comparison just as a missing one does.
// Both sides are sorted first, so the order here is free.
const QStringList expectedKeys = {"time",         "tonic",         "mode",          "style",
                                  "keyPosition",  "melodyProgram", "accompanimentProgram",
                                  "plan",         "measureKinds",  "measureOrder",  "previousPitch",
                                  "measures",     "chordGrid",     "tracks",        "eventLists",
                                  "playbackList"};

// Counts the notes whose first element is not 0; a note with 0 there adds no events to the track's
// list.
int soundingNotes(const QJsonArray& track)
{
    int count = 0;
    for (const auto& note : track) count += note.toArray()[0].toInt() != 0 ? 1 : 0;
    return count;
}

TEST(ScoreTool, PrintsOneObjectPerComposition)
{
    ASSERT_TRUE(std::filesystem::exists(toolPath())) << toolPath();
    const ToolRun run = runTool("--time 1700000000 --count 3 --tonic E --mode minor --style broken-chord");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<QJsonObject> pieces = parseLines(run.out);
    ASSERT_EQ(pieces.size(), 3u);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject& piece = pieces[i];
        QStringList keys = piece.keys();
        QStringList wanted = expectedKeys;
        keys.sort();
        wanted.sort();
        EXPECT_EQ(keys, wanted);
        // Each further piece takes the next second: three pieces from 1700000000 carry 1700000000,
        // 1700000001 and 1700000002.
        EXPECT_EQ(piece["time"].toInteger(), 1700000000 + static_cast<qint64>(i));
        EXPECT_EQ(piece["tonic"].toString(), "E");
        EXPECT_EQ(piece["mode"].toInt(), 1);
        EXPECT_EQ(piece["style"].toInt(), 2);
        EXPECT_EQ(piece["keyPosition"].toInt(), 1);  // E minor: one sharp
        // No instrument was asked for, so these two are the default programs.
        EXPECT_EQ(piece["melodyProgram"].toInt(), 73);
        EXPECT_EQ(piece["accompanimentProgram"].toInt(), 0);
        for (const char* sixteen : {"plan", "measureKinds", "measureOrder", "measures", "chordGrid"}) {
            EXPECT_EQ(piece[sixteen].toArray().size(), 16) << sixteen;
        }
        for (const auto& row : piece["chordGrid"].toArray()) EXPECT_EQ(row.toArray().size(), 4);
        for (const auto& measure : piece["measures"].toArray()) {
            const QJsonObject m = measure.toObject();
            EXPECT_GE(m["notes"].toArray().size(), 1);
            EXPECT_LE(m["notes"].toArray().size(), 8);
            EXPECT_EQ(m["beatPitches"].toArray().size(), 4);
            EXPECT_EQ(m["chordDegrees"].toArray().size(), 4);
        }
        const QJsonArray tracks = piece["tracks"].toArray();
        const QJsonArray lists = piece["eventLists"].toArray();
        // Asserted, not expected, because the loop below indexes both arrays by track and the
        // checks after it use the fifth list.
        ASSERT_EQ(tracks.size(), 4);
        ASSERT_EQ(lists.size(), 5);
        // Each list: its program change, then two events per sounding note.
        int voices = 0;
        // A track with 10 sounding notes must give 21 events: 1 + 2 * 10.
        for (int t = 0; t < 4; ++t) {
            const QJsonArray events = lists[t].toArray();
            EXPECT_EQ(events.size(), 1 + 2 * soundingNotes(tracks[t].toArray())) << t;
            EXPECT_EQ(events[0].toArray().size(), 4);  // [delta, kind, channel, program]
            EXPECT_EQ(events[0].toArray()[1].toInt(), 1);
            for (int e = 1; e < events.size(); ++e) EXPECT_EQ(events[e].toArray().size(), 5);
            // Track 0 is left out of the sum, since the fifth list joins the other three only.
            if (t > 0) voices += static_cast<int>(events.size());
        }
        // Joining loses and adds nothing, and program changes count as well: lists of 21, 31 and
        // 11 events make one of 63.
        EXPECT_EQ(lists[4].toArray().size(), voices);
        const QJsonArray played = piece["playbackList"].toArray();
        // The playback list holds the first list and the joined one: with 41 events in the first
        // and 63 in the other, 104.
        EXPECT_EQ(played.size(), lists[0].toArray().size() + lists[4].toArray().size());
        // Playback opens with the program change of channel 0, at delta 0, to the melody program
        // checked above.
        EXPECT_EQ(played[0].toArray(), QJsonArray({0, 1, 0, 73}));
    }
}

TEST(ScoreTool, SameSecondsGiveTheSameOutputAndTheSameMelody)
{
    const ToolRun first = runTool("--time 1700000123 --count 2");
    const ToolRun second = runTool("--time 1700000123 --count 2");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    // Two runs that printed nothing would also compare equal.
    EXPECT_FALSE(first.out.empty());

    // The settings change the key, the style and the instruments of what is
    // drawn, not the melody or the harmony.
    const ToolRun other = runTool("--time 1700000123 --tonic Bb --mode major --style simple --melody clarinet "
                              "--accompaniment guitar");
    ASSERT_EQ(other.status, 0) << other.err;
    // The first piece of the longer run is the one for second 1700000123, the same second as the
    // single piece of the other run.
    const QJsonObject a = parseLines(first.out).at(0);
    const QJsonObject b = parseLines(other.out).at(0);
    EXPECT_EQ(a["plan"], b["plan"]);
    EXPECT_EQ(a["measures"], b["measures"]);
    EXPECT_EQ(a["chordGrid"], b["chordGrid"]);
    EXPECT_EQ(b["melodyProgram"].toInt(), 71);
    EXPECT_EQ(b["accompanimentProgram"].toInt(), 24);
    // Flats count downwards from 0 and sharps upwards: B flat major has two flats.
    EXPECT_EQ(b["keyPosition"].toInt(), -2);
    EXPECT_EQ(b["tonic"].toString(), "Bb");
    // Shows that the settings did reach the notes; the equalities above would hold as well if they
    // had been ignored.
    EXPECT_NE(a["tracks"], b["tracks"]);
}

// As every GNU program: an unambiguous abbreviation, the value after '=' or
// in the next word, and "--" ending the options.
TEST(ScoreTool, EveryFormOfTheOptionsComposesTheSamePieces)
{
    const ToolRun whole = runTool("--time 5 --count 2 --tonic Eb --mode minor --style simple --melody guitar "
                                  "--accompaniment guitar");
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(parseLines(whole.out).size(), 2u);
    // In turn: values joined by '=' mixed with separate ones, abbreviations closed by "--", and
    // the options in reverse order. The abbreviation "--ti" needs its second letter, as "--t"
    // alone would fit several options.
    for (const char* form : {"--time=5 --count 2 --tonic=Eb --mode minor --style=simple --melody guitar "
                             "--accompaniment=guitar",
                             "--ti 5 --co=2 --to Eb --mo=minor --st simple --me=guitar --a guitar --",
                             "--accompaniment guitar --melody=guitar --style simple --mode minor --tonic Eb "
                             "--count 2 --time=5"}) {
        SCOPED_TRACE(form);
        const ToolRun run = runTool(form);
        EXPECT_EQ(run.status, 0) << run.err;
        // Compared inside EXPECT_TRUE, so a failure prints a short note where EXPECT_EQ would
        // print both outputs whole.
        EXPECT_TRUE(run.out == whole.out) << "another output";
    }
    const ToolRun one = runTool("--time=5 --count 1");
    const ToolRun spaced = runTool("--time 5 --count 1");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(parseLines(one.out).size(), 1u);
    EXPECT_TRUE(one.out == spaced.out) << "another output";
}

TEST(ScoreTool, AnAmbiguousAbbreviationNamesWhatItCouldMean)
{
    // Each abbreviation begins more than one option name, and the message must list every
    // candidate in the order given here.
    const struct {
        const char* arguments;
        const char* named;
    } cases[] = {
        {"--m minor", "'--m' is ambiguous (--mode, --melody)"},
        {"--t 5", "'--t' is ambiguous (--time, --tonic, --tempo)"},
        {"--s x", "'--s' is ambiguous (--style, --soundfont)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST(ScoreTool, DefaultsAreTheSettingsDefaultsSeededFromTheClock)
{
    // The clock is read on both sides of the run, so the check holds even when the second changes
    // while the tool is working.
    const qint64 before = static_cast<qint64>(std::time(nullptr));
    const ToolRun run = runTool("");
    const qint64 after = static_cast<qint64>(std::time(nullptr));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<QJsonObject> pieces = parseLines(run.out);
    ASSERT_EQ(pieces.size(), 1u);
    const QJsonObject& piece = pieces[0];
    EXPECT_GE(piece["time"].toInteger(), before);
    EXPECT_LE(piece["time"].toInteger(), after);
    EXPECT_EQ(piece["tonic"].toString(), "C");
    EXPECT_EQ(piece["mode"].toInt(), 0);
    EXPECT_EQ(piece["style"].toInt(), 1);
    EXPECT_EQ(piece["keyPosition"].toInt(), 0);
    EXPECT_EQ(piece["melodyProgram"].toInt(), 73);
    EXPECT_EQ(piece["accompanimentProgram"].toInt(), 0);
}

TEST(ScoreTool, HelpPrintsTheUsageAndSucceeds)
{
    const ToolRun run = runTool("--help");
    EXPECT_EQ(run.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(run.out.rfind("usage: velorin-score", 0), 0u) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST(ScoreTool, BadOptionsAreRefusedWithStatusTwo)
{
    // Besides unknown names and values, these cover a missing value, an empty one after '=', a
    // count of 0, a negative time, trailing letters after a number, a value for an option that
    // takes none, and a word left over, which "--" does not excuse.
    const char* cases[] = {"--bogus 1",     "--tonic H",           "--tonic",
                           "--mode dorian",   "--style waltz", "--melody violin",     "--accompaniment flute",
                           "--count 0",       "--count x",     "--time -1",           "--time 12abc",
                           "extra",           "--time=",       "--help=1",            "--count 1 -- 2",
                           "-c 1"};
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        // One line that names the tool and says where the options are told.
        EXPECT_EQ(run.err.rfind("velorin-score: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

// The score tool is the engine and the event lists alone: no window system
// and no sound library is loaded with it, as the dynamic loader resolves
// the built program.
TEST(ScoreTool, LoadsNoWindowSystemNorSoundLibrary)
{
    ASSERT_TRUE(std::filesystem::exists(toolPath())) << toolPath();
    // The listing also covers libraries that are needed only by other libraries, so an indirect
    // dependency is found too.
    const std::string command = "ldd '" + toolPath().string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) listing.append(buffer.data(), got);
    const int wait = pclose(pipe);
    // Must come before the search below: an empty listing from a failed ldd would pass every check
    // for absence.
    ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << listing;
    ASSERT_NE(listing.find("libc.so"), std::string::npos) << listing;   // ldd did list the libraries
    // These are searched for as substrings, so "libQt6" stands for every library whose name begins
    // that way, libQt6Core included.
    for (const char* library : {"libQt6", "libfluidsynth", "librtmidi", "libjack", "libasound", "libSDL2",
                                "libsystemd", "libpulse", "libxcb"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(listing.find(library), std::string::npos) << listing;
    }
}

}  // namespace
