// Short messages as midiOutShortMsg receives them: the status byte in the
// low byte of the word, the first data byte in the next, the second above it.
#include <array>
#include <cstdint>

#include "platform/midi/short_message.h"

namespace {

// How many data bytes follow a status byte, by the status range.
struct StatusRange {
    BYTE first;
    BYTE last;
    BYTE dataBytes;
    bool valid;
};

//   first  last  data  valid
constexpr std::array<StatusRange, 11> statusRanges{{
    {0x80, 0xBF, 2, true},    // note-off, note-on, key pressure, controller
    {0xC0, 0xDF, 1, true},    // program change, channel pressure
    {0xE0, 0xEF, 2, true},    // pitch bend
    {0xF0, 0xF0, 0, false},   // system exclusive: not a short message
    {0xF1, 0xF1, 1, true},    // time code quarter frame
    {0xF2, 0xF2, 2, true},    // song position
    {0xF3, 0xF3, 1, true},    // song select
    {0xF4, 0xF6, 0, true},    // undefined, undefined, tune request
    {0xF7, 0xF7, 0, false},   // end of system exclusive
    {0xF8, 0xFF, 0, true},    // real time
    {0x00, 0x7F, 0, false},   // a data byte where the status should be
}};
static_assert(std::size(statusRanges) == 11);

} // namespace

std::int32_t decodeShortMessage(DWORD word, ShortMessage* message)
{
    const BYTE status = static_cast<BYTE>(word & 0xFF);
    for (const StatusRange& range : statusRanges) {
        if (status < range.first || status > range.last) continue;
        if (!range.valid) return 0;
        message->status = status;
        message->data1 = range.dataBytes >= 1 ? static_cast<BYTE>((word >> 8) & 0x7F) : 0;
        message->data2 = range.dataBytes >= 2 ? static_cast<BYTE>((word >> 16) & 0x7F) : 0;
        message->length = static_cast<BYTE>(1 + range.dataBytes);
        return 1;
    }
    return 0;
}
