// The dialog manager's keyboard: Tab and Shift+Tab walk the tab stops, the
// arrow keys the control group of the focused control. Private to platform/.
#pragma once

#include <Qt>

#include "platform/ui/records.h"

// The control a Tab from `from` lands on (forward when next), or from
// nowhere when `from` is null; null when no control can take the focus.
Window* nextTabStop(Window* dialog, Window* from, bool next);

// The control of the dialog that holds its focus; null when none does.
Window* focusedControl(Window* dialog);

// A key pressed in the dialog or one of its controls: true when the dialog
// manager has taken it.
bool dialogKey(Window* dialog, int key, Qt::KeyboardModifiers modifiers);
