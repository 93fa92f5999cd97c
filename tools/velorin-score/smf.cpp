/*
 * Assembles the MIDI file in memory: a header chunk, a conductor track with title, tempo, metre
 * and key, then one track for each row of partTracks. Every track body is built in full before
 * chunk wraps it, since a chunk states its length ahead of its bytes. The notes and the key come
 * from the shared eventLists and composition, so the compose must be complete first.
 */
#include "tools/velorin-score/smf.h"

#include <array>
#include <cstring>

#include "compose/compose.h"
#include "core/core.h"
#include "events/events.h"

namespace {

constexpr std::uint8_t noteOnStatus = 0x90;
constexpr std::uint8_t programChangeStatus = 0xC0;
constexpr std::uint8_t metaEvent = 0xFF;
constexpr std::uint8_t metaTrackName = 0x03;
constexpr std::uint8_t metaEndOfTrack = 0x2F;
constexpr std::uint8_t metaTempo = 0x51;
constexpr std::uint8_t metaTimeSignature = 0x58;
constexpr std::uint8_t metaKeySignature = 0x59;

// The tracks after the first: the lists Play merges, in its order.
struct PartTrack {
    const char* name;
    int list;
};
//   name             event list
constexpr std::array<PartTrack, 2> partTracks = {{
    {"Melody", 0},
    {"Accompaniment", 4},
}};

// Writes the lowest bytes of value, highest first, and drops anything above them. 500000 in 3
// bytes gives 07 A1 20.
void bigEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Seven bits to a byte, with the top bit set on every byte but the last. The groups are collected
// lowest first and written in reverse: 384 splits into 0 and 3 and goes out as 83 00. The do loop
// lets 0 still give one byte, and five groups are enough for 32 bits.
void variableLength(std::string& out, std::uint32_t value)
{
    std::array<char, 5> groups{};
    int count = 0;
    do {
        groups[static_cast<std::size_t>(count++)] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out += static_cast<char>(groups[static_cast<std::size_t>(count)] | (count > 0 ? 0x80 : 0));
}

void meta(std::string& track, std::uint32_t delta, std::uint8_t type, const std::string& data)
{
    variableLength(track, delta);
    track += static_cast<char>(metaEvent);
    track += static_cast<char>(type);
    variableLength(track, static_cast<std::uint32_t>(data.size()));
    track += data;
}

// id must have four characters. The length counts the body only, not the id or the length field
// itself.
void chunk(std::string& out, const char* id, const std::string& body)
{
    out.append(id, 4);
    bigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out += body;
}

std::string conductorTrack(std::int32_t tempo, const char* title)
{
    std::string track;
    meta(track, 0, metaTrackName, title);
    std::string microseconds;
    // Microseconds per quarter note: a tempo of 120 gives 500000. tempo must not be 0, and 4 is
    // the lowest whose result fits the three bytes.
    bigEndian(microseconds, static_cast<std::uint32_t>(60000000 / tempo), 3);
    meta(track, 0, metaTempo, microseconds);
    // 4/4, a click every quarter note, eight 32nds to the quarter.
    meta(track, 0, metaTimeSignature, std::string{4, 2, 24, 8});
    // The first byte is signed, so a keyPosition of -1 is stored as FF. Building the string from a
    // braced list keeps zero bytes, which a C string would end at.
    meta(track, 0, metaKeySignature,
         std::string{static_cast<char>(composition.keyPosition), static_cast<char>(composition.mode)});
    meta(track, 0, metaEndOfTrack, {});
    return track;
}

std::string partTrack(const PartTrack& part)
{
    std::string track;
    meta(track, 0, metaTrackName, part.name);
    EventList& list = eventLists[static_cast<std::size_t>(part.list)];
    for (EventNode* node = firstEvent(list); !atEnd(list, node); node = node->next) {
        // Deltas need no conversion, because the header declares ticksPerBeat as its division.
        // Each event carries its own status byte; running status is not used.
        variableLength(track, node->delta);
        if (node->kind == Note) {
            track += static_cast<char>(noteOnStatus | node->channel);
            track += static_cast<char>(node->data[0]);
            track += static_cast<char>(node->data[1]);
        } else {
            track += static_cast<char>(programChangeStatus | node->channel);
            track += static_cast<char>(node->data[0]);
        }
    }
    meta(track, 0, metaEndOfTrack, {});
    return track;
}

}  // namespace

std::string pieceAsSmf(std::int32_t tempo, const char* title)
{
    std::string header;
    bigEndian(header, 1, 2);   // format 1
    // Counts the conductor track plus the table's rows, so a new row in partTracks needs no change
    // here.
    bigEndian(header, static_cast<std::uint32_t>(1 + partTracks.size()), 2);
    bigEndian(header, ticksPerBeat, 2);
    std::string out;
    chunk(out, "MThd", header);
    chunk(out, "MTrk", conductorTrack(tempo, title));
    for (const PartTrack& part : partTracks) chunk(out, "MTrk", partTrack(part));
    return out;
}
