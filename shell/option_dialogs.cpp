#include <span>

#include "shell/settings.h"

namespace {

// One group of radio buttons of a dialog and the pair of Settings fields it
// fills: the chosen option's position and its value.
struct OptionGroup {
    std::span<const Option> options;
    std::int32_t* index;
    std::int32_t* value;
};

// The groups of each dialog, in the order they are handled.
//   options               index field                   value field
constexpr std::array<OptionGroup, 1> tempoGroups = {{
    {tempoOptions, &settings.tempoIndex, &settings.tempo},
}};
constexpr std::array<OptionGroup, 2> keyGroups = {{
    {tonicOptions, &settings.tonicIndex, &settings.tonicPosition},
    {modeOptions, &settings.modeIndex, &settings.mode},
}};
constexpr std::array<OptionGroup, 2> voicesGroups = {{
    {accompanimentOptions, &settings.accompanimentIndex, &settings.accompanimentProgram},
    {melodyOptions, &settings.melodyIndex, &settings.melodyProgram},
}};
constexpr std::array<OptionGroup, 1> styleGroups = {{
    {styleOptions, &settings.styleIndex, &settings.style},
}};

void checkStoredChoices(HWND dialog, std::span<const OptionGroup> groups)
{
    for (const OptionGroup& group : groups) {
        const Option& stored = group.options[static_cast<std::size_t>(*group.index)];
        SendMessageA(GetDlgItem(dialog, stored.controlId), BM_SETCHECK, BST_CHECKED, 0);
    }
}

// The walk goes on past a checked button: within a group the dialog manager
// keeps at most one checked, and a group with none leaves its pair alone.
void storeCheckedChoices(HWND dialog, std::span<const OptionGroup> groups)
{
    for (const OptionGroup& group : groups) {
        for (std::size_t i = 0; i < group.options.size(); ++i) {
            HWND button = GetDlgItem(dialog, group.options[i].controlId);
            if (SendMessageA(button, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED)) {
                *group.index = static_cast<std::int32_t>(i);
                *group.value = group.options[i].value;
            }
        }
    }
}

// What the four option dialogs share: check the stored choice on opening,
// store the checked ones on OK, store nothing on Cancel (also Escape and the
// close box). Everything else, the buttons' own clicks among it, is left to
// the dialog manager.
INT_PTR runOptionDialog(HWND dialog, UINT message, WPARAM wParam, std::span<const OptionGroup> groups)
{
    if (message == WM_INITDIALOG) {
        checkStoredChoices(dialog, groups);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        storeCheckedChoices(dialog, groups);
        EndDialog(dialog, 0);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR tempoDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return runOptionDialog(dialog, message, wParam, tempoGroups);
}

INT_PTR keyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return runOptionDialog(dialog, message, wParam, keyGroups);
}

INT_PTR voicesDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return runOptionDialog(dialog, message, wParam, voicesGroups);
}

INT_PTR styleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return runOptionDialog(dialog, message, wParam, styleGroups);
}
