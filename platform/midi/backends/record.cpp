// The recorder backend ("record:FILE.mid"): every channel message with the
// steady-clock time it was sent, as a Standard MIDI File of format 0 that is
// whole at every moment (a take, take_file.h).
//
// Times are kept to 0.1 ms: 10000 ticks to the quarter note at a tempo of
// one quarter note per second. A text event at time 0 gives the steady
// clock's reading at the open, in nanoseconds, so that a test can set each
// message against its own clock.
//
// The send path only stamps the message and queues it; a writer thread of
// the recording's own takes the queue every few milliseconds and writes a
// block at least every 100 ms, so that a killed program loses little.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "platform/midi/backends.h"
#include "platform/midi/backends/take_file.h"
#include "platform/midi/message_queue.h"

namespace {

constexpr std::int32_t ticksPerQuarter = 10000;
constexpr std::int32_t microsecondsPerQuarter = 1000000;
constexpr std::int64_t nanosecondsPerTick = 1000LL * microsecondsPerQuarter / ticksPerQuarter;
static_assert(nanosecondsPerTick == 100000);
constexpr std::int64_t takePeriodNs = 10000000;    // the queue is taken every 10 ms
constexpr std::int64_t blockPeriodNs = 100000000;  // and a block written every 100 ms
constexpr std::size_t headerBytes = 22;            // MThd and its 6 bytes, MTrk and its length

struct Recording {
    TakeFile* take;
    std::array<char, 256> name;
    std::int64_t openedNs;
    std::int64_t lastTick;
    std::uint32_t notesAndControls;   // what makes the take worth keeping
    bool failureTold;
    std::atomic<bool> stopping;
    MessageQueue queue;
    std::thread writer;
};

void putBigEndian(BYTE* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) out[i] = static_cast<BYTE>(value >> (8 * (bytes - 1 - i)));
}

void smfHeader(BYTE* out, std::uint64_t dataBytes, const void*)
{
    const std::array<BYTE, 14> fixed{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                     ticksPerQuarter >> 8, ticksPerQuarter & 0xFF};   // format 0, one track
    for (std::size_t i = 0; i < fixed.size(); i++) out[i] = fixed[i];
    out[14] = 'M', out[15] = 'T', out[16] = 'r', out[17] = 'k';
    putBigEndian(out + 18, dataBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes), 4);
}

constexpr TakeFormat smfFormat{headerBytes, 4, {0x00, 0xFF, 0x2F, 0x00}, smfHeader, nullptr};

// A delta time of up to 28 bits, then the message's bytes.
std::size_t encode(std::array<BYTE, 8>* out, std::uint32_t delta, const ShortMessage& message)
{
    std::array<BYTE, 4> groups{};
    std::size_t count = 0;
    do {
        groups[count++] = static_cast<BYTE>(delta & 0x7F);
        delta >>= 7;
    } while (delta != 0 && count < groups.size());
    std::size_t length = 0;
    while (count > 1) (*out)[length++] = static_cast<BYTE>(groups[--count] | 0x80);
    (*out)[length++] = groups[0];
    const std::array<BYTE, 3> bytes{message.status, message.data1, message.data2};
    for (std::size_t i = 0; i < message.length; i++) (*out)[length++] = bytes[i];
    return length;
}

void putMeta(TakeFile* take, BYTE type, const char* text, std::size_t length)
{
    const std::array<BYTE, 4> start{0, 0xFF, type, static_cast<BYTE>(length)};
    appendTake(take, start.data(), start.size());
    appendTake(take, text, length);
}

void tellFailure(Recording* recording)
{
    if (recording->failureTold || takeWritable(recording->take) != 0) return;
    recording->failureTold = true;
    reportOutputFailure("midiOutShortMsg: cannot write the recording %s: %s; the recording stopped",
                        recording->name.data(), takeFailure(recording->take));
}

