// What velorin-score offers on its command line: the Settings a window's
// option dialogs offer, by name, and the file formats it writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct NamedValue {
    const char* name;
    std::int32_t value;
};

// name, tonic position (the major key's signature), as the Key dialog
// offers them.
extern const std::array<NamedValue, 15> tonicChoices;
extern const std::array<NamedValue, 2> modeChoices;
extern const std::array<NamedValue, 3> styleChoices;

// The Tempo dialog's ten tempos, quarter notes per minute; value is the
// tempo itself and name its digits.
extern const std::array<NamedValue, 10> tempoChoices;
constexpr std::int32_t defaultTempo = 100;

// An option's name and the General MIDI instrument looked up for it (the
// Voices dialog's).
struct VoiceChoice {
    const char* name;
    const char* instrument;
};
extern const std::array<VoiceChoice, 4> melodyChoices;
extern const std::array<VoiceChoice, 2> accompanimentChoices;

// One file format: its name on the command line, its file name extension,
// and the piece last composed written in it.
struct PieceFile {
    long long seconds;      // the seconds it was composed at
    const char* tonic;      // the tonic as chosen
    std::int32_t tempo;
    const char* soundFont;  // for a rendering; null: the synthesiser's own rule
    const char* soundFontOrigin;   // how the user named it ("--soundfont")
};
struct Format {
    const char* name;
    const char* extension;
    bool toStandardOutput;   // "-" may name standard output
    // Returns 1 and the file's bytes in out, or 0 with the reason in out.
    int (*write)(const PieceFile& piece, std::string& out);
};
extern const std::array<Format, 4> formats;

// The name of a piece's file: its seconds, the key it is written in and
// its mode ("1766601234-E-minor.mid").
std::string pieceFileName(long long seconds, const Format& format);
// The title a score and a MIDI file carry ("Velorin piece in E minor,
// 1766601234").
std::string pieceTitle(long long seconds);

template <typename Table>
const typename Table::value_type* findByName(const Table& table, const char* name)
{
    for (const auto& row : table)
        if (std::string_view(row.name) == name) return &row;
    return nullptr;
}
