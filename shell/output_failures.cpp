// A failed MIDI output is told in the status bar until the next Play, in
// plain words, with the line the MIDI layer also writes to standard error
// as the bar's tooltip: a user started from the desktop never sees standard
// error, and Play itself stays as it was, without a box to answer.
#include <array>
#include <atomic>
#include <thread>

#include "platform/midi/midi_out.h"
#include "shell/shell.h"

namespace {

std::atomic<HWND> failureWindow{nullptr};
std::thread::id windowThread;

// On the window's own thread (a Play that cannot open its output) the line
// is shown at once; from another (a writer thread, the timer thread) it is
// posted, since that thread must not wait for the window.
void onOutputFailure()
{
    HWND window = failureWindow.load();
    if (window == nullptr) return;
    if (std::this_thread::get_id() == windowThread) SendMessageA(window, outputFailedMessage, 0, 0);
    else PostMessageA(window, outputFailedMessage, 0, 0);
}

}  // namespace

void watchOutputFailures(HWND window)
{
    windowThread = std::this_thread::get_id();
    failureWindow.store(window);
    setMidiOutFailureListener(onOutputFailure);
}

void stopWatchingOutputFailures() { failureWindow.store(nullptr); }

// A lost output takes nothing more: the rest of the piece would go nowhere,
// so the playback ends as if the user had chosen Stop. Only a Play opens an
// output, so once its playback has ended on its own, that Stop finds the
// commands as it leaves them.
void showOutputFailure(HWND window)
{
    MidiOutFailureText failure{};
    if (describeMidiOutFailure(&failure) == 0 || statusBarWindow == nullptr) return;
    SendMessageA(statusBarWindow, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(failure.plain.data()));
    SendMessageA(statusBarWindow, SB_SETTIPTEXTA, 0, reinterpret_cast<LPARAM>(failure.line.data()));
    if (failure.outputLost != 0) runCommand(window, commandStop);
}

void clearOutputFailure()
{
    clearMidiOutFailure();
    if (statusBarWindow == nullptr) return;
    SendMessageA(statusBarWindow, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(statusBarWindow, SB_SETTIPTEXTA, 0, reinterpret_cast<LPARAM>(""));
}
