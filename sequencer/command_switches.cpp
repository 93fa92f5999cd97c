#include "sequencer/sequencer.h"

// The shell's states and the playback's switch the same items; one walker
// keeps a missing toolbar (it could not be created) meaning the same to both.
void applyCommandSwitches(std::span<const CommandSwitch> switches, HMENU menu, HWND toolbar)
{
    for (const CommandSwitch& row : switches) {
        if (row.target == Switched::MenuItem)
            EnableMenuItem(menu, row.commandId, MF_BYCOMMAND | (row.enable ? MF_ENABLED : MF_GRAYED));
        else if (toolbar != nullptr)
            SendMessageA(toolbar, TB_ENABLEBUTTON, row.commandId, row.enable ? 1 : 0);
    }
}
