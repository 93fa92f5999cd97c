#include "shell/shell.h"

const char* const copyrightNotice = "Copyright (C) 2026 the Velorin developers";

namespace {
constexpr int copyrightControl = 1079;
}

// Escape and the close box arrive as IDCANCEL, from the template's hidden
// "Cancel" button.
INT_PTR aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetWindowTextA(GetDlgItem(dialog, copyrightControl), copyrightNotice);
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}
