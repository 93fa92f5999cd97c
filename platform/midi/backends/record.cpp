// The recorder backend ("record:FILE.mid"): keeps every channel message with
// the steady-clock time it was sent and writes them, when the device closes,
// as a Standard MIDI File of format 0.
//
// Times are kept to 0.1 ms: 10000 ticks to the quarter note at a tempo of
// one quarter note per second. A text event at time 0 gives the steady
// clock's reading at the open, in nanoseconds, so that a test can set each
// message against its own clock. The file is created at open, so an
// unwritable name fails there and not only when the device closes.
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/midi/backends.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t ticksPerQuarter = 10000;
constexpr std::int32_t microsecondsPerQuarter = 1000000;
constexpr std::int64_t nanosecondsPerTick = 1000LL * microsecondsPerQuarter / ticksPerQuarter;
static_assert(nanosecondsPerTick == 100000);
constexpr std::size_t reservedMessages = 4096;

struct RecordedMessage {
    std::int64_t sinceOpenNs;
    ShortMessage message;
};

struct Recording {
    std::FILE* file;
    std::array<char, 256> name;
    Clock::time_point openedAt;
    std::vector<RecordedMessage> messages;
};

void putVariableLength(std::vector<BYTE>& out, std::uint32_t value)
{
    std::array<BYTE, 5> groups{};
    std::size_t count = 0;
    do {
        groups[count++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<BYTE>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void putBigEndian(std::vector<BYTE>& out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<BYTE>(value >> shift));
}

void putMeta(std::vector<BYTE>& out, BYTE type, const BYTE* data, std::size_t length)
{
    out.push_back(0);   // at time 0
    out.push_back(0xFF);
    out.push_back(type);
    putVariableLength(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), data, data + length);
}

std::vector<BYTE> trackOf(const Recording& recording)
{
    std::vector<BYTE> track;
    const std::array<BYTE, 3> tempo{microsecondsPerQuarter >> 16, (microsecondsPerQuarter >> 8) & 0xFF,
                                    microsecondsPerQuarter & 0xFF};
    putMeta(track, 0x51, tempo.data(), tempo.size());
    std::array<char, 96> text{};
    const long long openedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   recording.openedAt.time_since_epoch()).count();
    const int length = std::snprintf(text.data(), text.size(), "steady clock at open: %lld ns", openedNs);
    putMeta(track, 0x01, reinterpret_cast<const BYTE*>(text.data()), static_cast<std::size_t>(length));
    std::int64_t lastTick = 0;
    for (const RecordedMessage& recorded : recording.messages) {
        const std::int64_t tick = (recorded.sinceOpenNs + nanosecondsPerTick / 2) / nanosecondsPerTick;
        putVariableLength(track, static_cast<std::uint32_t>(tick - lastTick));
        lastTick = tick;
        const std::array<BYTE, 3> bytes{recorded.message.status, recorded.message.data1, recorded.message.data2};
        track.insert(track.end(), bytes.begin(), bytes.begin() + recorded.message.length);
    }
    putMeta(track, 0x2F, nullptr, 0);
    return track;
}

std::vector<BYTE> fileOf(const Recording& recording)
{
    const std::vector<BYTE> track = trackOf(recording);
    std::vector<BYTE> file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2);   // format 0
    putBigEndian(file, 1, 2);   // one track
    putBigEndian(file, ticksPerQuarter, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

MMRESULT openRecorder(const char* argument, void** state)
{
    if (argument == nullptr || argument[0] == '\0') {
        reportOpenFailure("record: needs a file name (record:FILE.mid)");
        return MMSYSERR_INVALPARAM;
    }
    std::FILE* file = std::fopen(argument, "wb");
    if (file == nullptr) {
        reportOpenFailure("cannot write the recording %s: %s", argument, std::strerror(errno));
        return MMSYSERR_ERROR;
    }
    auto* recording = new Recording{file, {}, Clock::now(), {}};
    std::snprintf(recording->name.data(), recording->name.size(), "%s", argument);
    recording->messages.reserve(reservedMessages);
    *state = recording;
    return MMSYSERR_NOERROR;
}

// System messages have no place in a track of a MIDI file (0xFF there
// begins a meta event); only channel messages are recorded.
void sendToRecorder(void* state, const ShortMessage& message)
{
    auto* recording = static_cast<Recording*>(state);
    if (message.status >= 0xF0) return;
    const auto sinceOpen = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - recording->openedAt);
    recording->messages.push_back({sinceOpen.count(), message});
}

void closeRecorder(void* state)
{
    auto* recording = static_cast<Recording*>(state);
    const std::vector<BYTE> bytes = fileOf(*recording);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), recording->file) == bytes.size();
    if (std::fclose(recording->file) != 0 || !written)
        std::fprintf(stderr, "midiOutClose: cannot write the recording %s\n", recording->name.data());
    delete recording;
}

} // namespace

const MidiBackend recordBackend{"record", openRecorder, sendToRecorder, closeRecorder};
