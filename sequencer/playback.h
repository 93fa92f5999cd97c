// Playback of the playback list through the MIDI mapper, timed by a chain of
// one-shot multimedia timer events.
#pragma once

#include <cstdint>

#include "platform/multimedia.h"
#include "platform/user_interface.h"

// Called by the Play command on the user-interface thread. Returns 1 when
// playback has started, 0 when not.
std::int32_t play(HMENU menu, HWND toolbar, std::int32_t tempo);

// Called by the Stop command, and by the timer thread at the end of a piece.
void stopPlayback();

// The timer procedure of the chain; runs on the multimedia timer thread.
void onPlaybackTimer(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                     DWORD_PTR reserved2);

MMRESULT sendShortMessage(HMIDIOUT device, std::int32_t status, std::int32_t channel,
                          std::int32_t data1, std::int32_t data2);
