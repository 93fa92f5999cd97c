// The files velorin-score keeps a piece in: the Standard MIDI File holds
// what Play sends, the MusicXML score the piece's notes, spelling and
// harmony, for every key, mode and style; and files are whole or absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "compose/compose_testing.h"
#include "events/events.h"
#include "tests/support/artifact_path.h"
#include "tests/support/musicxml_reader.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/smf_reader.h"
#include "shell/settings.h"
#include "tools/velorin-score/choices.h"
#include "tools/velorin-score/chord_names.h"
#include "tools/velorin-score/key_spelling.h"
#include "tools/velorin-score/musicxml.h"
#include "tools/velorin-score/notation.h"
#include "tools/velorin-score/smf.h"

namespace {

// Composes pieces from fixed seeds, writes each as a MIDI or MusicXML file, reads the file back
// and compares it with what was composed. The piece lives in shared state: composeIn fills
// composition and playbackList, the writers turn that into bytes, and the expected values come
// from the same two. Every comparison must therefore be made before the next composeIn replaces
// the piece. The last test leaves files aside and holds the tool's choices and defaults against
// the dialogs' tables and the settings.
constexpr long long firstSeconds = 1766601234;

std::string keyName(const Key& key) { return std::string(key.name) + (key.mode == 0 ? "-major" : "-minor"); }

// The order matters: the seed is fixed before compose so that a piece can be repeated, and the
// playback list is built last, from the piece just composed.
void composeIn(const Key& key, std::int32_t style, long long seconds)
{
    fixSeedSeconds(seconds);
    compose(key.keyPosition, key.mode, style, 73, 0);
    buildPlaybackList();
}

std::string saved(const std::string& bytes, const std::string& name)
{
    const std::string path = artifactPath(name.c_str());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a reader opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// A sounding note: (start, duration, pitch).
using Sound = std::tuple<std::int64_t, std::int64_t, int>;

// Notes carry only a duration, so each start is the sum of the durations before it in the same
// track. Every track starts again from 0. The result is a multiset because two tracks may sound
// the same pitch at the same time, and both notes must then be found in the file.
std::multiset<Sound> soundsOf(std::initializer_list<int> tracks)
{
    std::multiset<Sound> sounds;
    for (int t : tracks) {
        std::int64_t at = 0;
        const Track& track = composition.tracks[static_cast<std::size_t>(t)];
        for (std::int32_t n = 0; n < track.noteCount; ++n) {
            const ScoreNote& note = track.notes[static_cast<std::size_t>(n)];
            // Pitch 0 is a rest: it makes no sound but still moves the time on. A note, a rest and
            // a note of 384 ticks each give starts 0 and 768.
            if (note.pitch != 0) sounds.insert({at, note.duration, note.pitch});
            at += note.duration;
        }
    }
    return sounds;
}

// Staff and voice are left out, so that the three accompaniment tracks can be compared with the
// one part they are written into.
std::multiset<Sound> soundsOf(const ScoreRead& score, int part)
{
    std::multiset<Sound> sounds;
    for (const ScoreNoteRead& note : score.notes)
        if (note.part == part) sounds.insert({note.start, note.duration, note.pitch});
    return sounds;
}

std::string metaOf(const SmfFile& file, int track, std::uint8_t type)
{
    for (const SmfMeta& meta : file.metas)
        if (meta.track == track && meta.type == type && meta.tick == 0) return meta.data;
    return "<none>";
}

// The SMF's two part tracks merged by time, the earlier track first at a
// tie, as a player reads a format 1 file: (absolute tick, word).
std::vector<std::pair<std::int64_t, std::uint32_t>> mergedTracks(const SmfFile& file)
{
    std::vector<std::pair<std::int64_t, std::uint32_t>> merged;
    std::vector<const SmfMessage*> messages;
    for (const SmfMessage& message : file.messages) messages.push_back(&message);
    // A plain sort could swap messages that share a tick, and the comparison with the playback
    // list would then fail. A stable one keeps them in the order of file.messages.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SmfMessage* a, const SmfMessage* b) { return a->tick < b->tick; });
    for (const SmfMessage* message : messages) merged.emplace_back(message->tick, wordOf(*message));
    return merged;
}

// Turns each node's delta, the time since the event before it, into an absolute tick. The words
// are matched by index, so playbackListWords must visit the same nodes in the same order as this
// loop.
std::vector<std::pair<std::int64_t, std::uint32_t>> playbackListTimes()
{
    std::vector<std::pair<std::int64_t, std::uint32_t>> times;
    const std::vector<std::uint32_t> words = playbackListWords();
    std::int64_t at = 0;
    std::size_t i = 0;
    for (EventNode* node = firstEvent(playbackList); !atEnd(playbackList, node); node = node->next) {
        at += node->delta;
        times.emplace_back(at, words[i++]);
    }
    return times;
}

// The table is indexed from A to G, and each further character moves the pitch by a semitone, up
// for '#' and down otherwise. Adding 12 keeps the remainder from going negative: Cb is 0 - 1 = -1,
// which becomes 11.
int pitchClassOf(const std::string& root)
{
    constexpr int naturals[7] = {9, 11, 0, 2, 4, 5, 7};
    int pc = naturals[root[0] - 'A'];
    for (std::size_t i = 1; i < root.size(); ++i) pc += root[i] == '#' ? 1 : -1;
    return (pc + 12) % 12;
}

// The pitch classes of the chord a symbol names: G minor has root 7 and gives {7, 10, 2}. A kind
// outside the four shapes makes at() throw, which fails the test.
std::set<int> triadOf(const HarmonyRead& harmony)
{
    const std::map<std::string, std::pair<int, int>> shapes = {
        {"major", {4, 7}}, {"minor", {3, 7}}, {"diminished", {3, 6}}, {"augmented", {4, 8}}};
    const int root = pitchClassOf(harmony.root);
    const auto [third, fifth] = shapes.at(harmony.kind);
    return {root, (root + third) % 12, (root + fifth) % 12};
}

// Every key Compose reaches and every style, one piece each.
struct Piece {
    const Key* key;
    std::int32_t style;
    long long seconds;
};
// The seconds rise by one with each piece, so no two share a seed: the first key takes
// firstSeconds to firstSeconds + 2, the second starts at + 3. The loop must take each key by
// reference, since its address is kept.
std::vector<Piece> everyKeyAndStyle()
{
    std::vector<Piece> pieces;
    long long seconds = firstSeconds;
    for (const Key& key : keys)
        for (std::int32_t style = 0; style < 3; ++style) pieces.push_back({&key, style, seconds++});
    return pieces;
}

TEST(ScoreSmf, HoldsWhatPlaySendsInEveryKeyAndStyle)
{
    for (const Piece& piece : everyKeyAndStyle()) {
        const std::string name = keyName(*piece.key) + "-" + std::to_string(piece.style);
        SCOPED_TRACE(name);
        composeIn(*piece.key, piece.style, piece.seconds);
        const std::string path = saved(pieceAsSmf(150, "Title"), "smf-" + name + ".mid");
        SmfFile file{};
        std::string error;
        ASSERT_EQ(readSmfFile(path.c_str(), &file, &error), 1) << error;
        EXPECT_EQ(file.format, 1);
        EXPECT_EQ(file.trackCount, 3);
        EXPECT_EQ(file.division, 384);
        EXPECT_EQ(metaOf(file, 0, 0x03), "Title");
        // A quarter note at 150 beats a minute lasts 60,000,000 / 150 microseconds, stored as
        // three bytes with the highest first.
        EXPECT_EQ(metaOf(file, 0, 0x51), std::string({0x06, 0x1A, static_cast<char>(0x80)}));   // 400000 us
        // The denominator is stored as a power of two, so 4 and 2 mean four quarters to the
        // measure.
        EXPECT_EQ(metaOf(file, 0, 0x58), std::string({4, 2, 24, 8}));
        // The key position is the signed count of sharps, stored as one byte: a single flat, -1,
        // is FF.
        EXPECT_EQ(metaOf(file, 0, 0x59),
                  std::string({static_cast<char>(piece.key->keyPosition), static_cast<char>(piece.key->mode)}));
        EXPECT_EQ(metaOf(file, 1, 0x03), "Melody");
        EXPECT_EQ(metaOf(file, 2, 0x03), "Accompaniment");
        // The first track may hold meta events only; a message there would be merged in with those
        // of the two parts.
        for (const SmfMessage& message : file.messages) EXPECT_NE(message.track, 0);
        // Both the words and their absolute ticks must agree, so a right message at a wrong time
        // fails too.
        EXPECT_EQ(mergedTracks(file), playbackListTimes());
    }
}

TEST(ScoreMusicXml, HoldsThePieceSpelledAndHarmonisedInEveryKeyAndStyle)
{
    for (const Piece& piece : everyKeyAndStyle()) {
        const std::string name = keyName(*piece.key) + "-" + std::to_string(piece.style);
        SCOPED_TRACE(name);
        composeIn(*piece.key, piece.style, piece.seconds);
        const std::string path = saved(pieceAsMusicXml(120, "A title"), "score-" + name + ".musicxml");
        ScoreRead score{};
        std::string error;
        ASSERT_EQ(readMusicXmlFile(path, &score, &error), 1) << error;
        EXPECT_EQ(score.version, "4.0");
        EXPECT_EQ(score.title, "A title");
        EXPECT_EQ(score.partNames, (std::vector<std::string>{"Melody", "Accompaniment"}));
        // MusicXML counts programs from 1, so the 73 and 0 given to compose are written as 74 and
        // 1.
        EXPECT_EQ(score.midiPrograms, (std::vector<int>{74, 1}));
        EXPECT_EQ(score.fifths, piece.key->keyPosition);
        EXPECT_EQ(score.mode, piece.key->mode == 0 ? "major" : "minor");
        // The file may count in coarser steps than 384 to the quarter, but each step must be a
        // whole number of ticks: 96 divisions would make it 4 ticks.
        EXPECT_EQ(384 % score.divisions, 0);
        EXPECT_EQ(score.tempo, 120);
        EXPECT_EQ(score.measures, 16);
        EXPECT_TRUE(score.finalBarline);
        EXPECT_EQ(soundsOf(score, 0), soundsOf({0}));
        // The second part holds tracks 1 to 3 together, whichever staff each note is put on.
        EXPECT_EQ(soundsOf(score, 1), soundsOf({1, 2, 3}));
        for (const ScoreNoteRead& note : score.notes) {
            // The comparisons above see only pitch numbers, which are the same for C# and Db; the
            // written letter and accidental are checked here.
            const Spelling spelling = spellPitch(*piece.key, note.pitch);
            EXPECT_EQ(note.step, letterNames[static_cast<std::size_t>(spelling.letter)]);
            EXPECT_EQ(note.alter, spelling.alter);
            EXPECT_EQ(note.voice, note.part == 0 ? 1 : note.staff);   // one voice to a staff
        }

        // One chord symbol and one numeral at each change of chord, and the
        // chord they name is what the accompaniment sounds there.
        const std::vector<ChordChange> changes = chordChanges(composition);
        std::vector<const HarmonyRead*> symbols, numerals;
        // A numeral root of 0 marks a plain chord symbol. The two kinds are split so that entry i
        // of each list belongs to change i.
        for (const HarmonyRead& harmony : score.harmonies) (harmony.numeralRoot == 0 ? symbols : numerals).push_back(&harmony);
        // These sizes must hold before the loop below indexes both lists by the number of changes.
        ASSERT_EQ(symbols.size(), changes.size());
        ASSERT_EQ(numerals.size(), changes.size());
        for (std::size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(symbols[i]->start, changes[i].start);
            EXPECT_EQ(numerals[i]->start, changes[i].start);
            EXPECT_EQ(numerals[i]->numeralRoot, changes[i].degree);
            EXPECT_EQ(numerals[i]->numeralFifths, piece.key->keyPosition);
            EXPECT_EQ(numerals[i]->kind, symbols[i]->kind);
            EXPECT_FALSE(numerals[i]->kindText.empty());
            std::set<int> sounding;
            // Takes the notes held across the change as well as those that begin on it. A note
            // that ends exactly there is left out: one from 0 to 1536 does not count at 1536.
            for (const ScoreNoteRead& note : score.notes)
                if (note.part == 1 && note.start <= changes[i].start && note.start + note.duration > changes[i].start)
                    sounding.insert(note.pitch % 12);
            const std::set<int> triad = triadOf(*symbols[i]);
            // The sounding notes need only be part of the triad, since a style may play the root
            // alone on the beat: {0} passes for C major, {0, 4, 7}. Both sets are sorted, as
            // std::includes requires.
            EXPECT_TRUE(std::includes(triad.begin(), triad.end(), sounding.begin(), sounding.end()))
                << "at " << changes[i].start << ": " << symbols[i]->root << " " << symbols[i]->kind;
        }
    }
}

// The accompaniment as a pianist reads it: the low register on the bass
// staff, the full chords of the upper register on the treble staff.
TEST(ScoreMusicXml, PutsTheUpperRegisterOnTheTrebleStaff)
{
    const Key& cMajor = *keyOf(0, 0);
    composeIn(cMajor, 1, firstSeconds);   // Root-Chord: a low root, then three chords from C4 up
    ScoreRead score{};
    std::string error;
    ASSERT_EQ(readMusicXmlFile(saved(pieceAsMusicXml(100, "t"), "root-chord.musicxml"), &score, &error), 1) << error;
    int treble = 0, bass = 0;
    for (const ScoreNoteRead& note : score.notes) {
        if (note.part != 1) continue;
        (note.staff == 1 ? treble : bass) += 1;
        if (note.staff == 1) {
            EXPECT_GE(note.pitch, 60);
        } else {
            // Pitch 60, middle C, divides the staves: it belongs to the treble, and 59 is the
            // highest note the bass may hold.
            EXPECT_LT(note.pitch, 60);
            // A measure is 4 * 384 = 1536 ticks, so a remainder of 0 is its first beat.
            EXPECT_EQ(note.start % 1536, 0);   // the root on each first beat
        }
    }
    // Without these two counts, a score with an empty staff would pass the loop above.
    EXPECT_GT(treble, 0);
    EXPECT_GT(bass, 0);

    composeIn(cMajor, 2, firstSeconds);   // Broken Chord: one low line
    ASSERT_EQ(readMusicXmlFile(saved(pieceAsMusicXml(100, "t"), "broken-chord.musicxml"), &score, &error), 1) << error;
    for (const ScoreNoteRead& note : score.notes) {
        if (note.part == 1) {
            EXPECT_EQ(note.staff, 2) << note.start;
        }
    }
}

// The tool's choices are the dialogs' own, in the dialogs' order, and its
// defaults the Settings of a freshly started window.
TEST(ScoreChoices, AreTheOptionDialogsChoicesWithTheirDefaults)
{
    // Has to come first, because the defaults below are compared with the values it puts into
    // settings.
    initSettings();
    ASSERT_EQ(tempoChoices.size(), tempoOptions.size());
    for (std::size_t i = 0; i < tempoOptions.size(); ++i) EXPECT_EQ(tempoChoices[i].value, tempoOptions[i].value);
    ASSERT_EQ(tonicChoices.size(), tonicOptions.size());
    for (std::size_t i = 0; i < tonicOptions.size(); ++i) EXPECT_EQ(tonicChoices[i].value, tonicOptions[i].value);
    for (std::size_t i = 0; i < styleOptions.size(); ++i) EXPECT_EQ(styleChoices[i].value, styleOptions[i].value);
    // The tool's choices name an instrument while the dialogs hold a program number, so each is
    // translated before the two are compared.
    for (std::size_t i = 0; i < melodyOptions.size(); ++i)
        EXPECT_EQ(programForInstrument(melodyChoices[i].instrument), melodyOptions[i].value);
    for (std::size_t i = 0; i < accompanimentOptions.size(); ++i)
        EXPECT_EQ(programForInstrument(accompanimentChoices[i].instrument), accompanimentOptions[i].value);
    EXPECT_EQ(defaultTempo, settings.tempo);
    // velorin-score's defaults, as its JSON shows them.
    const ProgramRun run = runCommand(buildPath("tools/velorin-score"), {"--time", "5"});
    // The run gives only a time, so every other value in its output is a default.
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& field :
         {std::string("\"tonic\":\"C\""), "\"mode\":" + std::to_string(settings.mode), "\"style\":" + std::to_string(settings.style),
          "\"melodyProgram\":" + std::to_string(settings.melodyProgram),
          "\"accompanimentProgram\":" + std::to_string(settings.accompanimentProgram)})
        EXPECT_NE(run.out.find(field), std::string::npos) << field;
    // The JSON shows the tonic by name, so the setting is checked apart: position 0 goes with the
    // "C" looked for above.
    EXPECT_EQ(settings.tonicPosition, 0);
}

}  // namespace
