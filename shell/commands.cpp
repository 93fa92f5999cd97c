#include <span>

#include "compose/compose.h"
#include "sequencer/sequencer.h"
#include "shell/shell.h"
#include "shell/settings.h"

namespace {

// The states at start: nothing can be played or stopped before a Compose,
// and the save button never does anything.
//   target               command          enable
constexpr std::array<CommandSwitch, 6> startStates = {{
    {Switched::MenuItem, commandPlay, false},
    {Switched::MenuItem, commandStop, false},
    {Switched::MenuItem, commandCompose, true},
    {Switched::Button, saveButton, false},
    {Switched::Button, commandPlay, false},
    {Switched::Button, commandStop, false},
}};
static_assert(std::size(startStates) == 6);

// After a Compose there is a piece to play; Compose and the Stop item are
// left as they were.
constexpr std::array<CommandSwitch, 3> composedStates = {{
    {Switched::MenuItem, commandPlay, true},
    {Switched::Button, commandPlay, true},
    {Switched::Button, commandStop, false},
}};
static_assert(std::size(composedStates) == 3);

// The key signature is worked out for compose only; the Settings keep the
// tonic as chosen.
void composePiece(HWND window)
{
    const std::int32_t keyPosition = keySignatureFor(settings.tonicPosition, settings.mode);
    compose(keyPosition, settings.mode, settings.style, settings.melodyProgram,
            settings.accompanimentProgram);
    enableCommandsAfterCompose(GetMenu(window));
}

// The failure of the last output stays shown until this Play.
void playPiece(HWND window)
{
    clearOutputFailure();
    play(GetMenu(window), toolbarWindow, settings.tempo);
}
void stopPiece(HWND) { stopPlayback(); }
void showHelp(HWND window) { WinHelpA(window, "vlr100e.hlp", HELP_FINDER, 0); }

// What each command does: a modal dialog from its resource, or an action.
// The dialogs' results, like WinHelpA's, are not used.
struct CommandRow {
    UINT commandId;
    WORD dialogResource;  // 0 when the command is not a dialog
    DLGPROC dialogProcedure;
    void (*action)(HWND window);
};

//   command              dialog resource       procedure         action
constexpr std::array<CommandRow, 9> commandRows = {{
    {commandTempo, tempoDialogResource, tempoDialogProc, nullptr},
    {commandVoices, voicesDialogResource, voicesDialogProc, nullptr},
    {commandKey, keyDialogResource, keyDialogProc, nullptr},
    {commandStyle, styleDialogResource, styleDialogProc, nullptr},
    {commandCompose, 0, nullptr, composePiece},
    {commandPlay, 0, nullptr, playPiece},
    {commandStop, 0, nullptr, stopPiece},
    {commandHelpContents, 0, nullptr, showHelp},
    {commandAbout, aboutDialogResource, aboutDialogProc, nullptr},
}};
static_assert(std::size(commandRows) == 9);

}  // namespace

BOOL resetCommandStates(HMENU menu)
{
    applyCommandSwitches(startStates, menu, toolbarWindow);
    return 1;
}

void enableCommandsAfterCompose(HMENU menu) { applyCommandSwitches(composedStates, menu, toolbarWindow); }

// Save, Save As and the save button have no row: like every unknown id they
// do nothing.
void runCommand(HWND window, UINT commandId)
{
    for (const CommandRow& row : commandRows) {
        if (row.commandId != commandId) continue;
        if (row.dialogProcedure != nullptr)
            DialogBoxParamA(instanceHandle, MAKEINTRESOURCEA(row.dialogResource), window,
                            row.dialogProcedure, 0);
        else
            row.action(window);
        return;
    }
}
