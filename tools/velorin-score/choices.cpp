/*
 * Ties the words a user can choose to the values and functions behind them, and names the finished
 * piece. In the tonic table, positions count fifths from C, sharps upward and flats downward, so G
 * is 1 and F is -1. The writers share one signature, which lets a caller run any row of the format
 * table alike. File names and titles take their key from the shared composition, so it must
 * already hold the piece when they are made.
 */
#include "tools/velorin-score/choices.h"

#include "compose/compose.h"
#include "core/core.h"
#include "tools/velorin-score/key_spelling.h"
#include "tools/velorin-score/musicxml.h"
#include "tools/velorin-score/score_json.h"
#include "tools/velorin-score/smf.h"
#include "tools/velorin-score/wav_file.h"

//   name  tonic position
constexpr std::array<NamedValue, 15> tonicChoices = {{
    {"C", 0}, {"G", 1}, {"D", 2}, {"A", 3}, {"E", 4}, {"B", 5}, {"F#", 6}, {"C#", 7},
    {"F", -1}, {"Bb", -2}, {"Eb", -3}, {"Ab", -4}, {"Db", -5}, {"Gb", -6}, {"Cb", -7},
}};
static_assert(std::size(tonicChoices) == 15);

// The values match the test in pieceFileName and pieceTitle, where mode 0 is major and anything
// else minor.
constexpr std::array<NamedValue, 2> modeChoices = {{{"major", 0}, {"minor", 1}}};
// ORDER AccompanimentStyle
constexpr std::array<NamedValue, 3> styleChoices = {{{"simple", 0}, {"root-chord", 1}, {"broken-chord", 2}}};

constexpr std::array<NamedValue, 10> tempoChoices = {{
    {"30", 30}, {"40", 40}, {"50", 50}, {"60", 60}, {"80", 80},
    {"100", 100}, {"120", 120}, {"150", 150}, {"160", 160}, {"200", 200},
}};
static_assert(std::size(tempoChoices) == 10);

//   option      instrument looked up
constexpr std::array<VoiceChoice, 4> melodyChoices = {{
    {"piano", "acousticgrandpiano"},
    {"guitar", "nylonstringguitar"},
    {"flute", "flute"},
    {"clarinet", "clarinet"},
}};
// Repeats the first two rows of melodyChoices, so a word stands for the same instrument in either
// part.
constexpr std::array<VoiceChoice, 2> accompanimentChoices = {{
    {"piano", "acousticgrandpiano"},
    {"guitar", "nylonstringguitar"},
}};

namespace {

// Falls back to position 0, mode 0 (C major) when the composition's pair has no key, so callers
// always get a valid reference. That fallback key must therefore exist.
const Key& pieceKey()
{
    const Key* key = keyOf(composition.keyPosition, composition.mode);
    return key != nullptr ? *key : *keyOf(0, 0);
}

int writeJson(const PieceFile& piece, std::string& out)
{
    out = scoreAsJson(piece.seconds, piece.tonic);
    out += '\n';
    return 1;
}

// The title is a temporary string that lives until the whole call has finished, so its c_str()
// stays valid for pieceAsSmf.
int writeSmf(const PieceFile& piece, std::string& out)
{
    out = pieceAsSmf(piece.tempo, pieceTitle(piece.seconds).c_str());
    return 1;
}

int writeMusicXml(const PieceFile& piece, std::string& out)
{
    out = pieceAsMusicXml(piece.tempo, pieceTitle(piece.seconds).c_str());
    return 1;
}

// The one writer that can report something other than 1, as it hands on the result of pieceAsWav.
int writeWav(const PieceFile& piece, std::string& out)
{
    return pieceAsWav(piece.tempo, piece.soundFont, piece.soundFontOrigin, wavSampleRate, out);
}

}  // namespace

//   name        extension    to "-"  writer
constexpr std::array<Format, 4> formats = {{
    {"json", "json", true, writeJson},
    {"mid", "mid", true, writeSmf},
    {"musicxml", "musicxml", true, writeMusicXml},
    {"wav", "wav", false, writeWav},
}};

// With seconds 1234, a key named G in mode 0 and the "mid" format, this gives "1234-G-major.mid".
std::string pieceFileName(long long seconds, const Format& format)
{
    const Key& key = pieceKey();
    return std::to_string(seconds) + "-" + key.name + (key.mode == 0 ? "-major." : "-minor.") + format.extension;
}

std::string pieceTitle(long long seconds)
{
    const Key& key = pieceKey();
    return std::string("Velorin piece in ") + key.name + (key.mode == 0 ? " major, " : " minor, ") +
           std::to_string(seconds);
}
