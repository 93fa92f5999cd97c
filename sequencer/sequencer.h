// The sequencer's door: the playback of the playback list through the MIDI
// mapper, and the command switches that the playback and the shell's command
// states share. The event lists it plays come through events/events.h.
#pragma once

#include <cstdint>
#include <span>

#include "core/core.h"
#include "events/events.h"
#include "platform/midi/midi_out.h"
#include "platform/ui/user_interface.h"

// ---- playback ----
// Through the MIDI mapper, timed by a chain of one-shot multimedia timer
// events.

// Called by the Play command on the user-interface thread. Returns 1 when
// playback has started, 0 when not (also when memory for the chain's copy
// of the playback list runs out). A Play made while the previous chain is
// ending on the timer thread returns 0 too, but is not lost: once that
// chain has ended, the Play command is posted to the window given to
// setPlayWindow (WM_COMMAND), and chosen so again.
std::int32_t play(HMENU menu, HWND toolbar, std::int32_t tempo);
// The window that gets such a Play; null (at the start, and once the window
// is gone): such a Play is dropped.
void setPlayWindow(HWND window);

// Called by the Stop command, and by the timer thread at the end of a piece.
void stopPlayback();

// The timer procedure of the chain; runs on the multimedia timer thread.
void onPlaybackTimer(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                     DWORD_PTR reserved2);

MMRESULT sendShortMessage(HMIDIOUT device, std::int32_t status, std::int32_t channel,
                          std::int32_t data1, std::int32_t data2);

// ---- command switches ----
// One switch of a command: its Run menu item or its toolbar button. The
// playback's playing and idle states and the shell's start and composed
// states are tables of these rows.
enum class Switched { MenuItem, Button };
struct CommandSwitch {
    Switched target;
    UINT commandId;
    bool enable;
};

// Applies the rows in order. Without a toolbar the button switches have no
// effect. From the timer thread both operations wait until the
// user-interface thread has carried them out.
void applyCommandSwitches(std::span<const CommandSwitch> switches, HMENU menu, HWND toolbar);
