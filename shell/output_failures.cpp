// A failed MIDI output is told in the status bar, in the line the MIDI layer
// also writes to standard error, until the next Play: a user started from
// the desktop never sees standard error, and Play itself stays as it was,
// without a box to answer.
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

void showOutputFailure()
{
    std::array<char, 512> line{};
    if (midiOutFailure(line.data(), static_cast<std::int32_t>(line.size())) == 0 || statusBarWindow == nullptr) return;
    SendMessageA(statusBarWindow, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(line.data()));
}

void clearOutputFailure()
{
    clearMidiOutFailure();
    if (statusBarWindow != nullptr) SendMessageA(statusBarWindow, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
}
