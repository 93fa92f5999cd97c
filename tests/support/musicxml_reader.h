// Reads back a MusicXML score-partwise file as the tests look at it: the
// sounding notes of each part with their times in ticks of 384 to the
// quarter note (tied notes joined into one), their spelling, and the
// harmonies, with the key, the divisions and what a notation program needs
// to lay the measures out (each voice's measure filled exactly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScoreNoteRead {
    int part;              // from 0
    int staff;             // from 1
    int voice;
    std::int64_t start;    // ticks
    std::int64_t duration; // ticks, ties joined
    int pitch;             // MIDI
    char step;             // 'A'..'G'
    int alter;
    bool accidentalShown;
};

struct HarmonyRead {
    int part;
    int staff;
    std::int64_t start;
    std::string root;          // "F#", empty for a numeral
    int numeralRoot;           // 0 for a chord symbol
    std::string numeralMode;
    int numeralFifths;
    std::string kind;
    std::string kindText;
};

struct ScoreRead {
    std::string version;
    std::string title;
    std::vector<std::string> partNames;
    std::vector<int> midiPrograms;   // counted from 1, as written
    int fifths;
    std::string mode;
    int divisions;
    int tempo;                       // from the sound element
    int measures;                    // of the first part
    bool finalBarline;
    std::vector<ScoreNoteRead> notes;   // by part, then in time order
    std::vector<HarmonyRead> harmonies;
};

// Returns 1 and fills score when path holds a well-formed score whose
// measures each voice fills exactly (1536 ticks of 4/4); 0 with the reason
// in error otherwise.
int readMusicXmlFile(const std::string& path, ScoreRead* score, std::string* error);
