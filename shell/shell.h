// The shell's door: the program's one window, its start, its menu, toolbar,
// status bar and two lines of text, and the commands it turns into calls of
// the other parts. main() (main.cpp) reaches it through WinMain.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ui/user_interface.h"
#include "resources/resource_ids.h"

constexpr int textLineCount = 20;
constexpr int textLineSize = 100;  // a zero-terminated text of up to 99 characters

extern HINSTANCE instanceHandle;
extern std::int32_t averageCharWidth;  // pixels; the text's left margin
extern std::int32_t lineHeight;        // pixels; character height plus external leading
extern HWND statusBarWindow;           // null when it could not be created
extern HWND toolbarWindow;             // null when it could not be created
extern std::array<std::array<char, textLineSize>, textLineCount> textLines;
// Save, separator, Play, Stop. WM_CREATE adds the first image number of the
// program's own bitmap to the images of Play and Stop.
extern std::array<TBBUTTON, 4> toolbarButtons;

// The start up to the message loop: the synthesiser's background load, the
// window class, the main window (shown and painted), the command states and
// the Settings. Returns the main window. Called once per process, by WinMain
// and by the tests.
HWND startUp(HINSTANCE instance, int showCommand);
// The message loop, until the window is closed; returns the quit message's
// exit code.
int runMessageLoop();
// The program's own start once main() has read its command line and started
// the window system: startUp, then runMessageLoop; 1 at once, after an error
// box, when the main window could not be created.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);
// main()'s start up to WinMain: the error box as the reporter, the
// environment the sound libraries read, the command line (its options
// handed on), the window system, the ending signals, and the outputs closed
// if the display goes. Returns goOn (command_line.h) when WinMain is to
// run, or else the status the program ends with.
int startProgram(int argc, char** argv);
// WinMain as main() runs it, with what Qt and the options leave of the
// command line (nothing), then the end of the calls marshalled to this
// thread: no event loop runs after it, so a timer callback still switching
// the commands returns instead of waiting for one, and the process can end.
// Returns WinMain's result.
int runWinMain(int showCommand);

// The program's error report (see reportError): an error box with no owner,
// captioned "Velorin", with the error icon and OK; once it is dismissed, a
// fatal report closes the MIDI outputs and ends the process at once with
// exit status 0. Installed with setErrorReporter by main() before anything
// can fail, and by the tests that answer the box.
void reportInErrorBox(const char* message, std::int32_t fatal);

// The window procedure of class "Velorin".
LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Called at start-up: Compose enabled; Play, Stop and the three buttons
// (save, Play, Stop) disabled. Returns 1.
BOOL resetCommandStates(HMENU menu);
// Called after each Compose: Play enabled in the menu and on the toolbar,
// the Stop button disabled.
void enableCommandsAfterCompose(HMENU menu);

// Posted to the main window when a MIDI output has failed: the status bar
// then shows the failure in plain words, with the whole line of standard
// error as its tooltip.
constexpr UINT outputFailedMessage = WM_USER + 100;
// Makes every output failure reach the window (from start-up until the
// window is destroyed); shows the last one in the status bar, and ends the
// playback as the Stop command does when the output was lost while it
// played; clears it (at each Play).
void watchOutputFailures(HWND window);
void stopWatchingOutputFailures();
void showOutputFailure(HWND window);
void clearOutputFailure();

// The commands of WM_COMMAND, by command id; an unknown id does nothing.
void runCommand(HWND window, UINT commandId);

// The About dialog's procedure.
INT_PTR aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern const char* const copyrightNotice;
