// The whole program from WinMain, in this process (a death test's child,
// which starts Qt afresh), driven from inside its own message loop.
#pragma once

#include <functional>

#include "platform/ui/user_interface.h"

// Runs WinMain and exits with its result. The actions run from inside its
// message loop once the start-up has finished (the Settings, built last,
// exist): showing the window already lets Qt run timers, though no user
// input. Exits 3 when Qt cannot start, 5 when the program has not ended
// after 20 s (a program that does not end fails, not hangs).
[[noreturn]] void runProgramInProcess(const std::function<void()>& actionsInLoop);

// Starts the program as main() does (no command line), then runs WinMain
// and exits with its result. The actions run from inside its loop once the
// main window is shown and exposed on the display, with the Settings made.
// Exits 2 when the start fails, and as failUnlessEndedWithin(limitMs) says
// when the program does not end.
[[noreturn]] void runProgramAsStartedOnceShown(const std::function<void(HWND)>& actionsInLoop, int limitMs);

// Ends the process with WinMain's result, run as main() runs it.
[[noreturn]] void exitWithWinMain();

// A program still running after `ms` ends with status 5: a program that does
// not end fails, not hangs. It ends as main() would once its loop has gone,
// so that a timer callback waiting for the loop cannot hold the exit; one
// that hangs where no loop runs is killed by SIGALRM 15 s later.
void failUnlessEndedWithin(int ms);

// The program's main window, found through its toolbar; null before the
// start-up has made it.
HWND programWindow();
