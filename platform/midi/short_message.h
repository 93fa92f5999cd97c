// Short messages taken apart, private to the MIDI room: every backend is
// handed a decoded message, never the packed word.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// A short message taken apart: the status byte (with the channel in its low
// nibble for channel messages), the data bytes it carries (0, 1 or 2, each
// masked to 7 bits) and how many bytes the message has in all.
struct ShortMessage {
    BYTE status;
    BYTE data1;
    BYTE data2;
    BYTE length;   // 1 to 3
};

// Returns 1 and fills message when the packed word starts with a status byte
// that can travel as a short message; 0 for a data byte (0x00..0x7F) in the
// low byte, or for the system exclusive bytes 0xF0 and 0xF7.
std::int32_t decodeShortMessage(DWORD word, ShortMessage* message);
