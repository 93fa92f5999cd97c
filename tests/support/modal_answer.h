// Answers modal windows as a user would. The answer is armed before the code
// that opens the window runs; it waits (inside the window's own event loop)
// until a modal window is active and then hands it over.
#pragma once

#include <QWidget>
#include <functional>

void whenModalOpens(std::function<void(QWidget* modal)> answer);
// Clicks "OK" on the next message box. reportError shows the program's
// error box from then on, as it does in the program.
void pressOkOnNextMessageBox();
