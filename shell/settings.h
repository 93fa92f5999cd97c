// The user's six choices (tempo, key, mode, style and the two instruments),
// each kept as the position of the chosen option in its list and the
// option's value, and the option lists the four option dialogs offer.
// Read and written only on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/ui/user_interface.h"

// Every field pairs with the next or the previous one: after start-up each
// value is the value of the option at its index, and only the OK of an
// option dialog changes a pair, always both together.
struct Settings {
    std::int32_t tempo;          // quarter notes per minute
    std::int32_t tempoIndex;     // 0..9 in tempoOptions
    std::int32_t tonicPosition;  // signature of the major key on the tonic, -7..7
    std::int32_t tonicIndex;     // 0..14 in tonicOptions
    std::int32_t mode;           // 0 major, 1 minor
    std::int32_t modeIndex;      // 0..1 in modeOptions
    std::int32_t style;          // an AccompanimentStyle: 0 Simple, 1 Root-Chord, 2 Broken Chord
    std::int32_t styleIndex;     // 0..2 in styleOptions
    std::int32_t melodyProgram;  // General MIDI program, from 0
    std::int32_t melodyIndex;    // 0..3 in melodyOptions
    std::int32_t accompanimentProgram;
    std::int32_t accompanimentIndex;  // 0..1 in accompanimentOptions
};

extern Settings settings;

// One option of a dialog: its radio button and what the Settings store when
// it is chosen. Its position in its table is the index the Settings store.
struct Option {
    std::int32_t controlId;
    std::int32_t value;
};

extern const std::array<Option, 10> tempoOptions;
extern const std::array<Option, 15> tonicOptions;
extern const std::array<Option, 2> modeOptions;
extern const std::array<Option, 3> styleOptions;
// Their values are General MIDI program numbers, looked up by instrument
// name in initSettings.
extern std::array<Option, 4> melodyOptions;
extern std::array<Option, 2> accompanimentOptions;

// Called once at start-up, after the main window exists and before the
// message loop: looks up the instrument programs (melody table first) and
// sets the defaults (tempo 100, C major, Root-Chord, flute over piano).
void initSettings();

// The option dialogs, run by the Options commands through DialogBoxParamA.
// Each checks the stored choice when it opens, stores the checked options
// on OK, and leaves the Settings alone on Cancel, Escape or the close box.
INT_PTR tempoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR keyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR voicesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR styleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