void takeQueue(Recording* recording)
{
    StampedMessage stamped{};
    while (peekMessage(&recording->queue, &stamped) != 0) {
        dropOldestMessage(&recording->queue);
        const std::int64_t tick =
            (stamped.sentNs - recording->openedNs + nanosecondsPerTick / 2) / nanosecondsPerTick;
        const std::int64_t delta = tick > recording->lastTick ? tick - recording->lastTick : 0;
        recording->lastTick += delta;
        std::array<BYTE, 8> bytes{};
        const std::size_t length = encode(&bytes, static_cast<std::uint32_t>(delta), stamped.message);
        appendTake(recording->take, bytes.data(), length);
        if ((stamped.message.status & 0xF0) != 0xC0) recording->notesAndControls++;
    }
    tellFailure(recording);
}

// A take that holds nothing but program changes (a Play stopped before its
// first note) is not worth the recording it would replace.
void finishTake(Recording* recording)
{
    takeQueue(recording);
    const std::uint32_t dropped = droppedMessageCount(&recording->queue);
    const bool failed = takeWritable(recording->take) == 0;
    std::array<char, takeReasonSize> why{};
    const std::int32_t kept = closeTakeFile(recording->take, recording->notesAndControls > 0 ? 1 : 0, &why);
    if (recording->notesAndControls > 0 && kept == 0 && !failed)
        reportOutputFailure("midiOutClose: cannot write the recording %s: %s", recording->name.data(), why.data());
    if (dropped > 0)
        reportOutputFailure("midiOutClose: the recording %s lost %u messages: they came faster than it could take them",
                            recording->name.data(), dropped);
}

// The last block, the rename included, is written here too: a piece that
// ends by itself is closed on the timer thread, which must do no disk I/O.
// The stop's release orders every message queued before the close.
void writerMain(Recording* recording)
{
    std::int64_t next = steadyNowNs();
    std::int64_t nextBlock = next + blockPeriodNs;
    while (!recording->stopping.load(std::memory_order_acquire)) {
        next += takePeriodNs;
        sleepUntilNs(next);
        takeQueue(recording);
        if (next < nextBlock) continue;
        nextBlock = next + blockPeriodNs;
        flushTake(recording->take);
        if (recording->notesAndControls > 0) takeWorthKeeping(recording->take);
        tellFailure(recording);
    }
    finishTake(recording);
}

MMRESULT openRecorder(const char* argument, void** state)
{
    if (argument == nullptr || argument[0] == '\0') {
        reportOpenFailure("record: needs a file name (record:FILE.mid)");
        return MMSYSERR_INVALPARAM;
    }
    std::array<char, takeReasonSize> why{};
    TakeFile* take = openTakeFile(argument, smfFormat, &why);
    if (take == nullptr) {
        reportOpenFailure("cannot write the recording %s: %s", argument, why.data());
        return MMSYSERR_ERROR;
    }
    auto* recording = new Recording{take, {}, steadyNowNs(), 0, 0, false, {false}, {}, {}};
    std::snprintf(recording->name.data(), recording->name.size(), "%s", argument);
    const std::array<char, 3> tempo{microsecondsPerQuarter >> 16, (microsecondsPerQuarter >> 8) & 0xFF,
                                    microsecondsPerQuarter & 0xFF};
    putMeta(take, 0x51, tempo.data(), tempo.size());
    std::array<char, 96> text{};
    const int length = std::snprintf(text.data(), text.size(), "steady clock at open: %lld ns",
                                     static_cast<long long>(recording->openedNs));
    putMeta(take, 0x01, text.data(), static_cast<std::size_t>(length));
    if (flushTake(take) == 0) {
        reportOpenFailure("cannot write the recording %s: %s", argument, takeFailure(take));
        closeTakeFile(take, 0, nullptr);
        delete recording;
        return MMSYSERR_ERROR;
    }
    recording->writer = std::thread(writerMain, recording);
    *state = recording;
    return MMSYSERR_NOERROR;
}

// System messages have no place in a track of a MIDI file (0xFF there
// begins a meta event); only channel messages are recorded.
void sendToRecorder(void* state, const ShortMessage& message)
{
    auto* recording = static_cast<Recording*>(state);
    if (message.status >= 0xF0) return;
    pushMessage(&recording->queue, StampedMessage{steadyNowNs(), message});
}

void closeRecorder(void* state)
{
    auto* recording = static_cast<Recording*>(state);
    recording->stopping.store(true, std::memory_order_release);
    recording->writer.join();
    delete recording;
}

}  // namespace

const MidiBackend recordBackend{"record", openRecorder, sendToRecorder, closeRecorder};
