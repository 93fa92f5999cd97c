/*
 * Parses a MIDI file held whole in memory into messages and meta events with their times.
 * readSmfFile checks the header, then gives each track chunk its own Reader, bounded by the
 * chunk's length, and readTrack walks the events in it. The tempo is passed by reference from
 * track to track, so the order of the tracks matters. The first fault found ends the reading with
 * its reason in error, and file may then hold what was read up to there.
 */
#include "tests/support/smf_reader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// A cursor over part of the file, from at up to but not including end. It refers to the bytes
// without owning them. A read past end gives 0 and sets failed, which stays set, so callers can
// make several reads and check once.
struct Reader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at;
    std::size_t end;
    bool failed;

    std::uint32_t take(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; i++) {
            if (at >= end) {
                failed = true;
                return 0;
            }
            // Big-endian: the bytes 01 E0 give 1 * 256 + 224 = 480.
            value = (value << 8) | bytes[at++];
        }
        return value;
    }

    std::uint32_t variableLength()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
            const std::uint32_t byte = take(1);
            // Seven bits a byte, high part first, with the top bit set on all but the last: 81 48
            // gives 1 * 128 + 72 = 200.
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        failed = true;   // longer than four bytes
        return 0;
    }
};

int dataBytesOf(std::uint8_t status)
{
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    if (kind == 0xC0 || kind == 0xD0) return 1;
    return 2;
}

// Gives false so that a caller can store the reason and return in one statement; readSmfFile turns
// it into its 0.
bool fail(std::string* error, const char* reason)
{
    *error = reason;
    return false;
}

// msPerTick: the tempo at the start of the track, carried from the first
// track to the others (one tempo for the whole file, as ours have).
bool readTrack(Reader& track, int index, double& msPerTick, SmfFile* file, std::string* error)
{
    double ms = 0;
    std::int64_t tick = 0;
    std::uint8_t runningStatus = 0;
    while (track.at < track.end) {
        const std::uint32_t delta = track.variableLength();
        tick += delta;
        // The delta is counted at the tempo in force before this event, so a tempo event changes
        // only the time after it.
        ms += delta * msPerTick;
        std::uint8_t status = static_cast<std::uint8_t>(track.take(1));
        if (status == 0xFF) {
            const std::uint32_t type = track.take(1);
            const std::uint32_t length = track.variableLength();
            // Checked before the data is touched, since the code below indexes the bytes directly.
            if (track.failed || track.at + length > track.end) return fail(error, "meta event past the track");
            const std::size_t start = track.at;
            track.at += length;
            if (type == 0x51 && length == 3) {
                const std::uint32_t tempo = (std::uint32_t{track.bytes[start]} << 16) |
                                            (std::uint32_t{track.bytes[start + 1]} << 8) | track.bytes[start + 2];
                // The tempo is in microseconds per quarter note: 07 A1 20 is 500000, so 500 ms,
                // and with 480 ticks a quarter a tick lasts about 1.04 ms.
                msPerTick = tempo / 1000.0 / file->division;
            }
            if (type == 0x01 && tick == 0) {
                const std::string text(track.bytes.begin() + static_cast<long>(start),
                                       track.bytes.begin() + static_cast<long>(start + length));
                long long ns = 0;
                // Other texts at tick 0 do not match the pattern and leave openedSteadyNs as it
                // was.
                if (std::sscanf(text.c_str(), "steady clock at open: %lld ns", &ns) == 1) file->openedSteadyNs = ns;
            }
            // The only successful way out: the end event must be the last thing in the chunk. It
            // is not added to metas.
            if (type == 0x2F) return track.at == track.end ? true : fail(error, "bytes after the end of track");
            file->metas.push_back({index, tick, static_cast<std::uint8_t>(type),
                                   std::string(track.bytes.begin() + static_cast<long>(start),
                                               track.bytes.begin() + static_cast<long>(start + length))});
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            const std::uint32_t length = track.variableLength();
            // The content is skipped. A length that leads past the track ends the loop, and the
            // track is refused for having no end event.
            track.at += length;
            continue;
        }
        std::uint8_t first = 0;
        if (status < 0x80) {
            if (runningStatus == 0) return fail(error, "data byte without a status");
            // Running status: the byte just read is already the first data byte, and the status is
            // the last channel message's. After 90 3C 40, the bytes 3E 40 are another 90 message.
            first = status;
            status = runningStatus;
        } else {
            if (status >= 0xF0) return fail(error, "system message in a track");
            runningStatus = status;
            first = static_cast<std::uint8_t>(track.take(1));
        }
        const int dataBytes = dataBytesOf(status);
        const std::uint8_t second = dataBytes == 2 ? static_cast<std::uint8_t>(track.take(1)) : 0;
        if (track.failed) return fail(error, "message past the track");
        if (first > 0x7F || second > 0x7F) return fail(error, "data byte above 127");
        // The length counts the status byte even where running status left it out of the file.
        file->messages.push_back({ms, tick, status, first, second, 1 + dataBytes, index});
    }
    return fail(error, "no end of track");
}

} // namespace

int readSmfFile(const char* path, SmfFile* file, std::string* error)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return fail(error, "cannot open the file") ? 1 : 0;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    *file = SmfFile{0, 0, 0, -1, {}, {}};
    Reader header{bytes, 0, bytes.size(), false};
    // 14 bytes is the whole header chunk: the name, a four-byte length and three two-byte fields.
    // The reads below therefore cannot run out.
    if (bytes.size() < 14 || std::memcmp(bytes.data(), "MThd", 4) != 0) return fail(error, "no MThd") ? 1 : 0;
    header.at = 4;
    if (header.take(4) != 6) return fail(error, "header length is not 6") ? 1 : 0;
    file->format = static_cast<int>(header.take(2));
    file->trackCount = static_cast<int>(header.take(2));
    file->division = static_cast<int>(header.take(2));
    // A set top bit means time-code units in place of ticks per quarter note, and zero would be
    // divided by below.
    if (file->division == 0 || (file->division & 0x8000) != 0) return fail(error, "not a metrical division") ? 1 : 0;
    double msPerTick = 500.0 / file->division;   // 120 quarter notes a minute until a tempo event
    for (int index = 0; index < file->trackCount; ++index) {
        // The eight bytes of name and length must be there before memcmp looks at them.
        if (header.at + 8 > bytes.size() || std::memcmp(bytes.data() + header.at, "MTrk", 4) != 0)
            return fail(error, "no MTrk") ? 1 : 0;
        header.at += 4;
        const std::uint32_t length = header.take(4);
        if (header.at + length > bytes.size()) return fail(error, "track longer than the file") ? 1 : 0;
        Reader track{bytes, header.at, header.at + length, false};
        if (!readTrack(track, index, msPerTick, file, error)) return 0;
        header.at = track.end;
    }
    // The tracks announced in the header must fill the file exactly.
    if (header.at != bytes.size()) return fail(error, "bytes after the last track") ? 1 : 0;
    return 1;
}
