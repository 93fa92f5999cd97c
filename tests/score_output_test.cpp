// velorin-score run as a user runs it: where it writes each piece, and that
// a file it writes is whole, or absent with one line on stderr and status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/artifact_path.h"
#include "tests/support/program_run.h"
#include "tests/support/skip_reasons.h"
#include "tests/support/wav_analysis.h"

namespace {

// Runs the built program as a child process and judges it by its exit status, its two output
// streams and the files it leaves. Each test that writes files does so in directories emptied
// beforehand, so a listing shows exactly what its runs left there. The tests hold the program to
// three statuses: 0 for success, 1 for a file that could not be made and 2 for a refused option.
// The tests that need a mount namespace or an installed SoundFont check for it before they go on.
std::string tool() { return buildPath("tools/velorin-score"); }

ProgramRun score(const std::vector<std::string>& arguments) { return runCommand(tool(), arguments); }

// A file that cannot be opened reads as an empty string, so a caller must check in some other way
// that the file is there.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Hidden files are listed too, so a temporary file left beside the output shows up in the
// comparison.
std::set<std::string> namesIn(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// Whatever an earlier run left is removed first, or its files would appear in namesIn. Removing a
// path that does not exist is no error.
std::string freshDirectory(const char* name)
{
    const std::string path = artifactPath(name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Counts newlines, so a message without a final newline counts as 0 and fails a test that expects
// one line.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(ScoreOutput, WritesOneFileOrStandardOutputAlike)
{
    const std::string directory = freshDirectory("score-one");
    // The three formats share this one name: the second and third runs must replace an existing
    // file, and the format comes from --format, not from the extension.
    const std::string file = directory + "/piece.mid";
    for (const char* format : {"mid", "musicxml", "json"}) {
        SCOPED_TRACE(format);
        const ProgramRun toFile = score({"--time", "1766601234", "--format", format, "--output", file});
        ASSERT_EQ(toFile.status, 0) << toFile.err;
        EXPECT_TRUE(toFile.out.empty());
        const ProgramRun toOut = score({"--time", "1766601234", "--format", format, "--output", "-"});
        ASSERT_EQ(toOut.status, 0) << toOut.err;
        EXPECT_EQ(toOut.out, contents(file));
        // Guards the comparison above, in which a missing file and an empty output would look
        // alike.
        EXPECT_FALSE(toOut.out.empty());
        EXPECT_EQ(namesIn(directory), std::set<std::string>{"piece.mid"});   // replaced, nothing left beside
    }
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // The file must have the permissions of any newly created one: with a mask of 022 that is
    // 0644. One first made private to its owner, 0600, would fail here.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(ScoreOutput, NamesEachPieceBySecondsKeyAndMode)
{
    const std::string directory = freshDirectory("score-many");
    const ProgramRun run = score({"--time", "1766601234", "--count", "3", "--tonic", "Db", "--mode", "minor",
                                  "--format", "musicxml", "--output", directory});
    ASSERT_EQ(run.status, 0) << run.err;
    // Db minor is composed, and written, in C# minor.
    EXPECT_EQ(namesIn(directory), (std::set<std::string>{"1766601234-C#-minor.musicxml", "1766601235-C#-minor.musicxml",
                                                         "1766601236-C#-minor.musicxml"}));
    // C# minor has four sharps, while Db minor would need eight flats, so the contents follow the
    // new spelling as well as the name.
    EXPECT_NE(contents(directory + "/1766601235-C#-minor.musicxml").find("<fifths>4</fifths>"), std::string::npos);

    // Without --output, files go to the current directory, JSON to standard output.
    const std::string here = freshDirectory("score-here");
    // The word after the script becomes $0, so the directory is $1 and the tool $2. The cd happens
    // in the child shell and leaves the test's own directory alone; the tool's path must still be
    // good after it.
    const ProgramRun inPlace = runCommand("sh", {"-c", "cd \"$1\" && \"$2\" --time 7 --tonic G --format mid", "sh",
                                                 here, tool()});
    ASSERT_EQ(inPlace.status, 0) << inPlace.err;
    EXPECT_EQ(namesIn(here), std::set<std::string>{"7-G-major.mid"});
    // JSON is the default format and puts each piece on its own line, so two pieces give two
    // lines.
    const ProgramRun json = score({"--time", "7", "--count", "2"});
    EXPECT_EQ(lineCount(json.out), 2);
}

TEST(ScoreOutput, RefusesABadOptionOrValueInOneLine)
{
    // A tempo must be one of the offered values, so 90 is refused just as a word is. Two MIDI or
    // MusicXML files cannot share standard output, and a WAV is refused there even alone.
    const std::vector<std::vector<std::string>> cases = {
        {"--tempo", "90"},
        {"--tempo", "fast"},
        {"--format", "pdf"},
        {"--format", "mid", "--count", "2", "--output", "-"},
        {"--format", "musicxml", "--count", "2", "--output", "-"},
        {"--format", "wav", "--output", "-"},
    };
    for (const auto& arguments : cases) {
        // Names the case by its second word, so each case needs at least two.
        SCOPED_TRACE(arguments[1]);
        const ProgramRun run = score(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

struct Failure {
    const char* name;
    // Passed to --output, and looked for again in the error message.
    std::string target;
    // The system's own wording for the error, in English.
    const char* cause;
};

TEST(ScoreOutput, AFailedWriteLeavesNoFileAndSaysWhyInOneLine)
{
    const std::string directory = freshDirectory("score-fail");
    // Each target fails in a different way: the first and third cannot be opened, while /dev/full
    // opens but refuses every write.
    const std::vector<Failure> failures = {
        {"no such directory", directory + "/missing/piece.mid", "No such file or directory"},
        {"a full device", "/dev/full", "No space left on device"},
        {"a file for a directory", directory + "/file/piece.mid", "Not a directory"},
    };
    // Must exist before the runs, since the third target treats it as a directory.
    std::ofstream(directory + "/file") << "x";
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        const ProgramRun run = score({"--format", "musicxml", "--output", failure.target});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(failure.target), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(failure.cause), std::string::npos) << run.err;
    }
    // Only the file made by the test itself may remain, with no partial or temporary one beside
    // it.
    EXPECT_EQ(namesIn(directory), std::set<std::string>{"file"});
}

// A full disk and a read-only one, as small file systems of the test's own
// in a mount namespace.
TEST(ScoreOutput, AFullOrReadOnlyFileSystemLeavesNoFile)
{
    const std::string directory = freshDirectory("score-mounted");
    // The script exits with 3 only when a mount fails, which keeps that apart from the tool's own
    // statuses, printed by echo. The listing comes before the remount, so it shows what the full
    // disk was left with.
    const char* script =
        "mount -t tmpfs -o size=16k,mode=0777 tmpfs \"$1\" || exit 3\n"
        "\"$2\" --format musicxml --output \"$1/piece.musicxml\"; echo \"status $?\"\n"
        "ls -A \"$1\"; echo listed\n"
        "mount -o remount,ro \"$1\" || exit 3\n"
        "\"$2\" --format mid --output \"$1/piece.mid\"; echo \"status $?\"\n";
    // Tried first with a command that does nothing, so that a system that forbids namespaces skips
    // the test instead of failing it. Mapping to root is what lets an ordinary user mount.
    const ProgramRun probe = runCommand("unshare", {"--mount", "--map-root-user", "true"});
    if (probe.status != 0) return skipCannotRunHere("no mount namespace can be made (unshare --mount): " + probe.err);
    const ProgramRun run =
        runCommand("unshare", {"--mount", "--map-root-user", "sh", "-c", script, "sh", directory, tool()});
    ASSERT_NE(run.status, 3) << "cannot mount a tmpfs in the namespace: " << run.err;
    // "listed" directly after the first status means that ls found nothing, not even a hidden
    // file.
    EXPECT_EQ(run.out, "status 1\nlisted\nstatus 1\n") << run.err;
    const std::vector<std::string> lines = linesOf(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_NE(lines[0].find("No space left on device"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Read-only file system"), std::string::npos) << lines[1];
}

// The WAV file: 16-bit stereo at 44.1 kHz, the piece at its tempo (sixteen
// measures from the first note) and then the release of its last chord,
// which dies away to silence within three seconds.
TEST(ScoreOutput, RendersTheWavWithTheReleaseOfTheLastChord)
{
    if (!haveGeneralMidiSoundFont()) return skipOrFailNotInstalled("a General MIDI SoundFont (fluid-soundfont-gm)");
    const std::string directory = freshDirectory("score-wav");
    struct Tempo {
        const char* bpm;
        // 64 beats at 200 a minute last 64 * 60 / 200 = 19.2 seconds, and at half that tempo twice
        // as long.
        double pieceSeconds;   // 64 beats
    };
    for (const Tempo& tempo : {Tempo{"200", 19.2}, Tempo{"100", 38.4}}) {
        SCOPED_TRACE(tempo.bpm);
        const std::string wav = directory + "/piece-" + tempo.bpm + ".wav";
        const ProgramRun run = score({"--time", "1766601234", "--tempo", tempo.bpm, "--format", "wav", "--output", wav});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = contents(wav);
        // Makes sure the header is complete before its fields are read and 44 is subtracted from
        // the unsigned size.
        ASSERT_GT(bytes.size(), 44u);
        // The helper reads four bytes but this field has two, so the mask drops the field that
        // follows it.
        EXPECT_EQ(littleEndianWord(bytes, 22) & 0xFFFF, 2u);    // channels
        EXPECT_EQ(littleEndianWord(bytes, 24), 44100u);         // sample rate
        EXPECT_EQ(littleEndianWord(bytes, 34) & 0xFFFF, 16u);   // bits
        // The data length in the header must cover all the bytes after it, which shows that the
        // file was finished.
        EXPECT_EQ(littleEndianWord(bytes, 40), bytes.size() - 44);
        // A frame takes 4 bytes, two channels of 16 bits, so 19.2 seconds are 3,386,880 bytes.
        const double seconds = static_cast<double>(bytes.size() - 44) / (4 * 44100.0);
        EXPECT_GT(seconds, tempo.pieceSeconds + 0.05);   // the release is there
        EXPECT_LE(seconds, tempo.pieceSeconds + 3.01);
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(readWav(wav, audio, error)) << error;
        float loudest = 0, end = 0;
        for (float sample : audio.samples) loudest = std::max(loudest, std::abs(sample));
        for (std::size_t i = audio.samples.size() - 441; i < audio.samples.size(); ++i)
            end = std::max(end, std::abs(audio.samples[i]));
        // A silent file would pass the check of the ending, so the piece must also be heard.
        EXPECT_GT(loudest, 0.1f);
        // Samples are scaled to 1.0, so this allows two steps of a 16-bit sample.
        EXPECT_LE(end, 2.0f / 32768) << "the file ends before the sound has died away";
    }
}

TEST(ScoreOutput, AWavWithoutASoundFontIsNotWritten)
{
    const std::string directory = freshDirectory("score-wav-bad");
    // The directory exists but is no SoundFont, so the run fails whether or not one is installed.
    // It is also where the output would go, and must stay empty.
    const ProgramRun run =
        score({"--format", "wav", "--soundfont", directory, "--output", directory + "/piece.wav"});
    // The status is 1 and not 2: the option is well formed, and the failure comes when its value
    // is used.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(lineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("--soundfont"), std::string::npos) << run.err;
    EXPECT_TRUE(namesIn(directory).empty());
}

}  // namespace
