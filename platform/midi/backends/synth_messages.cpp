/*
 * Turns a decoded short message into at most one FluidSynth call through a table indexed by the
 * status byte's high nibble, with system reset picked out before the lookup.
 */
#include "platform/midi/backends/synth_messages.h"

#include <array>
#include <cstddef>

namespace {

// The channel messages, by the status byte's high nibble from 0x80.

using ChannelMessage = void (*)(fluid_synth_t* synth, int channel, int data1, int data2);

//   status   what FluidSynth is told   ORDER 0x80..0xF0
constexpr std::array<ChannelMessage, 8> channelMessages{{
    [](fluid_synth_t* s, int c, int key, int) { fluid_synth_noteoff(s, c, key); },               // 0x80
    [](fluid_synth_t* s, int c, int key, int velocity) {                                         // 0x90
        // A note-on with velocity 0 is MIDI's other way of ending a note, so it goes out as a
        // note-off.
        if (velocity == 0) fluid_synth_noteoff(s, c, key);
        else fluid_synth_noteon(s, c, key, velocity);
    },
    [](fluid_synth_t* s, int c, int key, int value) { fluid_synth_key_pressure(s, c, key, value); },  // 0xA0
    [](fluid_synth_t* s, int c, int number, int value) { fluid_synth_cc(s, c, number, value); },      // 0xB0
    [](fluid_synth_t* s, int c, int program, int) { fluid_synth_program_change(s, c, program); },    // 0xC0
    [](fluid_synth_t* s, int c, int value, int) { fluid_synth_channel_pressure(s, c, value); },       // 0xD0
    [](fluid_synth_t* s, int c, int low, int high) { fluid_synth_pitch_bend(s, c, low | (high << 7)); },  // 0xE0
    [](fluid_synth_t* s, int, int, int) { (void)s; },   // 0xF0: system messages, below
}};
static_assert(std::size(channelMessages) == 8);

}  // namespace

void applyToSynth(fluid_synth_t* synth, const ShortMessage& message)
{
    // Must come before the lookup: 0xFF would land in the last row, which does nothing.
    if (message.status == 0xFF) {
        fluid_synth_system_reset(synth);
        return;
    }
    // The status must be 0x80 or above, or the index falls outside the table; 0x93 gives 9 - 8 =
    // row 1, on channel 3.
    const auto row = static_cast<std::size_t>((message.status >> 4) - 8);
    channelMessages[row](synth, message.status & 0x0F, message.data1, message.data2);
}
